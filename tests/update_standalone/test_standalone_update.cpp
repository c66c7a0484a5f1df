// The standalone updater end to end, in a temporary install folder, against a
// local HTTP update server: which files it takes, where it stages and installs
// them, what it removes, the settings it changes, the follow-on program it
// starts and the descriptions it refuses.
#include "common/cl_create_xml_network.h"
#include "common/cl_sa_download.h"
#include "common/cl_setting.h"
#include "common/common_texts.h"
#include "platform/system/system.h"
#include "tests/update_engine/update_fixtures.h"
#include "tests/update_http/local_peers.h"

#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

#include "tests/peers/test_time.h"

namespace {

// Passed with -u and requested from the server under this path. The offered files are served from
// the same upd/ folder, while the installed copy lies in the install folder as plain
// update_tool.xml.
const char DESCRIPTION_PATH[] = "upd/update_tool.xml";

// A file that cannot be opened reads as "<missing>" and not as empty, so a comparison tells the
// two apart. unreadDescriptionNotKept() expects this very text where a file must not exist.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the folders above the file, replaces old content, and reports false for a short write as
// well as for a failed open.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// One file of a description written as "group:name:version:content": group is
// "app" (the own program), "own" (another own file) or a folder group's "dir"
// attribute ("-" for none, "reg" for the settings-named folder of the tests).
struct FileSpec {
    QString group;
    QString name;
    QString version;
    // Both the bytes the server sends and the source of the hash in the description.
    QByteArray content;
};

// Parts that are left out come back empty. The text is split at every colon, so no part may
// contain one: anything after a fourth colon would be lost from the content.
FileSpec parseSpec(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    return FileSpec{parts.value(0), parts.value(1), parts.value(2), parts.value(3).toUtf8()};
}

// The hash is computed from the content, so a description built here matches what serve() sends
// for the same specs. A test that wants a mismatch gives the two different lists.
QByteArray fileElement(const FileSpec &spec, const char *tag)
{
    return QStringLiteral("<%1 version=\"%2\" hash=\"%3\">%4</%1>")
        .arg(QLatin1String(tag), spec.version, QString::fromLatin1(md5Hex(spec.content)), spec.name.toHtmlEscaped())
        .toUtf8();
}

// A description of the files, followed by further groups as written.
QByteArray description(const QStringList &files, const QByteArray &extraGroups = {})
{
    QByteArray own;
    // A QMap yields its keys sorted, so folder groups come out by key and not in the order of the
    // list, while files within one group keep their order. The "document order" row of
    // selection_data() counts on this.
    QMap<QString, QByteArray> folders;
    for (const QString &text : files) {
        const FileSpec spec = parseSpec(text);
        if (spec.group == QLatin1String("app"))
            own.prepend(fileElement(spec, "app"));
        else if (spec.group == QLatin1String("own"))
            own.append(fileElement(spec, "file"));
        else
            folders[spec.group].append(fileElement(spec, "file"));
    }
    QByteArray xml = "<update>";
    if (!own.isEmpty())
        xml += "<own>" + own + "</own>";
    // Gives each folder group an element name of its own: group0, group1 and so on.
    int groupIndex = 0;
    for (auto it = folders.constBegin(); it != folders.constEnd(); ++it, ++groupIndex) {
        QByteArray attributes;
        // The folder is not written in the description but looked up: the key InstallDir in the
        // settings of MorvuSaBase, which init() sets to strBase.
        if (it.key() == QLatin1String("reg"))
            attributes = " reg=\"InstallDir\" app=\"MorvuSaBase\"";
        else if (it.key() != QLatin1String("-"))
            attributes = " dir=\"" + it.key().toHtmlEscaped().toUtf8() + "\"";
        xml += "<group" + QByteArray::number(groupIndex) + attributes + ">" + it.value() + "</group"
               + QByteArray::number(groupIndex) + ">";
    }
    // The extra groups go in as they are, without escaping, so the caller has to pass well-formed
    // elements.
    return xml + extraGroups + "</update>";
}

// lstat() reports on a link itself and not on its target. A result masked with 07777 can never be
// 0xFFFF, so that value clearly means a failed lookup.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777u) : 0xFFFFu;
}

// Replaces the steps of ClSADownload that would face the user or end the program with ones that
// write down what happened. The records are never cleared, so each run needs a fresh object.
class RecordingDownload : public ClSADownload {
public:
    explicit RecordingDownload(bool bAnswer = true) : ClSADownload(nullptr, 3000), bAnswer(bAnswer) {}

    // To be called before startDownload(), so that the bound applies to the whole run.
    void setMaxFileBytes(qint64 llBytes) { llMaxFileBytes = llBytes; }
    // Runs after everything is staged, right before it is installed.
    std::function<void()> beforeInstall;
    // Failure texts, in the order shown. Empty after an update that went through.
    QStringList clMessages;
    QStringList clUpdatedTexts;
    int lQuestions = 0;
    bool bAnswer = true;
    // Set by exitEventLoop(); the tests wait for it, and lExitCode means something only once it is
    // true.
    bool bExited = false;
    int lExitCode = 0;

protected:
    void showServiceMessage(const QString &strText) override { clMessages << strText; }
    // Leaves no event loop. The test runs its own loop and sees the end of the update through the
    // flag.
    void exitEventLoop(int lCode) override
    {
        bExited = true;
        lExitCode = lCode;
    }
    // Answers at once with the value given to the constructor and counts the call, so a test can
    // tell "not asked" from "asked once".
    bool askToCloseProcesses() override
    {
        ++lQuestions;
        return bAnswer;
    }
    void showUpdatedMessage() override { clUpdatedTexts << trCommon(TEXT_UPDATE_DONE).arg(strAppName); }
    bool installFiles(qint64 llProgressOffset) override
    {
        // An empty hook is skipped; calling an empty std::function would throw. The real
        // installation follows in any case.
        if (beforeInstall)
            beforeInstall();
        return ClSADownload::installFiles(llProgressOffset);
    }
};

} // namespace

// Each test and each data row gets its own install folder, server and settings from init(). A test
// then serves a description, runs a RecordingDownload and looks at the disk, the requests and the
// records.
class TestStandaloneUpdate : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init() before and cleanup() after every test and every data row.
    void init();
    void cleanup();
    void selection_data();
    void selection();
    void installPlacesEveryFile();
    void settingsBaseFolder();
    void removalNeverFollowsLinks();
    void refusedDescriptions_data();
    void refusedDescriptions();
    void stagingThroughLinkFails();
    void followOnProgram();
    void onlyOwnProgramNeedsNoFollowOn();
    void runningProgramsAsked_data();
    void runningProgramsAsked();
    void digestMismatchInstallsNothing();
    void settingWrittenByOneUpdateWidensNothing();
    void stagedFileCheckedBeforeInstall();
    void madeFilesArePrivate();
    void deepDescriptionChangesNothing();
    void unreadDescriptionNotKept_data();
    void unreadDescriptionNotKept();
    void fileWrittenAsItArrives();

private:
    void serve(const QByteArray &descriptionBytes, const QStringList &files);
    void writeInstalled(const QByteArray &descriptionBytes);
    bool run(RecordingDownload *download, const QStringList &options = {});
    QStringList requestedFiles() const;
    QString root(const QString &relative) const { return strRoot + QLatin1Char('/') + relative; }

    // Holds both the install folder and the folder beside it that updates must not reach; deleting
    // it removes the two together.
    QScopedPointer<QTemporaryDir> pclTop;
    QScopedPointer<LocalHttpServer> pclServer;
    QString strPreviousDir;
    QString strRoot;
    QString strOutside;
    // Lies in the program's data folder and not under pclTop, so cleanup() has to remove it
    // separately.
    QString strBase;
};

void TestStandaloneUpdate::init()
{
    pclTop.reset(new QTemporaryDir);
    QVERIFY(pclTop->isValid());
    // Resolved first, because the temporary folder may itself lie behind a link, and
    // followOnProgram() compares a path built from it with the output of pwd.
    const QString top = QFileInfo(pclTop->path()).canonicalFilePath();
    strRoot = top + QStringLiteral("/app");
    strOutside = top + QStringLiteral("/outside");
    // A settings base counts only inside the install root or the program's
    // own data folder.
    strBase = platform::localAppDataFolder() + QStringLiteral("/base");
    QVERIFY(QDir().mkpath(strRoot));
    QVERIFY(QDir().mkpath(strBase));
    // The one file outside the install folder. The tests on links and refused paths check that it
    // keeps this content and stays alone in its folder.
    QVERIFY(writeFile(strOutside + QStringLiteral("/victim.dll"), "outside"));

    pclServer.reset(new LocalHttpServer);
    QVERIFY(pclServer->start());

    ClCreateXmlNetwork network;
    // The server is already running, so its address can be written to network.xml in the install
    // folder. That file is what leads the updater to this server.
    QVERIFY(network.writeSettings(false, QString(), QString(), QStringLiteral("Http"), false, QString(), QString(),
                                  pclServer->baseUrl() + QLatin1Char('/'), false));
    QVERIFY(network.save(root(QStringLiteral("network.xml"))));

    // The folder that a local setting names, for descriptions that use "reg".
    QSettings(QSettings::NativeFormat, QSettings::UserScope, ClSetting::organizationName(),
              QStringLiteral("MorvuSaBase"))
        .setValue(QStringLiteral("InstallDir"), strBase);
    // And one that names a folder outside them.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, ClSetting::organizationName(),
              QStringLiteral("MorvuSaOutside"))
        .setValue(QStringLiteral("InstallDir"), strOutside);

    // No test hands the updater an install folder; it works in the current directory, which is
    // therefore moved to strRoot and put back in cleanup().
    strPreviousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(strRoot));
}

void TestStandaloneUpdate::cleanup()
{
    // Leaves the install folder before it is deleted below.
    QDir::setCurrent(strPreviousDir);
    pclServer.reset();
    pclTop.reset();
    QDir(strBase).removeRecursively();
}

// Routes the description and one answer per file. The list of files need not match the
// description, which lets a test serve other bytes than those announced. The handlers hold copies,
// since they run long after this call has returned.
void TestStandaloneUpdate::serve(const QByteArray &descriptionBytes, const QStringList &files)
{
    pclServer->route(QByteArray("/") + DESCRIPTION_PATH, [descriptionBytes](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", descriptionBytes);
    });
    for (const QString &text : files) {
        const FileSpec spec = parseSpec(text);
        // The group is not part of the address: lib:a.dll and bin:a.dll are both fetched as
        // /upd/a.dll, whereas a subfolder within the name, as in one/a.dll, is.
        pclServer->route("/upd/" + spec.name.toUtf8(), [spec](QTcpSocket *socket, const PeerRequest &) {
            writeResponse(socket, 200, "OK", spec.content);
        });
    }
}

// Puts a description where the updater looks for the one of the installed release, against which
// it compares the offered files.
void TestStandaloneUpdate::writeInstalled(const QByteArray &descriptionBytes)
{
    QVERIFY(writeFile(root(QStringLiteral("update_tool.xml")), descriptionBytes));
}

// True means that the run came to its end, not that the update worked; the exit code and messages
// tell that. False means that it did not start or did not end in time.
bool TestStandaloneUpdate::run(RecordingDownload *download, const QStringList &options)
{
    if (!download->startDownload(QStringList{QStringLiteral("-u"), QLatin1String(DESCRIPTION_PATH)} + options))
        return false;
    // Keeps the event loop running while it waits, without which the download would not move.
    return QTest::qWaitFor([download]() { return download->bExited; }, test_time::waitMs(15000));
}

// The files requested after the description, in order.
QStringList TestStandaloneUpdate::requestedFiles() const
{
    QStringList names;
    for (const PeerRequest &request : pclServer->requests()) {
        const QString target = QString::fromUtf8(request.target);
        // Cuts the first five characters, so "/upd/sub/x.so" becomes "sub/x.so". The description
        // itself is left out.
        if (target != QLatin1Char('/') + QLatin1String(DESCRIPTION_PATH))
            names << target.mid(int(qstrlen("/upd/")));
    }
    return names;
}

// Together the rows give the rule: a listed file is fetched if its folder and name are not
// installed yet, or if the offered version is higher and the hash differs. The own program is
// fetched regardless, and so is a file with the same hash as the own program.
void TestStandaloneUpdate::selection_data()
{
    QTest::addColumn<QStringList>("installed"); // empty: no installed description
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing installed") << QStringList{} << QStringList{"lib:a.dll:01.00:one"} << QStringList{"a.dll"};
    QTest::newRow("same version")
        << QStringList{"lib:a.dll:01.00:one"} << QStringList{"lib:a.dll:01.00:one"} << QStringList{};
    QTest::newRow("older version, other hash")
        << QStringList{"lib:a.dll:01.00:one"} << QStringList{"lib:a.dll:01.01:two"} << QStringList{"a.dll"};
    QTest::newRow("older version, same hash")
        << QStringList{"lib:a.dll:01.00:one"} << QStringList{"lib:a.dll:01.01:one"} << QStringList{};
    QTest::newRow("installed is newer")
        << QStringList{"lib:a.dll:01.02:one"} << QStringList{"lib:a.dll:01.01:two"} << QStringList{};
    QTest::newRow("same version, other hash")
        << QStringList{"lib:a.dll:01.00:one"} << QStringList{"lib:a.dll:01.00:two"} << QStringList{};
    // Same name, version and hash, but another folder: that counts as a different file.
    QTest::newRow("other folder")
        << QStringList{"lib:a.dll:01.00:one"} << QStringList{"bin:a.dll:01.00:one"} << QStringList{"a.dll"};
    // Both entries are unchanged, yet the program is fetched and the library is not.
    QTest::newRow("own program every time")
        << QStringList{"app:Updater:01.00:prog", "lib:a.dll:01.00:one"}
        << QStringList{"app:Updater:01.00:prog", "lib:a.dll:01.00:one"} << QStringList{"Updater"};
    // copy.bin has the content "prog" like Updater and thus the same hash, which is enough to
    // fetch it although its version is unchanged.
    QTest::newRow("own program's hash")
        << QStringList{"app:Updater:01.00:prog", "lib:copy.bin:01.00:prog"}
        << QStringList{"app:Updater:01.00:prog", "lib:copy.bin:01.00:prog"} << QStringList{"Updater", "copy.bin"};
    // The description lists the group without a folder first, because "-" sorts before "lib", and
    // b.dll before a.dll within lib. The requests must come in exactly that order, not by name.
    QTest::newRow("document order")
        << QStringList{} << QStringList{"lib:b.dll:1:b", "lib:a.dll:1:a", "-:c.dll:1:c"}
        << QStringList{"c.dll", "b.dll", "a.dll"};
}

void TestStandaloneUpdate::selection()
{
    QFETCH(QStringList, installed);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, expected);
    // An empty list stands for no installed description at all, not for one that lists nothing.
    if (!installed.isEmpty())
        writeInstalled(description(installed));
    const QByteArray offeredBytes = description(offered);
    serve(offeredBytes, offered);

    RecordingDownload download;
    QVERIFY(run(&download));
    QCOMPARE(requestedFiles(), expected);
    QCOMPARE(download.lExitCode, 0);
    QCOMPARE(download.clMessages, QStringList());
    // The closing message appears once even in the rows where no file had to be fetched.
    QCOMPARE(download.clUpdatedTexts.size(), 1);
    // The new description is the installed one of the next update.
    QCOMPARE(readAll(root(QStringLiteral("update_tool.xml"))), offeredBytes);
    // The staging folder is gone once the update is complete.
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("tmp"))));
}

void TestStandaloneUpdate::installPlacesEveryFile()
{
    QVERIFY(writeFile(root(QStringLiteral("lib/sub/x.so")), "old program"));
    // The installed file is executable, and its replacement has to stay so, although the download
    // carries no permissions. The files that are new are checked further down to be not
    // executable.
    QVERIFY(QFile::setPermissions(root(QStringLiteral("lib/sub/x.so")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Two files of one name in two folders keep their own contents.
    const QStringList files{"lib:sub/x.so:02.00:new program", "lib:one/a.dll:1:one a", "lib:two/a.dll:1:two a",
                            "bin\\tools:b.dll:1:bin b", "-:top.txt:1:top"};
    // Written beforehand, so that its removal by the update can be seen.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("TRALVEX"), QStringLiteral("MorvuSa"))
        .setValue(QStringLiteral("OLD_KEY"), 5);
    // One entry of each kind: isadd="1" writes the value of the element, isadd="0" deletes the
    // key.
    const QByteArray settings = "<settings>"
                                "<NEW_KEY app=\"MorvuSa\" scope=\"0\" isadd=\"1\" format=\"10\">fresh</NEW_KEY>"
                                "<OLD_KEY app=\"MorvuSa\" scope=\"0\" isadd=\"0\"/>"
                                "</settings>";
    serve(description(files, settings), files);

    RecordingDownload download;
    // The name given with -app is the one the closing message puts into its text.
    QVERIFY(run(&download, {QStringLiteral("-app"), QStringLiteral("Morvu Tool")}));
    QCOMPARE(download.lExitCode, 0);
    QCOMPARE(download.clMessages, QStringList());
    QCOMPARE(download.clUpdatedTexts,
             QStringList{"Your Morvu Tool was successfulley update.\n Your Morvu Tool is the latest version."});

    QCOMPARE(readAll(root(QStringLiteral("lib/sub/x.so"))), QByteArray("new program"));
    QVERIFY(QFileInfo(root(QStringLiteral("lib/sub/x.so"))).isExecutable());
    QCOMPARE(readAll(root(QStringLiteral("lib/one/a.dll"))), QByteArray("one a"));
    QCOMPARE(readAll(root(QStringLiteral("lib/two/a.dll"))), QByteArray("two a"));
    // The description names this folder as bin\tools; the backslash counts as a folder separator
    // here too.
    QCOMPARE(readAll(root(QStringLiteral("bin/tools/b.dll"))), QByteArray("bin b"));
    QCOMPARE(readAll(root(QStringLiteral("top.txt"))), QByteArray("top"));
    QVERIFY(!QFileInfo(root(QStringLiteral("lib/one/a.dll"))).isExecutable());
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("tmp"))));

    QSettings applied(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("TRALVEX"),
                      QStringLiteral("MorvuSa"));
    QCOMPARE(applied.value(QStringLiteral("NEW_KEY")).toString(), QStringLiteral("fresh"));
    QVERIFY(!applied.contains(QStringLiteral("OLD_KEY")));
}

void TestStandaloneUpdate::settingsBaseFolder()
{
    QVERIFY(writeFile(strBase + QStringLiteral("/plugins/old.so"), "old"));
    const QStringList files{"reg:p.so:1:plugin"};
    // file="0" marks a folder, which goes with all its content. With reg and app, its name is
    // taken relative to the folder that the setting names.
    const QByteArray remove = "<remove><d reg=\"InstallDir\" app=\"MorvuSaBase\" file=\"0\">plugins</d></remove>";
    serve(description(files, remove), files);

    RecordingDownload download;
    QVERIFY(run(&download));
    QCOMPARE(download.clMessages, QStringList());
    QCOMPARE(download.lExitCode, 0);
    QCOMPARE(readAll(strBase + QStringLiteral("/p.so")), QByteArray("plugin"));
    QVERIFY(!QFileInfo::exists(strBase + QStringLiteral("/plugins")));
    // The base folder itself has to survive; only plugins inside it was listed.
    QVERIFY(QFileInfo::exists(strBase));
}

void TestStandaloneUpdate::removalNeverFollowsLinks()
{
    QVERIFY(writeFile(root(QStringLiteral("old.dll")), "old"));
    QVERIFY(writeFile(root(QStringLiteral("kept.dll")), "kept"));
    // A link listed like a plain file: the link has to go, its target has to stay.
    QVERIFY(QFile::link(strOutside + QStringLiteral("/victim.dll"), root(QStringLiteral("linked.dll"))));
    QVERIFY(writeFile(root(QStringLiteral("olddir/a.txt")), "a"));
    QVERIFY(writeFile(root(QStringLiteral("olddir/.hidden")), "h"));
    QVERIFY(writeFile(root(QStringLiteral("olddir/nested/b.txt")), "b"));
    // A link deep inside a folder that is removed with its content. Going through it would empty
    // the outside folder.
    QVERIFY(QFile::link(strOutside, root(QStringLiteral("olddir/nested/out"))));
    QVERIFY(QFile::link(strOutside, root(QStringLiteral("dirlink"))));
    QVERIFY(writeFile(root(QStringLiteral("a directory/c.txt")), "c"));

    // kept.dll was listed for removal by the installed release already.
    writeInstalled("<update><remove><f>kept.dll</f></remove></update>");
    // missing.dll does not exist, and that must not make the update fail. dirlink is listed as a
    // folder but is a link to one, so only the link may be removed.
    const QByteArray remove = "<remove><f>old.dll</f><f>linked.dll</f><f>kept.dll</f><f>missing.dll</f>"
                              "<f file=\"0\">olddir</f><f file=\"0\">dirlink</f>"
                              "<f>a directory</f></remove>";
    serve(description({}, remove), {});

    RecordingDownload download;
    QVERIFY(run(&download));
    QCOMPARE(download.lExitCode, 0);
    QCOMPARE(download.clMessages, QStringList());
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("old.dll"))));
    // Asks about the link itself, since QFileInfo::exists() follows a link and would answer for
    // its target.
    QVERIFY(!QFileInfo(root(QStringLiteral("linked.dll"))).isSymLink());
    QVERIFY(!QFileInfo(root(QStringLiteral("dirlink"))).isSymLink());
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("olddir"))));
    // An entry that the installed description already lists for removal is not carried out again,
    // so a file put there since then is kept.
    QCOMPARE(readAll(root(QStringLiteral("kept.dll"))), QByteArray("kept"));
    // A directory listed as a file is not a file: left as it is.
    QCOMPARE(readAll(root(QStringLiteral("a directory/c.txt"))), QByteArray("c"));
    // Nothing behind the links was touched.
    QCOMPARE(readAll(strOutside + QStringLiteral("/victim.dll")), QByteArray("outside"));
    QCOMPARE(QDir(strOutside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"victim.dll"});
}

void TestStandaloneUpdate::refusedDescriptions_data()
{
    QTest::addColumn<QByteArray>("groups");

    // A proper hash, so that in the rows using it the path or the base folder is what gets the
    // description refused.
    const QByteArray hash = md5Hex("x");
    auto file = [&hash](const QByteArray &attributes, const QByteArray &name) {
        return "<g" + attributes + "><f version=\"1\" hash=\"" + hash + "\">" + name + "</f></g>";
    };
    // An own file with a folder, placed after a well-formed entry for the own program, so that the
    // folder is the part to be refused.
    auto own = [&hash](const QByteArray &dir, const QByteArray &name) {
        return "<own><app version=\"1\" hash=\"" + md5Hex("prog") + "\">Updater</app><f version=\"1\" hash=\""
               + hash + "\" dir=\"" + dir + "\">" + name + "</f></own>";
    };
    // From the install folder app, ../outside is the real neighbour that holds victim.dll, so a
    // path let through would show up as a change there.
    QTest::newRow("folder up") << file(" dir=\"../outside\"", "victim.dll");
    QTest::newRow("folder up, backslashes") << file(" dir=\"..\\outside\"", "victim.dll");
    // A placeholder, because QtTest calls the _data function before init(), when the folder has no
    // path yet. The test fills it in.
    QTest::newRow("absolute folder") << file(" dir=\"@OUTSIDE@\"", "victim.dll");
    // A path with a drive letter is refused on this platform as well, where it would otherwise be
    // an ordinary name.
    QTest::newRow("drive") << file(" dir=\"C:\\Windows\"", "victim.dll");
    QTest::newRow("name up") << file(" dir=\"lib\"", "../../outside/victim.dll");
    // escape is a link that the test creates in the install folder. The path looks as if it stayed
    // inside, and only resolving the link shows that it does not.
    QTest::newRow("folder through a link") << file(" dir=\"escape\"", "victim.dll");
    // The updater's own working folder; a description may neither place files there nor list it
    // for removal.
    QTest::newRow("into the staging folder") << file(" dir=\"tmp\"", "victim.dll");
    QTest::newRow("name is a folder") << file(" dir=\"lib\"", "sub/");
    QTest::newRow("own file up") << own("..", "victim.dll");
    QTest::newRow("own file absolute") << own("@OUTSIDE@", "victim.dll");
    // The own program must be a bare name; even a subfolder inside the install folder is refused.
    QTest::newRow("own program with a folder")
        << "<own><app version=\"1\" hash=\"" + hash + "\">sub/Updater</app><f version=\"1\" hash=\"" + hash
               + "\">x.dat</f></own>";
    QTest::newRow("removal up") << QByteArray("<remove><f>../outside/victim.dll</f></remove>");
    QTest::newRow("removal absolute") << QByteArray("<remove><f dir=\"@OUTSIDE@\">victim.dll</f></remove>");
    QTest::newRow("removal through a link") << QByteArray("<remove><f dir=\"escape\">victim.dll</f></remove>");
    // A dot stands for the install folder itself.
    QTest::newRow("removal of the install folder") << QByteArray("<remove><f file=\"0\">.</f></remove>");
    // Here the base is one of the allowed folders, but the name climbs out of it to its parent.
    QTest::newRow("removal of a parent") << QByteArray("<remove><f dir=\"@BASE@\" file=\"0\">..</f></remove>");
    QTest::newRow("removal of the staging folder") << QByteArray("<remove><f file=\"0\">tmp</f></remove>");
    QTest::newRow("settings base outside the allowed folders")
        << "<g reg=\"InstallDir\" app=\"MorvuSaOutside\"><f version=\"1\" hash=\"" + hash
               + "\">victim.dll</f></g>";
    QTest::newRow("removal in a settings base outside the allowed folders")
        << QByteArray("<remove><f reg=\"InstallDir\" app=\"MorvuSaOutside\">victim.dll</f></remove>");
    // The application name chooses which settings are read, so it must not contain a path.
    QTest::newRow("settings base of an application with a path")
        << "<g reg=\"InstallDir\" app=\"../../evil\"><f version=\"1\" hash=\"" + hash
               + "\">victim.dll</f></g>";
    QTest::newRow("setting of a path")
        << QByteArray("<settings><KEY app=\"../../evil\" isadd=\"1\" format=\"10\">v</KEY></settings>");
    // The other descriptions here that name a scope use 0; the value 7 is refused and not treated
    // as some default.
    QTest::newRow("setting of another scope")
        << QByteArray("<settings><KEY app=\"MorvuSa\" scope=\"7\" isadd=\"1\" format=\"10\">v</KEY></settings>");
}

void TestStandaloneUpdate::refusedDescriptions()
{
    QFETCH(QByteArray, groups);
    groups.replace("@OUTSIDE@", strOutside.toUtf8());
    groups.replace("@BASE@", strBase.toUtf8());
    // Made for every row, although only the rows naming escape go through it.
    QVERIFY(QFile::link(strOutside, root(QStringLiteral("escape"))));
    const QByteArray bytes = "<update>" + groups + "</update>";
    pclServer->route(QByteArray("/") + DESCRIPTION_PATH, [bytes](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", bytes);
    });

    RecordingDownload download;
    QVERIFY(run(&download));
    QCOMPARE(download.lExitCode, -1);
    QCOMPARE(download.clMessages, QStringList{QStringLiteral("Faield to update.")});
    // The refusal comes before the update does anything: no question about running programs and no
    // request for a file.
    QCOMPARE(download.lQuestions, 0);
    QCOMPARE(requestedFiles(), QStringList());
    QCOMPARE(readAll(strOutside + QStringLiteral("/victim.dll")), QByteArray("outside"));
    QCOMPARE(QDir(strOutside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"victim.dll"});
    QVERIFY(QFileInfo::exists(strRoot));
    // A refused description must not be stored as the installed one, or the next update would
    // compare against it.
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("update_tool.xml"))));
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("tmp"))));
}

void TestStandaloneUpdate::stagingThroughLinkFails()
{
    // A staging folder that is a link is never written through.
    QVERIFY(QFile::link(strOutside, root(QStringLiteral("tmp"))));
    const QStringList files{"lib:a.dll:1:new"};
    serve(description(files), files);

    RecordingDownload download;
    QVERIFY(run(&download));
    // This run ends with 0 and not with the -1 of a refused description, so the message and the
    // absent files are what show the failure.
    QCOMPARE(download.lExitCode, 0);
    QCOMPARE(download.clMessages, QStringList{QStringLiteral("Faield to update.")});
    QCOMPARE(download.clUpdatedTexts, QStringList());
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("lib/a.dll"))));
    QCOMPARE(QDir(strOutside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"victim.dll"});
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("update_tool.xml"))));
}

void TestStandaloneUpdate::followOnProgram()
{
    // Beside the install folder, so that the program's output does not mix with the files under
    // test.
    const QString record = QFileInfo(strRoot).path() + QStringLiteral("/follow-on.txt");
    // Writes its working folder and then each argument in brackets on a line of its own. It writes
    // to a .part file and renames it, so the record is complete as soon as it exists, which is
    // what the wait below looks for.
    const QByteArray program = "#!/bin/sh\n"
                               "{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '"
                               + record.toUtf8() + ".part' && mv '" + record.toUtf8() + ".part' '"
                               + record.toUtf8() + "'\n";
    // A runtime file that is installed but not in the description; it has to be copied to the
    // staging folder for the follow-on program.
    QVERIFY(writeFile(root(QStringLiteral("QtCore4.dll")), "runtime"));
    // helper.dat is what makes a follow-on program necessary: it is an own file besides the
    // program. onlyOwnProgramNeedsNoFollowOn() leaves it out.
    const QStringList files{"app:Updater:2:" + QString::fromUtf8(program), "own:helper.dat:2:helper",
                            "lib:a.dll:2:lib a"};
    const QByteArray bytes = description(files);
    serve(bytes, files);

    RecordingDownload download;
    // An argument with a space and a backslash at its end arrives as it is.
    QVERIFY(run(&download, {QStringLiteral("-app"), QStringLiteral("Morvu Tool\\")}));
    QCOMPARE(download.lExitCode, 0);
    QCOMPARE(download.clMessages, QStringList());
    // The closing message is not shown yet, since the update is still unfinished when the new
    // program takes over.
    QCOMPARE(download.clUpdatedTexts, QStringList());

    // The started program runs on its own, so the end of the update does not mean that its record
    // is written already.
    QVERIFY(QTest::qWaitFor([&record]() { return QFileInfo::exists(record); }, test_time::waitMs(10000)));
    // It runs in the staging folder and gets the application name and the description path again,
    // with -app now ahead of -u.
    QCOMPARE(QString::fromUtf8(readAll(record)),
             root(QStringLiteral("tmp")) + QStringLiteral("\n[-app]\n[Morvu Tool\\]\n[-u]\n[upd/update_tool.xml]\n"));
    // Own files wait in the staging folder with the runtime files and the
    // new description; the others are installed.
    QCOMPARE(readAll(root(QStringLiteral("tmp/helper.dat"))), QByteArray("helper"));
    QCOMPARE(readAll(root(QStringLiteral("tmp/QtCore4.dll"))), QByteArray("runtime"));
    QCOMPARE(readAll(root(QStringLiteral("tmp/update_tool.xml"))), bytes);
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("helper.dat"))));
    // The new description waits in the staging folder for the same reason: until the own files are
    // in place, the release does not count as installed.
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("update_tool.xml"))));
    QCOMPARE(readAll(root(QStringLiteral("lib/a.dll"))), QByteArray("lib a"));
}

void TestStandaloneUpdate::onlyOwnProgramNeedsNoFollowOn()
{
    const QString record = QFileInfo(strRoot).path() + QStringLiteral("/follow-on.txt");
    // The program would leave a trace if it were started.
    const QStringList files{"app:Updater:2:#!/bin/sh\ntouch '" + record + "'\n", "lib:a.dll:2:lib a"};
    serve(description(files), files);

    RecordingDownload download;
    QVERIFY(run(&download));
    QCOMPARE(download.lExitCode, 0);
    QCOMPARE(download.clUpdatedTexts.size(), 1);
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("tmp"))));
    // The program was fetched but is dropped with the staging folder, not installed.
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("Updater"))));
    QCOMPARE(readAll(root(QStringLiteral("lib/a.dll"))), QByteArray("lib a"));
    // Nothing signals that a program was not started, so a trace gets a short time to appear
    // before its absence is checked.
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(record));
}

void TestStandaloneUpdate::runningProgramsAsked_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("ok") << true;
    QTest::newRow("cancel") << false;
}

void TestStandaloneUpdate::runningProgramsAsked()
{
    QFETCH(bool, answer);
    // A name that no other process is likely to have, because with the answer "ok" the updater
    // ends every process of that name.
    const QString image = QStringLiteral("MorvuSaRunning");
    const QString program = QFileInfo(strRoot).path() + QStringLiteral("/bin/") + image;
    QVERIFY(QDir().mkpath(QFileInfo(program).path()));
    // sleep serves as the running program: copied under the test's name, it stays alive until it
    // is ended.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess first;
    QProcess second;
    QProcess longerName; // shares the name's start: never matched
    const QString longer = program + QStringLiteral("Longer");
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), longer));
    // 30 seconds is longer than the checks normally take, so a process found stopped was ended by
    // the updater.
    for (auto pair : {qMakePair(&first, program), qMakePair(&second, program), qMakePair(&longerName, longer)}) {
        pair.first->start(pair.second, {QStringLiteral("30")});
        QVERIFY(pair.first->waitForStarted(test_time::waitMs(5000)));
        // Started may still be before exec: wait until it runs the copy.
        const QString exe = QStringLiteral("/proc/%1/exe").arg(pair.first->processId());
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(exe).symLinkTarget(), pair.second, test_time::waitMs(5000));
    }

    // The list of processes below also has an empty entry between its two commas, which must not
    // match anything.
    const QStringList files{"lib:a.dll:1:new"};
    // One name listed twice collects each process twice.
    serve(description(files, "<process>" + image.toUtf8() + ",," + image.toUtf8() + "</process>"), files);

    RecordingDownload download(answer);
    QVERIFY(run(&download));
    // Two processes, each collected twice, still lead to a single question.
    QCOMPARE(download.lQuestions, 1);
    QCOMPARE(download.lExitCode, 0);
    QCOMPARE(download.clMessages, QStringList());
    if (answer) {
        QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, test_time::waitMs(5000));
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, test_time::waitMs(5000));
        QCOMPARE(readAll(root(QStringLiteral("lib/a.dll"))), QByteArray("new"));
    } else {
        // Declining ends the run quietly: exit code 0, no message, nothing fetched and both
        // programs left running.
        QCOMPARE(requestedFiles(), QStringList());
        QVERIFY(!QFileInfo::exists(root(QStringLiteral("lib/a.dll"))));
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(second.state(), QProcess::Running);
    }
    QCOMPARE(longerName.state(), QProcess::Running);
    // Ends what is still running before the QProcess objects go out of scope.
    for (QProcess *process : {&first, &second, &longerName}) {
        process->kill();
        process->waitForFinished(5000);
    }
}

void TestStandaloneUpdate::digestMismatchInstallsNothing()
{
    // b.dll is announced with the hash of "other" but arrives as "tampered". a.dll is right, and
    // still must not be installed: one bad file stops the whole update.
    const QStringList listed{"lib:a.dll:1:good", "lib:b.dll:1:other"};
    const QStringList served{"lib:a.dll:1:good", "lib:b.dll:1:tampered"};
    serve(description(listed), served);

    RecordingDownload download;
    QVERIFY(run(&download));
    QCOMPARE(download.lExitCode, -1);
    QCOMPARE(download.clMessages, QStringList{QStringLiteral("Faield to update.")});
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("lib"))));
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("tmp"))));
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("update_tool.xml"))));
}

void TestStandaloneUpdate::settingWrittenByOneUpdateWidensNothing()
{
    // The first update writes a setting that names a folder outside; the
    // second names that setting as the base of its files and removals.
    const QByteArray first = "<update><settings><InstallDir app=\"MorvuSaStep\" scope=\"0\" isadd=\"1\" "
                             "format=\"10\">"
                             + strOutside.toUtf8() + "</InstallDir></settings></update>";
    serve(first, {});
    RecordingDownload firstRun;
    QVERIFY(run(&firstRun));
    // Writing the value is allowed. The folder it names is judged when a description uses it as a
    // base, which the second run does.
    QCOMPARE(firstRun.lExitCode, 0);
    QCOMPARE(firstRun.clMessages, QStringList());

    // The hash fits what is served, so the base folder is the reason for the refusal and not the
    // content.
    const QByteArray hash = md5Hex("planted");
    const QByteArray second = "<update><g reg=\"InstallDir\" app=\"MorvuSaStep\"><f version=\"2\" hash=\"" + hash
                              + "\">planted.dll</f></g><remove><f reg=\"InstallDir\" app=\"MorvuSaStep\">victim.dll"
                                "</f></remove></update>";
    // The spec is used here for its route and content; the description naming the folder is
    // written out above.
    serve(second, {"-:planted.dll:2:planted"});
    RecordingDownload secondRun;
    QVERIFY(run(&secondRun));
    QCOMPARE(secondRun.lExitCode, -1);
    QCOMPARE(secondRun.clMessages, QStringList{QStringLiteral("Faield to update.")});
    QCOMPARE(readAll(strOutside + QStringLiteral("/victim.dll")), QByteArray("outside"));
    QCOMPARE(QDir(strOutside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"victim.dll"});
}

void TestStandaloneUpdate::stagedFileCheckedBeforeInstall()
{
    const QStringList files{"lib:a.dll:1:good a", "lib:b.dll:1:good b"};
    serve(description(files), files);
    RecordingDownload download;
    // Whatever changes a staged file after its download is caught.
    download.beforeInstall = [this]() { QVERIFY(writeFile(root(QStringLiteral("tmp/lib/b.dll")), "swapped")); };
    QVERIFY(run(&download));
    QCOMPARE(download.clMessages, QStringList{QStringLiteral("Faield to update.")});
    QCOMPARE(download.clUpdatedTexts, QStringList());
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("lib/b.dll"))));
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("tmp"))));
    // The new description is not kept after the failure, so the next update will again find these
    // files to be fetched.
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("update_tool.xml"))));
}

void TestStandaloneUpdate::madeFilesArePrivate()
{
    // Under a mask that would leave everything open to everyone.
    const mode_t previousMask = ::umask(0);
    // A program, an own file and an ordinary file, so that both staging and installing have
    // something to create.
    const QStringList files{"app:Updater:2:#!/bin/sh\n", "own:helper.dat:2:helper", "lib:a.dll:2:lib a"};
    serve(description(files), files);
    RecordingDownload download;
    QStringList stagedModes;
    // Collected while everything still lies in the staging folder, because installing takes a.dll
    // out of it.
    download.beforeInstall = [&]() {
        for (const char *path : {"tmp", "tmp/lib", "tmp/lib/a.dll", "tmp/helper.dat", "tmp/Updater"})
            stagedModes << QStringLiteral("%1 %2").arg(QLatin1String(path)).arg(modeOf(root(QLatin1String(path))), 0, 8);
    };
    // The result is kept and the mask restored before it is checked. A failing QVERIFY returns at
    // once and would leave the mask at 0 for the tests that follow.
    const bool ran = run(&download);
    ::umask(previousMask);
    QVERIFY(ran);
    QCOMPARE(download.clMessages, QStringList());
    // Folders need the execute bit to be entered and the program needs it to be started; the other
    // files get 600.
    QCOMPARE(stagedModes, (QStringList{"tmp 700", "tmp/lib 700", "tmp/lib/a.dll 600", "tmp/helper.dat 600",
                                       "tmp/Updater 700"}));
    // Installed: a new folder and a new file; the new description.
    QCOMPARE(modeOf(root(QStringLiteral("lib"))), 0700u);
    QCOMPARE(modeOf(root(QStringLiteral("lib/a.dll"))), 0600u);
    // The staging folder is still there after this run because helper.dat calls for the follow-on
    // program.
    QCOMPARE(modeOf(root(QStringLiteral("tmp"))), 0700u);
    QCOMPARE(modeOf(root(QStringLiteral("tmp/update_tool.xml"))), 0600u);
}

void TestStandaloneUpdate::deepDescriptionChangesNothing()
{
    const int depth = 40000;
    // The group names a base outside the allowed folders. If the text were read as a description
    // it would be refused with -1, so the 0 below shows that it was not read at all.
    const QByteArray deep = "<update><g reg=\"InstallDir\" app=\"MorvuSaOutside\">" + QByteArray("<e>").repeated(depth)
                            + QByteArray("</e>").repeated(depth) + "</g></update>";
    serve(deep, {});
    RecordingDownload download;
    QVERIFY(run(&download));
    // Read as a description that does not parse: it lists nothing.
    QCOMPARE(download.lExitCode, 0);
    QCOMPARE(requestedFiles(), QStringList());
    QCOMPARE(QDir(strOutside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"victim.dll"});
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("tmp"))));
}

void TestStandaloneUpdate::unreadDescriptionNotKept_data()
{
    QTest::addColumn<QByteArray>("unread");
    QTest::addColumn<bool>("installedBefore"); // a good installed description is there first
    const int depth = 40000;
    QTest::newRow("ill-formed") << QByteArray("<update><own><app") << false;
    QTest::newRow("nested 40000 levels")
        << "<update>" + QByteArray("<e>").repeated(depth) + QByteArray("</e>").repeated(depth) + "</update>" << false;
    // This text is well formed, but a description with a document type declaration is not read
    // either.
    QTest::newRow("type declared") << QByteArray("<!DOCTYPE update><update/>") << false;
    QTest::newRow("ill-formed, over an installed one") << QByteArray("<update><own><app") << true;
}

void TestStandaloneUpdate::unreadDescriptionNotKept()
{
    QFETCH(QByteArray, unread);
    QFETCH(bool, installedBefore);
    const QStringList files{"lib:a.dll:01.00:one"};
    const QByteArray good = description(files);
    if (installedBefore)
        writeInstalled(good);
    serve(unread, {});
    {
        // It lists nothing, and that ends as a finished update.
        RecordingDownload download;
        QVERIFY(run(&download));
        QCOMPARE(download.lExitCode, 0);
        QCOMPARE(download.clUpdatedTexts.size(), 1);
        QCOMPARE(download.clMessages, QStringList());
    }
    // The text that could not be read is not stored. An earlier description stays as it was, and
    // without one the file is still absent.
    QCOMPARE(readAll(root(QStringLiteral("update_tool.xml"))), installedBefore ? good : QByteArray("<missing>"));

    // The next update reads what is installed and goes ahead.
    serve(good, files);
    RecordingDownload next;
    QVERIFY(run(&next));
    QCOMPARE(next.clMessages, QStringList());
    QCOMPARE(next.lExitCode, 0);
    // With the good description installed beforehand, a.dll counts as installed at the same
    // version and is not fetched, and the test never created it. Without one it is fetched and
    // placed.
    QCOMPARE(readAll(root(QStringLiteral("lib/a.dll"))), installedBefore ? QByteArray("<missing>") : QByteArray("one"));
    QCOMPARE(readAll(root(QStringLiteral("update_tool.xml"))), good);
}

void TestStandaloneUpdate::fileWrittenAsItArrives()
{
    // 8 MiB lies between the two files: the large one of 3 MiB passes, while the endless one
    // reaches the bound and is cut off.
    const qint64 bound = 8 * 1024 * 1024;
    const QByteArray big = QByteArray(3 * 1024 * 1024, 'b');
    const QStringList files{"lib:big.dat:1:x", "lib:endless.dat:1:x"};
    // The first file is large and right; the second goes on until it is cut off.
    pclServer->route(QByteArray("/") + DESCRIPTION_PATH, [&](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK",
                      "<update><g dir=\"lib\"><f version=\"1\" hash=\"" + md5Hex(big)
                          + "\">big.dat</f><f version=\"1\" hash=\"" + md5Hex("x")
                          + "\">endless.dat</f></g></update>");
    });
    pclServer->route("/upd/big.dat", [&](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", big);
    });
    pclServer->route("/upd/endless.dat", [](QTcpSocket *socket, const PeerRequest &) {
        streamBody(socket, -1, 64 * 1024, 5, qint64(64) * 1024 * 1024);
    });
    RecordingDownload download;
    // Set before the start, as the bound has to hold from the first file on.
    download.setMaxFileBytes(bound);
    // Started directly and not through run(), which would return only at the end, whereas this
    // test looks at the disk in the middle of the transfer.
    QVERIFY(download.startDownload({QStringLiteral("-u"), QLatin1String(DESCRIPTION_PATH)}));

    // The large file lies staged, and the endless one grows on disk in the
    // private staging folder, not in memory.
    qint64 seenOnDisk = 0;
    QVERIFY(QTest::qWaitFor(
        [&]() {
            // Until big.dat is staged, a .part file could belong to it. Returning bExited ends the
            // wait early if the run is already over.
            if (!QFileInfo::exists(root(QStringLiteral("tmp/lib/big.dat"))))
                return download.bExited; // the endless one has not begun
            // Files still arriving lie directly in the staging folder. The largest size seen is
            // remembered, since the file may be gone at the next look.
            for (const QFileInfo &info : QDir(root(QStringLiteral("tmp"))).entryInfoList({"*.part"}, QDir::Files))
                seenOnDisk = qMax(seenOnDisk, info.size());
            // 1 MiB is well below the bound of 8 MiB, so it is reached before the transfer is cut
            // off.
            return seenOnDisk >= 1024 * 1024 || download.bExited;
        },
        15000));
    // The wait also ends when the run does, so the size has to be checked separately.
    QVERIFY2(seenOnDisk >= 1024 * 1024, "nothing was written to disk while the file arrived");
    // Finished files move to their folder within the staging area, whole and unchanged, while the
    // next one is still arriving.
    QCOMPARE(readAll(root(QStringLiteral("tmp/lib/big.dat"))), big);
    QCOMPARE(modeOf(root(QStringLiteral("tmp"))), 0700u);

    // Over the bound the run fails, and the staging folder goes with it.
    QVERIFY(QTest::qWaitFor([&]() { return download.bExited; }, test_time::waitMs(15000)));
    QCOMPARE(download.lExitCode, -1);
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("tmp"))));
    // big.dat was complete and right, yet it is not installed, because the update failed as a
    // whole.
    QVERIFY(!QFileInfo::exists(root(QStringLiteral("lib"))));
}

QTEST_MAIN(TestStandaloneUpdate)
#include "test_standalone_update.moc"
