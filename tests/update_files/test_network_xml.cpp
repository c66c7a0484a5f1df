// network.xml: the bytes and permissions of the written file, the reading
// rules, the proxy built from them, and older files that carry a password.
#include "common/cl_create_xml_network.h"
#include "common/cl_parse_xml_network.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Written into the files and expected back from the reader. DEFAULT_FILE and the bytes in
// writtenWithProxyAndCredentials spell the same address out, so a change here has to be made there
// too.
const QString SOURCE_URL = QStringLiteral("https://updates.example.invalid/morvu/");

// The file the in-app updater writes with its defaults.
const QByteArray DEFAULT_FILE = "<settings>\n"
                                " <proxysetting>\n"
                                "  <use>false</use>\n"
                                "  <authorization>\n"
                                "   <use>false</use>\n"
                                "  </authorization>\n"
                                " </proxysetting>\n"
                                " <sourceurl>https://updates.example.invalid/morvu/</sourceurl>\n"
                                " <autoupdate>false</autoupdate>\n"
                                "</settings>\n";

// WriteOnly cuts an existing file to nothing first, so a path may be used again by a later row. A
// short write counts as a failure, and the file is closed when the function returns, before a
// reader opens it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened reads as empty, so a comparison with non-empty expected bytes fails
// without a check of its own.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// stat() follows links, so for a link this is the mode of its target. The mask drops the file type
// and keeps the permission bits; a failed call gives 0xFFFF, which is above the highest masked
// value 07777 and so can't match an expected mode.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777u) : 0xFFFFu;
}

// The values read, in one line, so a table row states them all at once.
QString summary(const ClParseXmlNetwork &reader)
{
    // Flags and numbers come out as digits, so a set flag reads as 1. The four texts from the user
    // to the address go in with a single arg() call, which keeps a percent sign in one of them
    // from being taken for the next marker.
    return QStringLiteral("proxy=%1 type=%2 ip=%3 port=%4 auth=%5 user=%6 password=%7 ptype=%8 url=%9 auto=%10")
        .arg(reader.bUseProxy)
        .arg(reader.lProxyType)
        .arg(reader.strProxyIp)
        .arg(reader.usProxyPort)
        .arg(reader.bUseAuthorization)
        .arg(reader.strUser, reader.strPassword, reader.strPasswordType, reader.sourceUrl().toString())
        .arg(reader.bAutoUpdate);
}

// Global because a Qt message handler is a plain function and can't carry state of its own.
// credentialsNotLogged empties it before use.
QStringList g_messages;

// Keeps the text alone: the test asks what was said, not how severe it was or where it came from.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills a table, and
// the slot of the same name then runs once for each row, fetching the columns by name. The tests
// either write with ClCreateXmlNetwork and look at the file, or feed XML to ClParseXmlNetwork and
// look at its fields or the proxy it builds.
class TestNetworkXml : public QObject {
    Q_OBJECT

private slots:
    void defaultFileBytes();
    void savedForOwnerOnly();
    void savedInPlaceOfOtherFiles_data();
    void savedInPlaceOfOtherFiles();
    void writtenWithProxyAndCredentials();
    void writeRefusals();
    void readRules_data();
    void readRules();
    void readingKeepsEarlierValues();
    void proxyBuilt_data();
    void proxyBuilt();
    void olderFilesWithStoredPassword_data();
    void olderFilesWithStoredPassword();
    void roundTrip();
    void credentialsNotLogged();

private:
    // One folder for the whole run, removed with the test object. The tests share it, so each one
    // uses file names of its own, and absent.xml must stay a name that no test creates.
    QTemporaryDir m_dir;
};

// Pins the written bytes exactly, indentation and final line break included, then reads the same
// file back to show what a reader makes of the elements that are left out.
void TestNetworkXml::defaultFileBytes()
{
    ClCreateXmlNetwork writer;
    // The arguments are proxy use, ip, port, type, credentials use, user, password, source address
    // and automatic update. With both uses off, neither the proxy's details nor a user element is
    // written.
    QVERIFY(writer.writeSettings(false, QString(), QString(), QString(), false, QString(), QString(), SOURCE_URL,
                                 false));
    const QString path = m_dir.filePath(QStringLiteral("network.xml"));
    QVERIFY(writer.save(path));
    QCOMPARE(readAll(path), DEFAULT_FILE);

    // The file holds no type or port, so the 3 and 3128 below are the values a new reader starts
    // with, not something that was read.
    ClParseXmlNetwork reader;
    QVERIFY(reader.readFile(path));
    QCOMPARE(summary(reader), QStringLiteral("proxy=0 type=3 ip= port=3128 auth=0 user= password= ptype= url=%1 "
                                             "auto=0")
                                  .arg(SOURCE_URL));
}

// Covers both a new file and one that already exists with wider permissions, because creating with
// a narrow mode alone would not change the mode of an existing file.
void TestNetworkXml::savedForOwnerOnly()
{
    const QString path = m_dir.filePath(QStringLiteral("owner.xml"));
    ClCreateXmlNetwork writer;
    QVERIFY(writer.writeSettings(false, QString(), QString(), QString(), false, QString(), QString(), SOURCE_URL,
                                 true));
    QVERIFY(writer.save(path));
    // 0600 is read and write for the owner and nothing for group or others.
    QCOMPARE(modeOf(path), 0600u);

    // A file left readable by everyone is narrowed when it is written again.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadOther));
    // Makes sure that the file really is open to others now; without this the last check could
    // pass on a file that had been narrow all along.
    QCOMPARE(modeOf(path), 0644u);
    // The same writer saves again, so save() must leave its document usable and accept a path that
    // already exists.
    QVERIFY(writer.save(path));
    QCOMPARE(modeOf(path), 0600u);
}

// The kind chooses the set-up in the test and is also part of the file names, so the rows don't
// meet each other's leftovers in the shared folder.
void TestNetworkXml::savedInPlaceOfOtherFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file") << "link";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("pipe") << "fifo";
}

// Puts something other than a regular file at the target path, saves over it and checks that the
// path itself was replaced and not written through.
void TestNetworkXml::savedInPlaceOfOtherFiles()
{
    QFETCH(QString, kind);
    const QString path = m_dir.filePath(QStringLiteral("in-place-") + kind + QStringLiteral(".xml"));
    const QString victim = m_dir.filePath(QStringLiteral("victim-") + kind);
    // The target exists in this row alone. In the "dangling" row the link is made to a name that
    // has no file behind it.
    if (kind == QLatin1String("link")) {
        QVERIFY(writeFile(victim, "victim"));
        // Deliberately wider than 0600: had save() narrowed the file behind the link, the check
        // for 0644 at the end would show it.
        QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    // Opening a pipe for writing waits until someone reads from it, and nobody does here. A save()
    // that opened the path directly would hang instead of failing.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    else
        QVERIFY(QFile::link(victim, path));

    ClCreateXmlNetwork writer;
    QVERIFY(writer.writeSettings(false, QString(), QString(), QString(), false, QString(), QString(), SOURCE_URL,
                                 false));
    QVERIFY(writer.save(path));

    // The file itself was replaced: a regular file for this user only, and
    // whatever a link led to is as it was.
    const QFileInfo saved(path);
    // Has to be asked separately, since isFile() and modeOf() follow links and would also be
    // content with a link to a suitable file.
    QVERIFY(!saved.isSymLink());
    QVERIFY(saved.isFile());
    QCOMPARE(modeOf(path), 0600u);
    QCOMPARE(readAll(path), DEFAULT_FILE);
    if (kind == QLatin1String("link")) {
        QCOMPARE(readAll(victim), QByteArray("victim"));
        QCOMPARE(modeOf(victim), 0644u);
    } else {
        // Writing through the dangling link would have created this file. In the pipe row nothing
        // ever refers to it.
        QVERIFY(!QFileInfo::exists(victim));
    }
}

// Looks at the document in memory with everything switched on: the user is written, the password
// that was passed along is not.
void TestNetworkXml::writtenWithProxyAndCredentials()
{
    // The accented letter makes the bytes depend on the encoding, so the UTF-8 text and the local
    // 8-bit text are checked separately below.
    const QString password = QStringLiteral("s3cr\u00e9t");
    ClCreateXmlNetwork writer;
    // The type is passed as a name but stored as a number: "HttpCaching" becomes 4, the value of
    // QNetworkProxy::HttpCachingProxy.
    QVERIFY(writer.writeSettings(true, QStringLiteral("10.1.2.3"), QStringLiteral("8080"),
                                 QStringLiteral("HttpCaching"), true, QStringLiteral("alice"), password,
                                 SOURCE_URL, true));
    const QByteArray bytes = writer.toByteArray();
    QCOMPARE(bytes, QByteArray("<settings>\n"
                               " <proxysetting>\n"
                               "  <use>true</use>\n"
                               "  <ip>10.1.2.3</ip>\n"
                               "  <port>8080</port>\n"
                               "  <type>4</type>\n"
                               "  <authorization>\n"
                               "   <use>true</use>\n"
                               "   <user>alice</user>\n"
                               "  </authorization>\n"
                               " </proxysetting>\n"
                               " <sourceurl>https://updates.example.invalid/morvu/</sourceurl>\n"
                               " <autoupdate>true</autoupdate>\n"
                               "</settings>\n"));
    // Neither the password nor any encoding of it reaches the file.
    QVERIFY(!bytes.contains(password.toUtf8()));
    // Base64 of the local 8-bit text is the form in which olderFilesWithStoredPassword feeds a
    // stored password to the reader.
    QVERIFY(!bytes.contains(password.toLocal8Bit().toBase64()));
    // Rules out the element and an attribute of that name too, even an empty one.
    QVERIFY(!bytes.contains("password"));
}

// The two refusals leave different documents behind: one is noticed before anything is added, the
// other halfway through.
void TestNetworkXml::writeRefusals()
{
    {
        ClCreateXmlNetwork writer;
        // The proxy values are complete here; what is missing is the source address, the last text
        // argument.
        QVERIFY(!writer.writeSettings(true, QStringLiteral("h"), QStringLiteral("1"), QStringLiteral("Http"), false,
                                      QString(), QString(), QString(), true));
        QCOMPARE(writer.toByteArray(), QByteArray("<settings/>\n")); // nothing added
    }
    {
        // A type name outside the table: an empty "type" ends the document.
        ClCreateXmlNetwork writer;
        // "Socks" is not "Socks5". Writing stops at the type, so the user, the source address and
        // the update flag are missing although they were passed, and the false result is what
        // tells the caller that the document is partial. The empty port leaves no element at all.
        QVERIFY(!writer.writeSettings(true, QStringLiteral("h"), QString(), QStringLiteral("Socks"), true,
                                      QStringLiteral("u"), QStringLiteral("p"), SOURCE_URL, true));
        QCOMPARE(writer.toByteArray(), QByteArray("<settings>\n"
                                                  " <proxysetting>\n"
                                                  "  <use>true</use>\n"
                                                  "  <ip>h</ip>\n"
                                                  "  <type/>\n"
                                                  " </proxysetting>\n"
                                                  "</settings>\n"));
    }
}

// Each row pairs a document with the complete summary(), so a rule that touches a field it should
// leave alone shows up as well.
void TestNetworkXml::readRules_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("expected");

    const QString url = QStringLiteral("url=") + SOURCE_URL;
    QTest::newRow("default file")
        << DEFAULT_FILE
        << QStringLiteral("proxy=0 type=3 ip= port=3128 auth=0 user= password= ptype= %1 auto=0").arg(url);
    // The type 1 and port 8080 differ from the starting values 3 and 3128, which proves that they
    // were read.
    QTest::newRow("everything")
        << QByteArray("<settings><proxysetting><use>true</use><ip>proxy.lan</ip><port>8080</port><type>1</type>"
                      "<authorization><use>true</use><user>bob</user><password>pw</password></authorization>"
                      "</proxysetting><sourceurl>http://h/u/</sourceurl><autoupdate>true</autoupdate></settings>")
        << "proxy=1 type=1 ip=proxy.lan port=8080 auth=1 user=bob password=pw ptype= url=http://h/u/ auto=1";
    // The two "use" elements follow different rules: "yes" is enough to turn the proxy on, while
    // the credentials stay off.
    QTest::newRow("use yes: proxy on, credentials off")
        << QByteArray("<settings><proxysetting><use>yes</use><authorization><use>yes</use></authorization>"
                      "</proxysetting></settings>")
        << "proxy=1 type=3 ip= port=3128 auth=0 user= password= ptype= url= auto=1";
    // For the credentials the case of the letters counts as well: "true" turns them on in other
    // rows, "TRUE" does not.
    QTest::newRow("use TRUE: credentials off")
        << QByteArray("<settings><proxysetting><authorization><use>TRUE</use></authorization></proxysetting>"
                      "</settings>")
        << "proxy=0 type=3 ip= port=3128 auth=0 user= password= ptype= url= auto=1";
    // 70000 is above 65535, the highest port. The result is 0, neither the starting 3128 nor the
    // 4464 that cutting the number to 16 bits would give.
    QTest::newRow("port 70000")
        << QByteArray("<settings><proxysetting><use>true</use><port>70000</port></proxysetting></settings>")
        << "proxy=1 type=3 ip= port=0 auth=0 user= password= ptype= url= auto=1";
    // The text has to be a number as a whole: "80a" gives 0, not 80.
    QTest::newRow("port not a number")
        << QByteArray("<settings><proxysetting><use>true</use><port>80a</port></proxysetting></settings>")
        << "proxy=1 type=3 ip= port=0 auth=0 user= password= ptype= url= auto=1";
    // The empty ip overrides the "true" read just before it, but reading goes on: the port after
    // it is still taken.
    QTest::newRow("empty ip turns the proxy off")
        << QByteArray("<settings><proxysetting><use>true</use><ip/><port>1</port></proxysetting></settings>")
        << "proxy=0 type=3 ip= port=1 auth=0 user= password= ptype= url= auto=1";
    // An empty port is not stored, so 3128 stays, unlike the 0 for a port that can't be converted.
    // The ip read before it is kept.
    QTest::newRow("empty port turns the proxy off")
        << QByteArray("<settings><proxysetting><use>true</use><ip>h</ip><port></port></proxysetting></settings>")
        << "proxy=0 type=3 ip=h port=3128 auth=0 user= password= ptype= url= auto=1";
    // Here too the empty element leaves the stored value alone: the type remains 3.
    QTest::newRow("empty type turns the proxy off")
        << QByteArray("<settings><proxysetting><use>true</use><type/></proxysetting></settings>")
        << "proxy=0 type=3 ip= port=3128 auth=0 user= password= ptype= url= auto=1";
    // The elements take effect in document order, so the same two in reverse order give the
    // opposite result.
    QTest::newRow("use after an empty ip turns it on again")
        << QByteArray("<settings><proxysetting><ip/><use>true</use></proxysetting></settings>")
        << "proxy=1 type=3 ip= port=3128 auth=0 user= password= ptype= url= auto=1";
    // A text that is no number is stored as 0, whereas an empty type keeps the 3.
    QTest::newRow("type not a number")
        << QByteArray("<settings><proxysetting><type>http</type></proxysetting></settings>")
        << "proxy=0 type=0 ip= port=3128 auth=0 user= password= ptype= url= auto=1";
    // The root's name doesn't matter, and these two elements count at whatever depth they stand.
    // "no" does not turn the automatic update off.
    QTest::newRow("elements anywhere, the last sourceurl wins")
        << QByteArray("<x><sourceurl>http://a/</sourceurl><deep><sourceurl>http://b/</sourceurl>"
                      "<autoupdate>no</autoupdate></deep></x>")
        << "proxy=0 type=3 ip= port=3128 auth=0 user= password= ptype= url=http://b/ auto=1";
    // "false" in the default file turns it off, "False" doesn't: the comparison minds the case,
    // and other words leave it on.
    QTest::newRow("autoupdate False is on")
        << QByteArray("<settings><autoupdate>False</autoupdate></settings>")
        << "proxy=0 type=3 ip= port=3128 auth=0 user= password= ptype= url= auto=1";
    QTest::newRow("authorization outside proxysetting")
        << QByteArray("<settings><authorization><use>true</use><user>u</user></authorization></settings>")
        << "proxy=0 type=3 ip= port=3128 auth=1 user=u password= ptype= url= auto=1";
    // The counterpart to the row before: use, ip and port need the proxysetting element around
    // them, authorization does not.
    QTest::newRow("ip and use on their own change nothing")
        << QByteArray("<settings><use>true</use><ip>h</ip><port>1</port></settings>")
        << "proxy=0 type=3 ip= port=3128 auth=0 user= password= ptype= url= auto=1";
}

// A new reader for each row, so the fields a document doesn't mention show their starting values.
void TestNetworkXml::readRules()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    ClParseXmlNetwork reader;
    // Succeeds for every row: a bad port or type is a matter of values and not a reason to refuse
    // the document.
    QVERIFY(reader.parse(document));
    QCOMPARE(summary(reader), expected);
}

// One reader takes several documents in turn, so its fields carry over from one call to the next.
void TestNetworkXml::readingKeepsEarlierValues()
{
    ClParseXmlNetwork reader;
    QVERIFY(reader.parse("<settings><proxysetting><use>true</use><ip>h</ip><port>81</port></proxysetting>"
                         "<sourceurl>http://a/</sourceurl><autoupdate>false</autoupdate></settings>"));
    // None of the values set above except the ip's neighbours matter by themselves; this line is
    // the state that the refused documents must leave as it is.
    const QString first = summary(reader);
    // Ill-formed, declaration only, or missing: nothing changes.
    QVERIFY(!reader.parse("<settings><sourceurl>http://b/</sourceurl>"));
    // Well-formed as far as it goes, but without a root element, so there is nothing to read.
    QVERIFY(!reader.parse("<?xml version=\"1.0\"?>"));
    QVERIFY(!reader.readFile(m_dir.filePath(QStringLiteral("absent.xml"))));
    QCOMPARE(summary(reader), first);
    // A second file only overrides what it holds.
    QVERIFY(reader.parse("<settings><sourceurl>http://b/</sourceurl></settings>"));
    // Works on a copy because replace() changes the string it is called on. Everything but the
    // address has to match the first document, the proxy included.
    QCOMPARE(summary(reader), QString(first).replace(QStringLiteral("http://a/"), QStringLiteral("http://b/")));
}

// Goes one step further than readRules: not the fields but the QNetworkProxy that getProxy() makes
// of them.
void TestNetworkXml::proxyBuilt_data()
{
    QTest::addColumn<QByteArray>("document");
    // The enum travels as an int, which the table can hold without the type being registered.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    // Port 3129 is one off the starting value 3128, so a port that was not read can't pass
    // unnoticed.
    const QByteArray head("<settings><proxysetting><use>true</use><ip>proxy.lan</ip><port>3129</port>");
    const QByteArray tail("</proxysetting></settings>");
    QTest::newRow("no credentials") << head + tail << int(QNetworkProxy::HttpProxy) << "proxy.lan" << 3129 << ""
                                    << "";
    // User and password are in the file but don't reach the proxy while the credentials are off.
    QTest::newRow("credentials off")
        << head + "<authorization><use>false</use><user>u</user><password>p</password></authorization>" + tail
        << int(QNetworkProxy::HttpProxy) << "proxy.lan" << 3129 << "" << "";
    QTest::newRow("plain password")
        << head + "<authorization><use>true</use><user>u</user><password>p w</password></authorization>" + tail
        << int(QNetworkProxy::HttpProxy) << "proxy.lan" << 3129 << "u" << "p w";
    // An encoding the reader doesn't know is no error: the stored text itself becomes the
    // password.
    QTest::newRow("unknown attribute: used as stored")
        << head + "<authorization><use>true</use><user>u</user><password type=\"rot13\">cnff</password>"
                  "</authorization>" + tail
        << int(QNetworkProxy::HttpProxy) << "proxy.lan" << 3129 << "u" << "cnff";
    // Also shows that a password is passed on when there is no user, and that type 1 gives a
    // SOCKS5 proxy.
    QTest::newRow("Base64 password, user only")
        << head + "<type>1</type><authorization><use>true</use><password type=\"base64\">cGFzcw==</password>"
                  "</authorization>" + tail
        << int(QNetworkProxy::Socks5Proxy) << "proxy.lan" << 3129 << "" << "pass";
    QTest::newRow("user without password")
        << head + "<authorization><use>true</use><user>u</user></authorization>" + tail
        << int(QNetworkProxy::HttpProxy) << "proxy.lan" << 3129 << "u" << "";
    // Host and port are still filled in, so the type is what tells that no proxy is to be used.
    QTest::newRow("type out of range: no proxy")
        << head + "<type>9</type>" + tail << int(QNetworkProxy::NoProxy) << "proxy.lan" << 3129 << "" << "";
    // The stored number is the value of QNetworkProxy::ProxyType: 5 is FtpCachingProxy, just as 3
    // is HttpProxy.
    QTest::newRow("caching types") << head + "<type>5</type>" + tail << int(QNetworkProxy::FtpCachingProxy)
                                   << "proxy.lan" << 3129 << "" << "";
}

// Compares type and port as int to match the columns, since QCOMPARE wants the same type on both
// sides.
void TestNetworkXml::proxyBuilt()
{
    QFETCH(QByteArray, document);
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    ClParseXmlNetwork reader;
    QVERIFY(reader.parse(document));
    const QNetworkProxy proxy = reader.getProxy();
    QCOMPARE(int(proxy.type()), type);
    QCOMPARE(proxy.hostName(), host);
    QCOMPARE(int(proxy.port()), port);
    QCOMPARE(proxy.user(), user);
    QCOMPARE(proxy.password(), password);
}

// Passwords are no longer written, but files that hold one must still work, both in the encoded
// and in the plain form.
void TestNetworkXml::olderFilesWithStoredPassword_data()
{
    QTest::addColumn<QByteArray>("passwordElement");
    QTest::addColumn<QString>("password");

    // As earlier versions wrote it: Base64 of the local 8-bit text.
    const QString accented = QStringLiteral("p\u00e4ss w\u00f6rd");
    // The text passes through the local 8-bit encoding, so this row needs a locale that can
    // represent both accented letters.
    QTest::newRow("base64") << "<password type=\"base64\">" + accented.toLocal8Bit().toBase64() + "</password>"
                            << accented;
    // The XML parser resolves the entity, so the password holds a bare ampersand.
    QTest::newRow("plain") << QByteArray("<password>plain&amp;pw</password>") << QStringLiteral("plain&pw");
}

// Reads from a real file laid out like the written ones, with the password element of the row put
// in after the user.
void TestNetworkXml::olderFilesWithStoredPassword()
{
    QFETCH(QByteArray, passwordElement);
    QFETCH(QString, password);
    // Both rows use this path; the second overwrites the first one's file.
    const QString path = m_dir.filePath(QStringLiteral("old-network.xml"));
    QVERIFY(writeFile(path, "<settings>\n"
                            " <proxysetting>\n"
                            "  <use>true</use>\n"
                            "  <ip>192.0.2.7</ip>\n"
                            "  <port>8080</port>\n"
                            "  <type>3</type>\n"
                            "  <authorization>\n"
                            "   <use>true</use>\n"
                            "   <user>carol</user>\n"
                            "   " + passwordElement + "\n"
                            "  </authorization>\n"
                            " </proxysetting>\n"
                            " <sourceurl>" + SOURCE_URL.toUtf8() + "</sourceurl>\n"
                            " <autoupdate>true</autoupdate>\n"
                            "</settings>\n"));
    ClParseXmlNetwork reader;
    QVERIFY(reader.readFile(path));
    QVERIFY(reader.bUseProxy);
    QCOMPARE(reader.sourceUrl(), QUrl(SOURCE_URL));
    const QNetworkProxy proxy = reader.getProxy();
    QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxy.hostName(), QStringLiteral("192.0.2.7"));
    // The cast gives the literal the same type as port(), which QCOMPARE requires.
    QCOMPARE(proxy.port(), quint16(8080));
    QCOMPARE(proxy.user(), QStringLiteral("carol"));
    QCOMPARE(proxy.password(), password);
}

// Writer and reader have to agree on the numbers for the type: "Socks5" goes out as 1 and comes
// back as 1. The password is the one value that gets lost on the way.
void TestNetworkXml::roundTrip()
{
    const QString path = m_dir.filePath(QStringLiteral("round.xml"));
    ClCreateXmlNetwork writer;
    QVERIFY(writer.writeSettings(true, QStringLiteral("proxy.lan"), QStringLiteral("3129"), QStringLiteral("Socks5"),
                                 true, QStringLiteral("dave"), QStringLiteral("never stored"), SOURCE_URL, true));
    QVERIFY(writer.save(path));
    ClParseXmlNetwork reader;
    QVERIFY(reader.readFile(path));
    QCOMPARE(summary(reader), QStringLiteral("proxy=1 type=1 ip=proxy.lan port=3129 auth=1 user=dave password= "
                                             "ptype= url=%1 auto=1")
                                  .arg(SOURCE_URL));
    // With the credentials on and a user set, the proxy still gets an empty password, as the file
    // has none.
    QCOMPARE(reader.getProxy().password(), QString());
}

// Sends a password through the failing and the working paths of writer and reader while the
// messages are recorded, then searches them for it.
void TestNetworkXml::credentialsNotLogged()
{
    const QString path = m_dir.filePath(QStringLiteral("logged.xml"));
    g_messages.clear();
    // Until the old handler is back nothing may leave the function. The checks of Qt Test return
    // on failure, which is why the results of the calls below are not checked here.
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    ClCreateXmlNetwork writer;
    // The unknown type takes the refusal path, where a message about the arguments is most likely
    // to be put together.
    writer.writeSettings(true, QStringLiteral("h"), QStringLiteral("1"), QStringLiteral("Bogus"), true,
                         QStringLiteral("erin"), QStringLiteral("hunter2"), SOURCE_URL, true);
    writer.save(path);
    ClParseXmlNetwork reader;
    // The credentials come first and the document breaks off after them, so an error message that
    // quotes the input would give them away.
    reader.parse("<settings><proxysetting><authorization><use>true</use><user>erin</user>"
                 "<password type=\"base64\">aHVudGVyMg==</password></authorization><type>77</type></proxysetting>"
                 "<broken");
    // The same credentials in a well-formed document, so that getProxy() has a password to work on
    // while messages are still recorded.
    reader.parse("<settings><proxysetting><authorization><use>true</use><user>erin</user>"
                 "<password type=\"base64\">aHVudGVyMg==</password></authorization></proxysetting></settings>");
    const QNetworkProxy proxy = reader.getProxy();
    qInstallMessageHandler(previous);
    // Shows that the password really was read and decoded; otherwise the search below would prove
    // nothing.
    QCOMPARE(proxy.password(), QStringLiteral("hunter2"));
    for (const QString &message : qAsConst(g_messages)) {
        // The encoded form is searched without its trailing padding, so a message that cuts it off
        // is found too.
        QVERIFY2(!message.contains(QLatin1String("hunter2")) && !message.contains(QLatin1String("aHVudGVyMg")),
                 qPrintable(message));
    }
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included because the
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestNetworkXml)
#include "test_network_xml.moc"
