// The update description: groups, attributes and defaults, folders looked up
// in the settings, and one description read after another.
#include "common/cl_parse_xml_update.h"
#include "common/cl_setting.h"

#include <QtTest>

namespace {

// Handed through as text: the tests expect it back unchanged, and other rows do with a plain "h".
const char *const HASH = "0123456789abcdef0123456789abcdef";

// Puts a record into one line, "dir|name|version|hash|own", with "-" at the end for a file outside
// the own group. An empty record therefore reads "||||-".
QString fileText(const stFileInfo &info)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(info.dir, info.name, info.version, info.hash, info.fromOwn ? QStringLiteral("own") : QStringLiteral("-"));
}

// Keeps the order of the indexes, so a comparison of the lists also checks the order in which the
// files were read.
QStringList files(const ClParseXmlUpdate &reader)
{
    QStringList list;
    for (int index = 0; index < reader.fileCount(); ++index)
        list << fileText(reader.fileInfoAt(index));
    return list;
}

QStringList removals(const ClParseXmlUpdate &reader)
{
    QStringList list;
    for (int index = 0; index < reader.removeCount(); ++index) {
        const stRemoveInfo info = reader.removeInfoAt(index);
        list << QStringLiteral("%1|%2|%3").arg(info.dir, info.name, info.isFile ? QStringLiteral("file")
                                                                                 : QStringLiteral("dir"));
    }
    return list;
}

// The type's name is part of the text because a value alone would not tell the number 42 from the
// string "42". Invalid values are named first, since they would otherwise give an empty text.
QString variantText(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("invalid");
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(value.typeName()), value.toString());
}

// The first arg() call fills the application and key, the next the scope as a number, the last the
// action and value. "Tool|N|0|add|int:42" is a typical result.
QStringList settings(const ClParseXmlUpdate &reader)
{
    QStringList list;
    for (int index = 0; index < reader.settingCount(); ++index) {
        const stSettingInfo info = reader.settingInfoAt(index);
        list << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(info.app, info.key)
                    .arg(info.scope)
                    .arg(info.isAdd ? QStringLiteral("add") : QStringLiteral("remove"), variantText(info.value));
    }
    return list;
}

// The groups go in as they are, without escaping, so a row can hold any markup.
QByteArray description(const QByteArray &groups)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<update>" + groups + "</update>\n";
}

} // namespace

// The _data slots supply rows of groups, description() makes a document of them, and a new
// ClParseXmlUpdate reads it. The helpers above then turn the reader's records into lists of
// strings that can be compared whole.
class TestUpdateDescription : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void groups_data();
    void groups();
    void ownProgram();
    void settingValues_data();
    void settingValues();
    void foldersFromSettings_data();
    void foldersFromSettings();
    void secondDescriptionReplacesLists();
    void refusedDocuments_data();
    void refusedDocuments();
};

// Qt Test calls this first and runs none of the tests if it fails. foldersFromSettings stores
// values through ClSetting, so the run needs an isolated environment and names that belong to the
// tests alone.
void TestUpdateDescription::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("MORVU_TEST_ROOT"), "run through tests/peers/isolated");
    ClSetting::organizationName() = QStringLiteral("MorvuTests");
    ClSetting::applicationName() = QStringLiteral("UpdateTest");
}

// The columns besides the groups are the expected files, processes and removals; a row leaves
// empty what its document must not produce.
void TestUpdateDescription::groups_data()
{
    QTest::addColumn<QByteArray>("groups");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("processes");
    QTest::addColumn<QStringList>("removals");

    // The attributes of a complete entry; the next line holds the matching end of the expected
    // text, so rows only spell out folder and name.
    const QByteArray v = QByteArray("version=\"01.05.000\" hash=\"") + HASH + "\"";
    const QString f = QStringLiteral("|01.05.000|") + QLatin1String(HASH);

    QTest::newRow("own app only") << "<own><app " + v + ">setup.msi</app></own>"
                                  << QStringList{"|setup.msi" + f + "|own"} << QStringList() << QStringList();
    // The app keeps an empty folder, while the other entries of the own group get "." when they
    // have no dir.
    QTest::newRow("own files: dir defaults to .")
        << "<own><app " + v + ">up.exe</app><lib " + v + ">a.dll</lib><lib " + v + " dir=\"plugins\">b.dll</lib>"
               "</own>"
        << QStringList{"|up.exe" + f + "|own", ".|a.dll" + f + "|own", "plugins|b.dll" + f + "|own"}
        << QStringList() << QStringList();
    // An app entry without a hash stops the group: a.dll after it is complete but is not read.
    QTest::newRow("own app without hash ends the group")
        << "<own><app version=\"01.05.000\">up.exe</app><lib " + v + ">a.dll</lib></own>" << QStringList()
        << QStringList() << QStringList();
    // The stop is not a rollback: a.dll was read before the incomplete app and stays, b.dll after
    // it is lost.
    QTest::newRow("own files before an incomplete app stay")
        << "<own><lib " + v + ">a.dll</lib><app hash=\"h\">up.exe</app><lib " + v + ">b.dll</lib></own>"
        << QStringList{".|a.dll" + f + "|own"} << QStringList() << QStringList();
    // Four entries fall out, for want of a version, a hash, any text, and a text as first child.
    // Unlike an incomplete app they don't end the group, so d.dll is still read.
    QTest::newRow("own entries lacking version, hash or name are skipped")
        << "<own><lib hash=\"h\">a.dll</lib><lib version=\"1\">b.dll</lib><lib " + v + "/><lib " + v
               + "><x/>c.dll</lib><lib " + v + ">d.dll</lib></own>"
        << QStringList{".|d.dll" + f + "|own"} << QStringList() << QStringList();
    // The group's and entries' names are free here. A path inside the text is not split:
    // "sub/b.exe" stays in the name.
    QTest::newRow("folder group without reg or dir keeps an empty folder")
        << "<tools><t " + v + ">a.exe</t><t " + v + ">sub/b.exe</t></tools>"
        << QStringList{"|a.exe" + f + "|-", "|sub/b.exe" + f + "|-"} << QStringList() << QStringList();
    QTest::newRow("folder group with dir")
        << "<bin dir=\"C:\\Morvu\"><t " + v + ">a.exe</t><t version=\"1\">no-hash.exe</t></bin>"
        << QStringList{"C:\\Morvu|a.exe" + f + "|-"} << QStringList() << QStringList();
    // The files of all groups share one list, so an index follows the document and not the kind of
    // group.
    QTest::newRow("files in document order across groups")
        << "<a><t " + v + ">1</t></a><own><app " + v + ">2</app></own><b dir=\"d\"><t " + v + ">3</t></b>"
        << QStringList{"|1" + f + "|-", "|2" + f + "|own", "d|3" + f + "|-"} << QStringList() << QStringList();
    // Split at each comma, so two commas in a row give an empty name between them.
    QTest::newRow("process names, empty parts kept")
        << QByteArray("<process>a.exe,,b.exe</process>") << QStringList() << QStringList{"a.exe", "", "b.exe"}
        << QStringList();
    QTest::newRow("a later process group replaces an earlier one")
        << QByteArray("<process>a.exe</process><process>b.exe,c.exe</process>") << QStringList()
        << QStringList{"b.exe", "c.exe"} << QStringList();
    // "0" and "no" mean a folder, "1" or no attribute a file. The last entry has no text and is
    // dropped.
    QTest::newRow("remove: file attribute")
        << QByteArray("<remove><p dir=\"old\" file=\"0\">d1</p><p file=\"no\">d2</p><p>f1</p><p file=\"1\">f2</p>"
                      "<p dir=\"x\"/></remove>")
        << QStringList() << QStringList() << QStringList{"old|d1|dir", "|d2|dir", "|f1|file", "|f2|file"};
    // Groups are the root's direct children and entries the groups' direct children. Neither the t
    // inside a.exe's entry nor the own group inside another element counts.
    QTest::newRow("deeper entries are not read")
        << "<tools><t " + v + ">a.exe<t " + v + ">inner.exe</t></t><sub><t " + v + ">deep.exe</t></sub></tools>"
               "<wrap><own><app " + v + ">x.msi</app></own></wrap>"
        << QStringList{"|a.exe" + f + "|-"} << QStringList() << QStringList();
    // The name is taken from the first child only. A comment in that place leaves the entry
    // without a name, and it is dropped.
    QTest::newRow("texts and comments beside the groups")
        << "text<!--c--><tools><t " + v + "><!--first-->hidden.exe</t></tools>" << QStringList() << QStringList()
        << QStringList();
    QTest::newRow("CDATA counts as text")
        << "<tools><t " + v + "><![CDATA[a&b.exe]]></t></tools>" << QStringList{"|a&b.exe" + f + "|-"}
        << QStringList() << QStringList();
}

void TestUpdateDescription::groups()
{
    QFETCH(QByteArray, groups);
    QFETCH(QStringList, files);
    QFETCH(QStringList, processes);
    QFETCH(QStringList, removals);
    ClParseXmlUpdate reader;
    // Succeeds even where a group was cut short or entries were skipped: only the form of the
    // document decides.
    QVERIFY(reader.parse(description(groups)));
    // The fetched variables hide the helpers of the same name, so these are called with a leading
    // "::".
    QCOMPARE(::files(reader), files);
    QCOMPARE(reader.processList(), processes);
    QCOMPARE(::removals(reader), removals);
    QCOMPARE(reader.settingCount(), 0);
}

// The app of the own group can be reached in two ways, through appInfo() and as an ordinary entry
// of the file list, and both must give the same record.
void TestUpdateDescription::ownProgram()
{
    ClParseXmlUpdate reader;
    QVERIFY(reader.parse(description(QByteArray("<own><app version=\"01.05.000\" hash=\"") + HASH
                                     + "\">setup.msi</app></own>")));
    QCOMPARE(reader.fileCount(), 1);
    QCOMPARE(fileText(reader.appInfo()), fileText(reader.fileInfoAt(0)));
    QCOMPARE(fileText(reader.appInfo()), QStringLiteral("|setup.msi|01.05.000|%1|own").arg(QLatin1String(HASH)));
    // Out of range: an empty record.
    QCOMPARE(fileText(reader.fileInfoAt(1)), QStringLiteral("||||-"));
    // A negative index is answered with an empty record as well, like the one past the end above.
    QCOMPARE(reader.removeInfoAt(-1).name, QString());
}

// The element's name is the key. The rows vary scope, isadd and format and show what is taken when
// one is missing.
void TestUpdateDescription::settingValues_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QStringList>("settings");

    // Without a format the text "5" is not kept as a string either: the value is invalid.
    QTest::newRow("no format: invalid value")
        << QByteArray("<settings><KEY app=\"Tool\" scope=\"1\" isadd=\"1\">5</KEY></settings>")
        << QStringList{"Tool|KEY|1|add|invalid"};
    // No scope gives 0 and no isadd means remove.
    QTest::newRow("format without text: invalid value")
        << QByteArray("<settings><KEY app=\"Tool\" format=\"2\"/></settings>")
        << QStringList{"Tool|KEY|0|remove|invalid"};
    // The format is a type number of Qt's meta type system: 2 is int, and in the rows below 1 is
    // bool and 10 is QString. An isadd of "2" counts as add too.
    QTest::newRow("int") << QByteArray("<settings><N app=\"Tool\" isadd=\"2\" format=\"2\">42</N></settings>")
                         << QStringList{"Tool|N|0|add|int:42"};
    QTest::newRow("bool") << QByteArray("<settings><B app=\"Tool\" isadd=\"1\" format=\"1\">true</B></settings>")
                          << QStringList{"Tool|B|0|add|bool:true"};
    QTest::newRow("string") << QByteArray("<settings><S app=\"Tool\" isadd=\"1\" format=\"10\">a b</S></settings>")
                            << QStringList{"Tool|S|0|add|QString:a b"};
    // An unusable format, too high, negative or no number, costs only the value: the entry itself
    // is still listed.
    QTest::newRow("type the toolkit does not know")
        << QByteArray("<settings><X app=\"Tool\" isadd=\"1\" format=\"99999\">1</X><Y app=\"Tool\" format=\"-4\">1"
                      "</Y><Z app=\"Tool\" format=\"x\">1</Z></settings>")
        << QStringList{"Tool|X|0|add|invalid", "Tool|Y|0|remove|invalid", "Tool|Z|0|remove|invalid"};
    QTest::newRow("first child not text") << QByteArray("<settings><E app=\"Tool\" format=\"2\"><v/>3</E></settings>")
                                          << QStringList{"Tool|E|0|remove|invalid"};
    // A missing and an empty app both drop the entry. "no" for isadd is read as remove.
    QTest::newRow("without app: skipped")
        << QByteArray("<settings><K isadd=\"1\">1</K><L app=\"\">1</L><M app=\"A\" isadd=\"no\"/></settings>")
        << QStringList{"A|M|0|remove|invalid"};
}

void TestUpdateDescription::settingValues()
{
    QFETCH(QByteArray, group);
    QFETCH(QStringList, settings);
    ClParseXmlUpdate reader;
    QVERIFY(reader.parse(description(group)));
    QCOMPARE(::settings(reader), settings);
    QCOMPARE(reader.fileCount(), 0);
}

// The expected folders depend on the values that the test stores before it parses: InstallDir and
// DataDir for OtherApp, OwnDir for the test's own name.
void TestUpdateDescription::foldersFromSettings_data()
{
    QTest::addColumn<QByteArray>("groups");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("removals");

    const QByteArray v = QByteArray("version=\"1\" hash=\"h\"");
    // The stored value has backslashes and no final separator. It becomes "C:/Program
    // Files/Morvu/", and the dir attribute is appended to that.
    QTest::newRow("backslashes, trailing separator added")
        << "<bin reg=\"InstallDir\" app=\"OtherApp\" dir=\"bin\"><t " + v + ">a.exe</t></bin>"
        << QStringList{"C:/Program Files/Morvu/bin|a.exe|1|h|-"} << QStringList();
    // Already ends in a separator, so no second one is added.
    QTest::newRow("value ending in a separator")
        << "<bin reg=\"DataDir\" app=\"OtherApp\"><t " + v + ">a.exe</t></bin>"
        << QStringList{"/var/data/|a.exe|1|h|-"} << QStringList();
    // If the lookup finds nothing, the dir attribute alone is the folder.
    QTest::newRow("missing key: the dir attribute")
        << "<bin reg=\"Absent\" app=\"OtherApp\" dir=\"d\"><t " + v + ">a.exe</t></bin>"
        << QStringList{"d|a.exe|1|h|-"} << QStringList();
    QTest::newRow("own application when app is empty")
        << "<bin reg=\"OwnDir\"><t " + v + ">a.exe</t></bin>" << QStringList{"/own/|a.exe|1|h|-"} << QStringList();
    QTest::newRow("remove entries")
        << QByteArray("<remove><p reg=\"InstallDir\" app=\"OtherApp\" dir=\"old\" file=\"0\">cache</p></remove>")
        << QStringList() << QStringList{"C:/Program Files/Morvu/old|cache|dir"};
    // The key does exist for OtherApp, so falling back to "d" shows that the scope prevented the
    // lookup.
    QTest::newRow("unknown scope: no lookup")
        << "<bin reg=\"InstallDir\" app=\"OtherApp\" scope=\"7\" dir=\"d\"><t " + v + ">a.exe</t></bin>"
        << QStringList{"d|a.exe|1|h|-"} << QStringList();
}

void TestUpdateDescription::foldersFromSettings()
{
    QFETCH(QByteArray, groups);
    QFETCH(QStringList, files);
    QFETCH(QStringList, removals);

    // Saved because applicationName() returns a reference, and assigning to it changes the name
    // for the whole process.
    const QString ownName = ClSetting::applicationName();
    ClSetting setting;
    setting.setValue(QStringLiteral("OwnDir"), QStringLiteral("/own"));
    // The same ClSetting object now writes for another application, so the test relies on the name
    // being looked up at each call and not just when the object was made.
    ClSetting::applicationName() = QStringLiteral("OtherApp");
    setting.setValue(QStringLiteral("InstallDir"), QStringLiteral("C:\\Program Files\\Morvu"));
    setting.setValue(QStringLiteral("DataDir"), QStringLiteral("/var/data/"));
    // Put back before parsing, so the reader has to find OtherApp's values through the app
    // attribute and not by the name that happens to be set.
    ClSetting::applicationName() = ownName;

    ClParseXmlUpdate reader;
    QVERIFY(reader.parse(description(groups)));
    QCOMPARE(::files(reader), files);
    QCOMPARE(::removals(reader), removals);
    // The description does not change whose settings the program uses.
    QCOMPARE(ClSetting::applicationName(), ownName);
}

// Fills every list from one description, then reads a second one that holds only a tools group
// with the same reader.
void TestUpdateDescription::secondDescriptionReplacesLists()
{
    ClParseXmlUpdate reader;
    QVERIFY(reader.parse(description("<process>a.exe</process><own><app version=\"1\" hash=\"h\">setup.msi</app>"
                                     "</own><tools><t version=\"1\" hash=\"h\">t.exe</t></tools>"
                                     "<remove><p>old.txt</p></remove><settings><K app=\"A\">v</K></settings>")));
    // Two files: setup.msi from the own group and t.exe from tools.
    QCOMPARE(reader.fileCount(), 2);
    QVERIFY(reader.parse(description("<tools><t version=\"2\" hash=\"g\">u.exe</t></tools>")));
    QCOMPARE(files(reader), QStringList{"|u.exe|2|g|-"});
    // Lists for which the second description has no group are emptied, not left as they were.
    QCOMPARE(reader.processList(), QStringList());
    QCOMPARE(reader.removeCount(), 0);
    QCOMPARE(reader.settingCount(), 0);
    QCOMPARE(fileText(reader.appInfo()), QStringLiteral("|setup.msi|1|h|own")); // kept from the first
    // A description that does not parse empties the lists as well.
    QVERIFY(!reader.parse("<update><tools>"));
    // So after a failed parse the earlier files are gone, unlike in the network.xml reader, which
    // keeps its values.
    QCOMPARE(reader.fileCount(), 0);
}

// Covers having no root element at all as well as tags that don't match.
void TestUpdateDescription::refusedDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    QTest::newRow("not well-formed") << QByteArray("<update><own><app version=\"1\" hash=\"h\">a</own></update>");
    // What a server may send in place of the description. It is refused because the br element is
    // never closed.
    QTest::newRow("HTML error page") << QByteArray("<html><body><p>Not Found<br></body></html>");
}

// A refused document must not leave entries behind from the part that was read before the error.
void TestUpdateDescription::refusedDocuments()
{
    QFETCH(QByteArray, document);
    ClParseXmlUpdate reader;
    QVERIFY(!reader.parse(document));
    QCOMPARE(reader.fileCount(), 0);
    QCOMPARE(reader.processList(), QStringList());
}

QTEST_GUILESS_MAIN(TestUpdateDescription)
#include "test_update_description.moc"
