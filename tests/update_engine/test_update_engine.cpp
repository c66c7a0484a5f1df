// The update engine and the in-app updater in this process, against a local
// HTTP update server: version rules, the settings file, and the checks that end
// without a hand-off.
#include "common/cl_im_download.h"
#include "platform/system/installer_seam.h"
#include "common/cl_create_xml_network.h"
#include "common/cl_parse_xml_network.h"
#include "common/cl_parse_xml_update.h"
#include "platform/system/system.h"
#include "tests/peers/box_closer.h"
#include "tests/peers/fifo_watch.h"
#include "tests/update_engine/update_fixtures.h"
#include "tests/update_http/local_peers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/peers/test_time.h"

namespace {

// Exposes the engine's protected rules.
class ProbeDownload : public ClIMDownload {
public:
    using ClIMDownload::ClIMDownload;
    using ClIMDownload::isNewerVersion;

    // Lowers the bound for one file so that a test passes it with a few MiB;
    // packageWrittenAsItArrives uses 8 MiB, listedFilesBoundedTogether 4 MiB.
    void setMaxFileBytes(qint64 llBytes) { llMaxFileBytes = llBytes; }
    // The bound for the listed files of one update taken together, separate from the bound of a
    // single file.
    void setMaxTotalBytes(qint64 llBytes) { llMaxTotalBytes = llBytes; }
    // The bytes the engine's connection holds in memory at this moment. packageWrittenAsItArrives
    // polls this to show that a package goes to disk instead of piling up here.
    QByteArray buffered() const { return pclCommunication->getData(); }

    // Runs the engine's choice of files without a server: the version and the parsed description
    // go in, buildDownloadList compares them, and the names of the chosen entries are copied out.
    QStringList takenNames(const QString &productVersion, const QByteArray &description)
    {
        strProductVersion = productVersion;
        pclNewXml->parse(description);
        // Emptied before the list is built, so that no entry of an earlier call is counted, and
        // again after the names are copied, so that the probe is left with nothing to download.
        // bAuto gets a fixed value for the same reason: the result must not depend on what was
        // there before.
        clDownloadList.clear();
        bAuto = false;
        buildDownloadList();
        QStringList names;
        for (const stDownloadItem &item : clDownloadList)
            names << item.name;
        clDownloadList.clear();
        return names;
    }
};

// The paths as the local server sees them in the request. The package lies in the same folder as
// the description because a listed name such as "setup.deb" is fetched from beside the description
// that lists it.
const char DESCRIPTION_TARGET[] = "/viduzuzorarovaze/update_tool.xml";
const char PACKAGE_TARGET[] = "/viduzuzorarovaze/setup.deb";

// A document nested 40000 levels deep, about 280 KB.
QByteArray deepDocument(const QByteArray &rootTag)
{
    // Each level costs 3 bytes to open and 4 to close, so 40000 levels make 40000 * 7 = 280000
    // bytes. It is the depth that tries the parser, not the size.
    const int depth = 40000;
    return "<" + rootTag + ">" + QByteArray("<e>").repeated(depth) + QByteArray("</e>").repeated(depth) + "</"
           + rootTag + ">";
}

// A document whose type declares entities that each name the one before:
// the DOM parser takes time in the square of their number (about 5 s for
// 10000 here).
QByteArray chainedEntities(const QByteArray &rootTag, int count)
{
    // With count 3 this declares e0 as "x", e1 as "&e0;" and e2 as "&e1;", and the body names e2.
    // The count must be at least 1, since the body refers to entity count - 1.
    QByteArray xml = "<!DOCTYPE " + rootTag + " [\n<!ENTITY e0 \"x\">\n";
    for (int i = 1; i < count; ++i)
        xml += "<!ENTITY e" + QByteArray::number(i) + " \"&e" + QByteArray::number(i - 1) + ";\">\n";
    // The body names the last entity, so the file's name is known only after the whole chain is
    // resolved. The version 01.04.001 is newer than the one pointAt sets: a parser that did
    // resolve the chain would find a file called "x" to offer.
    return xml + "]>\n<" + rootTag + "><tool><file version=\"01.04.001\" hash=\"0a\">&e"
           + QByteArray::number(count - 1) + ";</file></tool></" + rootTag + ">\n";
}

// lstat looks at a link itself and not at what it leads to, so a link left in place of a file
// shows up. The mask keeps the setuid, setgid and sticky bits besides the permissions. 0xFFFF
// marks a failed call: it is larger than 07777, so no real mode equals it.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777u) : 0xFFFFu;
}

// A file that cannot be opened gives "<missing>", so that a comparison tells it apart from an
// empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The files the updater folder holds besides network.xml.
QStringList leftOver()
{
    // Hidden and System are needed to see dot files, pipes and links that lead nowhere, which
    // entryList leaves out otherwise. The names come sorted, so callers can compare the list with
    // a fixed one; a folder that does not exist gives an empty list.
    QStringList names = QDir(ClIMDownload::updateFolder(ClIMDownload::GravikTool))
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("network.xml"));
    return names;
}

// Sets the process's file-creation mask for one scope.
class ScopedUmask {
public:
    // umask returns the mask it replaces, which is kept for the destructor. A failed QVERIFY or
    // QCOMPARE returns from the test at once, and the destructor still puts the old mask back. The
    // mask belongs to the whole process, so other threads see the change too.
    explicit ScopedUmask(mode_t mask) : previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous); }

private:
    mode_t previous;
};

// The resident memory of this process in bytes, 0 when unknown.
qint64 residentBytes()
{
    // Files under /proc report the size 0, but readAll reads on until the end. From a line such as
    // "VmRSS:   2048 kB" the first 6 characters are cut, the blanks trimmed and the first word
    // taken: 2048 * 1024 = 2097152 bytes.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Builds the option list as requestUpdate takes it. "-a" makes the difference between the two
// kinds of check: with it, a check that finds nothing newer ends silently, without it the user
// gets a message box. The path follows "-u" as an element of its own.
QStringList checkArguments(bool automatic)
{
    QStringList arguments;
    if (automatic)
        arguments << QStringLiteral("-a");
    arguments << QStringLiteral("-u") << QLatin1String(UPDATE_DESCRIPTION_PATH);
    return arguments;
}

} // namespace

// Qt Test calls init before and cleanup after every test row, so each row gets a new server, a new
// owner widget and an emptied updater folder. The settings and downloads lie in that one folder on
// disk, so tests that ran at the same time under one user would disturb each other.
class TestUpdateEngine : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void isNewerVersion_data();
    void isNewerVersion();
    void installedVersion_data();
    void installedVersion();
    void entriesTaken_data();
    void entriesTaken();
    void bareFileName_data();
    void bareFileName();
    void allowedUrl_data();
    void allowedUrl();

    void networkXmlCreatedWithDefaults();
    void networkXmlSourceRestoredProxyKept();
    void networkXmlInPlaceOfOtherFiles_data();
    void networkXmlInPlaceOfOtherFiles();
    void hostileServer_data();
    void hostileServer();
    void packageWrittenAsItArrives();
    void listedFilesBoundedTogether();
    void compressedBodyRefused_data();
    void compressedBodyRefused();
    void packageNameEncoded_data();
    void packageNameEncoded();
    void madeFilesArePrivate();
    void packagePathClosedToOthers_data();
    void packagePathClosedToOthers();
    void networkXmlLinksNeverFollowed_data();
    void networkXmlLinksNeverFollowed();
    void networkXmlKeptOnFullDisk();
    void leftoverDownloadsRemoved();
    void applicationNamesAreSingleNames_data();
    void applicationNamesAreSingleNames();

    void manualCheckNothingNewer();
    void automaticCheckNothingNewer();
    void automaticCheckAnsweredNo();
    void upperCaseHashFails();
    void secondRequestRefused();
    void unresolvableServerEndsQuietly();
    void plainHttpToRemoteHostRefused();

private:
    void serveDescription(const QByteArray &xml);
    void pointAt(ClIMDownload &updater, const QString &source);

    // Parent of the server and of the updaters, so deleting it frees whatever the test left
    // behind. packagePathClosedToOthers also looks for the message box among its children.
    QWidget *m_owner = nullptr;
    // Owned by m_owner and freed with it; it must not be deleted separately.
    LocalHttpServer *m_server = nullptr;
};

void TestUpdateEngine::init()
{
    // A verified package is never handed to the system's installer from here.
    platform::setPackageInstallerTools({QString(), QString(), false});
    // A proxy inherited from the shell could draw the requests away from the server on this
    // machine.
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    // This removes network.xml as well, so a test that needs a certain settings file has to write
    // it itself. It has to happen before an updater is constructed, because the constructor
    // creates or repairs that file.
    QDir(ClIMDownload::updateFolder(ClIMDownload::GravikTool)).removeRecursively();
    m_owner = new QWidget();
    m_server = new LocalHttpServer(m_owner);
    QVERIFY(m_server->start());
}

void TestUpdateEngine::cleanup()
{
    // The server goes with its parent, so its pointer would dangle; both are reset here.
    delete m_owner;
    m_owner = nullptr;
    m_server = nullptr;
}

// The handler keeps its own copy of the document, because it runs later from the event loop, when
// the argument of this call is gone.
void TestUpdateEngine::serveDescription(const QByteArray &xml)
{
    m_server->route(DESCRIPTION_TARGET, [xml](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", xml);
    });
}

void TestUpdateEngine::pointAt(ClIMDownload &updater, const QString &source)
{
    QVERIFY(writeNetworkXml(updater.networkXmlPath(), source));
    updater.strProductVersion = QStringLiteral("01.04.000");
}

void TestUpdateEngine::isNewerVersion_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("newer");
    QTest::newRow("patch up") << "01.04.001" << "01.04.000" << true;
    QTest::newRow("equal") << "01.04.000" << "01.04.000" << false;
    QTest::newRow("patch down") << "01.04.000" << "01.04.001" << false;
    // When the shared parts are equal, the version with more parts wins, even if the extra part is
    // 0. The row below it checks the same pair the other way round.
    QTest::newRow("more parts") << "1.0" << "1" << true;
    QTest::newRow("fewer parts") << "1" << "1.0" << false;
    // The first part that differs decides: 5 is over 4, so the 999 behind it no longer counts.
    QTest::newRow("minor beats patch") << "01.05" << "01.04.999" << true;
    // "x" counts as 0 and ties with the installed 0, so the second parts decide, 2 against 1.
    QTest::newRow("non-number is 0") << "x.2" << "0.1" << true;
    // As numbers 10 is over 9; compared as text, "1.10" would sort before "1.9".
    QTest::newRow("numeric not text") << "1.10" << "1.9" << true;
    // This case is met in practice: installedVersion gives an empty text when it finds no version,
    // and then any offered version such as this one has to count as newer.
    QTest::newRow("empty installed") << "00.00.001" << "" << true;
    QTest::newRow("both empty") << "" << "" << false;
}

void TestUpdateEngine::isNewerVersion()
{
    QFETCH(QString, offered);
    QFETCH(QString, installed);
    QFETCH(bool, newer);
    ProbeDownload probe(m_owner);
    QCOMPARE(probe.isNewerVersion(offered, installed), newer);
}

// The rows pin down the pattern: two digits, one character, two digits, one character, three
// digits, found anywhere in the text.
void TestUpdateEngine::installedVersion_data()
{
    QTest::addColumn<QString>("productVersion");
    QTest::addColumn<QString>("installed");
    QTest::newRow("plain") << "01.04.000" << "01.04.000";
    QTest::newRow("suffix") << "01.04.000-beta" << "01.04.000";
    // The parts have one digit each where two, two and three are needed, so nothing matches and
    // the result is empty. entriesTaken shows what follows from that.
    QTest::newRow("short parts") << "1.4.0" << "";
    QTest::newRow("empty") << "" << "";
    // The leading "v" is skipped, and both "x" and "_" pass as separators and are kept in the
    // result.
    QTest::newRow("any separator") << "v01x04_000" << "01x04_000";
    QTest::newRow("first match") << "a 12.34.567 89.01.234" << "12.34.567";
}

void TestUpdateEngine::installedVersion()
{
    QFETCH(QString, productVersion);
    QFETCH(QString, installed);
    QCOMPARE(ClIMDownload::installedVersion(productVersion), installed);
}

void TestUpdateEngine::entriesTaken_data()
{
    QTest::addColumn<QString>("productVersion");
    QTest::addColumn<QStringList>("taken");
    // The description: a.msi 01.04.001, b.msi 01.04.000, c.msi 01.03.999.
    QTest::newRow("one newer") << "01.04.000" << QStringList{"a.msi"};
    // The newest entry equals the installed version, and equal is not newer.
    QTest::newRow("none newer") << "01.04.001" << QStringList{};
    // "1.4.0" yields an empty installed version, and all three entries are newer than that, so
    // even 01.03.999 is taken.
    QTest::newRow("no pattern: all") << "1.4.0" << QStringList{"a.msi", "b.msi", "c.msi"};
    QTest::newRow("text around") << "01.04.000-beta" << QStringList{"a.msi"};
}

void TestUpdateEngine::entriesTaken()
{
    QFETCH(QString, productVersion);
    QFETCH(QStringList, taken);
    // takenNames builds the list without fetching a file, so the hashes need not match anything.
    const QByteArray xml = descriptionXml({{"a.msi", "01.04.001", "0a"},
                                           {"b.msi", "01.04.000", "0b"},
                                           {"c.msi", "01.03.999", "0c"}});
    ProbeDownload probe(m_owner);
    QCOMPARE(probe.takenNames(productVersion, xml), taken);
}

// A listed name becomes a file name in the updater folder, so whatever could lead elsewhere or
// hide the file has to be refused. The rule is stricter than Linux: a backslash or a colon would
// be an ordinary character in a file name there, but is refused as well.
void TestUpdateEngine::bareFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bare");
    QTest::newRow("plain") << "setup.deb" << true;
    QTest::newRow("folder") << "sub/setup.deb" << false;
    QTest::newRow("backslash folder") << "sub\\setup.deb" << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("parent prefix") << "../setup.deb" << false;
    QTest::newRow("hidden") << ".setup.deb" << false;
    QTest::newRow("drive") << "C:setup.deb" << false;
    // A line break is a legal character in a Linux file name, so the file system would not stop
    // it; the check itself has to.
    QTest::newRow("control") << QStringLiteral("set\nup.msi") << false;
    QTest::newRow("absolute") << "/tmp/setup.deb" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUpdateEngine::bareFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, bare);
    QCOMPARE(ClIMDownload::isBareFileName(name), bare);
}

// https may go to any host, plain http just to this machine. The exception for loopback is also
// what lets the tests use a local server without certificates. Other schemes are refused even for
// 127.0.0.1.
void TestUpdateEngine::allowedUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://updates.example/a/b.xml" << true;
    QTest::newRow("http loopback") << "http://127.0.0.1:8080/a.xml" << true;
    QTest::newRow("http localhost") << "http://localhost/a.xml" << true;
    QTest::newRow("http ipv6 loopback") << "http://[::1]/a.xml" << true;
    QTest::newRow("http remote") << "http://updates.example/a.xml" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/a.xml" << false;
    QTest::newRow("file") << "file:///tmp/a.xml" << false;
    // Without a scheme the whole text is parsed as a relative path, so there is no host to judge.
    QTest::newRow("no host") << "viduzuzorarovaze/update_tool.xml" << false;
}

void TestUpdateEngine::allowedUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(isAllowedUpdateUrl(QUrl(url)), allowed);
}

// init has removed the folder, so the constructor has to create both the folder and the file.
void TestUpdateEngine::networkXmlCreatedWithDefaults()
{
    ClIMDownload updater(m_owner);
    QVERIFY(updater.networkXmlPath().endsWith(QLatin1String("/TRALVEX/MorvuGravikTool/network.xml")));
    // A parser of the test's own reads the file back, so what is checked is what lies on disk, not
    // what the updater holds in memory.
    ClParseXmlNetwork stored;
    QVERIFY(stored.readFile(updater.networkXmlPath()));
    QCOMPARE(stored.sourceUrl().toString(), QString::fromLatin1(DEFAULT_SOURCE_URL));
    // https, or plain http where the build points at a server on this machine.
    QVERIFY2(isAllowedUpdateUrl(stored.sourceUrl()), DEFAULT_SOURCE_URL);
    QCOMPARE(stored.bUseProxy, false);
    QCOMPARE(stored.bAutoUpdate, false);
}

void TestUpdateEngine::networkXmlSourceRestoredProxyKept()
{
    const QString path = ClIMDownload::updateFolder(ClIMDownload::GravikTool) + "network.xml";
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    ClCreateXmlNetwork document;
    // The source and the switches differ from the defaults, so a start that wrote a plain default
    // file would be noticed in the proxy settings, and one that left the file alone in the source.
    QVERIFY(document.writeSettings(true, "10.1.2.3", "8080", "Socks5", true, "alice", "secret",
                                   "https://elsewhere.example/", true));
    QVERIFY(document.save(path));

    // Constructing the updater is the whole step under test; it repairs the file without any check
    // being requested.
    ClIMDownload updater(m_owner);
    ClParseXmlNetwork stored;
    QVERIFY(stored.readFile(path));
    QCOMPARE(stored.sourceUrl().toString(), QString::fromLatin1(DEFAULT_SOURCE_URL));
    QCOMPARE(stored.bUseProxy, true);
    QCOMPARE(stored.strProxyIp, QStringLiteral("10.1.2.3"));
    // The port was written as the text "8080" and the type as "Socks5"; the parser turns them into
    // a number and a QNetworkProxy type.
    QCOMPARE(stored.usProxyPort, quint16(8080));
    QCOMPARE(stored.lProxyType, int(QNetworkProxy::Socks5Proxy));
    QCOMPARE(stored.bUseAuthorization, true);
    QCOMPARE(stored.strUser, QStringLiteral("alice"));
    QCOMPARE(stored.bAutoUpdate, true);
}

void TestUpdateEngine::manualCheckNothingNewer()
{
    serveDescription(descriptionXml({{"setup.deb", "01.04.000", md5Hex("x")}}));
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy errors(&updater, &ClDownload::sigError);
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);
    BoxCloser answerer(QMessageBox::Ok);

    QVERIFY(updater.requestUpdate(checkArguments(false)));
    // The box is awaited, not the end signal: a check the user asked for has to give an answer
    // even when there is nothing to install.
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen.size(), 1, test_time::waitMs(10000));
    QCOMPARE(answerer.seen.first().text, QStringLiteral("The tool has the latest version."));
    QCOMPARE(errors.size(), 0);
    QCOMPARE(ends.size(), 1);
    QVERIFY(!updater.isRunning());
    // Only the description was fetched. The listed 01.04.000 equals the installed version, so the
    // package, for which no route exists, is never asked for.
    QCOMPARE(m_server->requests().size(), 1);
}

void TestUpdateEngine::automaticCheckNothingNewer()
{
    serveDescription(descriptionXml({{"setup.deb", "01.03.000", md5Hex("x")}}));
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);
    BoxCloser answerer(QMessageBox::Ok);

    QVERIFY(updater.requestUpdate(checkArguments(true)));
    // wait counts signals that arrive while it runs, so it relies on the check ending in the event
    // loop and not already inside requestUpdate.
    QVERIFY(ends.wait(test_time::waitMs(10000)));
    QTest::qWait(100); // a box would open at once, in the same slot
    QVERIFY(answerer.seen.isEmpty());
    QVERIFY(!updater.isRunning());
}

void TestUpdateEngine::automaticCheckAnsweredNo()
{
    serveDescription(descriptionXml({{"setup.deb", "01.04.001", md5Hex("x")}}));
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);
    QSignalSpy errors(&updater, &ClDownload::sigError);
    BoxCloser answerer(QMessageBox::No);

    QVERIFY(updater.requestUpdate(checkArguments(true)));
    QVERIFY(ends.wait(test_time::waitMs(10000)));
    // An automatic check that finds something newer asks first. The size is compared as well as
    // the text, so a second box after the "No" would fail here.
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().text, QStringLiteral("There are new Software.\nVersion up?"));
    QVERIFY(!updater.isRunning());
    QVERIFY(!updater.progressDialog()->isVisible());
    QCOMPARE(errors.size(), 0);
    QCOMPARE(m_server->requests().size(), 1); // the description only
}

void TestUpdateEngine::upperCaseHashFails()
{
    const QByteArray package = "package bytes";
    // The package arrives whole and its hash is right but for the letter case, so the failure
    // shows that the hash is compared letter by letter, case included.
    serveDescription(descriptionXml({{"setup.deb", "01.04.001", md5Hex(package).toUpper()}}));
    m_server->route("/viduzuzorarovaze/setup.deb", [package](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", package);
    });
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy errors(&updater, &ClDownload::sigError);

    QVERIFY(updater.requestUpdate(checkArguments(false)));
    QVERIFY(errors.wait(test_time::waitMs(10000)));
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Faield to update."));
    // After an error during a check it is the owner's part to call closeUpdate; the test does it
    // here in the owner's place.
    updater.closeUpdate();
    QVERIFY(!updater.isRunning());
    // A package that failed its hash must not stay under its final name, where it could be taken
    // for a verified one.
    QVERIFY(!QFileInfo::exists(ClIMDownload::updateFolder(ClIMDownload::GravikTool) + "setup.deb"));
}

void TestUpdateEngine::secondRequestRefused()
{
    // The description never comes: the first check stays active.
    m_server->route(DESCRIPTION_TARGET, [](QTcpSocket *, const PeerRequest &) {});
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QVERIFY(updater.requestUpdate(checkArguments(true)));
    // The refusal must leave the first check as it was, so isRunning is asked again afterwards.
    QVERIFY(!updater.requestUpdate(checkArguments(false)));
    QVERIFY(updater.isRunning());
    // The first request reaches the server only once the event loop runs, hence the wait. Exactly
    // one shows that the refused call sent nothing.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, test_time::waitMs(10000));
    updater.closeUpdate();
    QVERIFY(!updater.isRunning());
}

void TestUpdateEngine::unresolvableServerEndsQuietly()
{
    ClIMDownload updater(m_owner);
    // The top-level domain "invalid" is reserved and never resolves. With https the address passes
    // the rule for allowed addresses, so the check gets as far as the name lookup and fails there.
    pointAt(updater, QStringLiteral("https://morvu-update-test.invalid/"));
    QSignalSpy errors(&updater, &ClDownload::sigError);
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);

    QVERIFY(updater.requestUpdate(checkArguments(true)));
    // The lookup depends on the machine's resolver, so it gets more time than the checks against
    // the local server.
    QVERIFY(ends.wait(test_time::waitMs(30000)));
    QCOMPARE(errors.size(), 0);
    QVERIFY(!updater.isRunning());
    QVERIFY(!updater.progressDialog()->isVisible());
    // The next check starts afresh.
    QVERIFY(updater.requestUpdate(checkArguments(true)));
    updater.closeUpdate();
}

void TestUpdateEngine::plainHttpToRemoteHostRefused()
{
    ClIMDownload updater(m_owner);
    pointAt(updater, QStringLiteral("http://updates.example/"));
    QSignalSpy errors(&updater, &ClDownload::sigError);

    // The address is judged before anything is sent: requestUpdate returns false and the error has
    // already been emitted, so no waiting is needed. Unlike a server that cannot be found, this is
    // reported even in an automatic check.
    QVERIFY(!updater.requestUpdate(checkArguments(true)));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("Failed to read update files.\n If this error continues to occur, consult your dealer."));
    QVERIFY(!updater.isRunning());
}

void TestUpdateEngine::networkXmlInPlaceOfOtherFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to another file") << "link";
    QTest::newRow("pipe") << "fifo";
    QTest::newRow("link to an endless pipe") << "endless";
    QTest::newRow("file readable by all") << "loose";
    QTest::newRow("nested 40000 levels") << "deep";
    QTest::newRow("12000 chained entities") << "entities";
}

// Something other than a proper settings file stands at the path of network.xml when the updater
// is constructed. Whatever it is, the constructor must neither hang on it nor write through it,
// and must end up with a regular file of mode 0600 holding the defaults.
void TestUpdateEngine::networkXmlInPlaceOfOtherFiles()
{
    QFETCH(QString, kind);
    const QString folder = ClIMDownload::updateFolder(ClIMDownload::GravikTool);
    const QString path = folder + QStringLiteral("network.xml");
    const QString victim = QDir::homePath() + QStringLiteral("/victim.txt");
    const QString endlessPipe = QDir::homePath() + QStringLiteral("/endless");
    QVERIFY(QDir().mkpath(folder));
    // The file lies in the home folder, which init does not empty, so one from an earlier row may
    // still be there.
    QFile::remove(victim);
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("victim");
    }
    // Gives the file the mode 0644 whatever the mask is, so that the comparison at the end can
    // notice a chmod that went through the link.
    QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(victim, path));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("endless")) {
        // Never a device of the machine: a faulty save would replace it.
        const QString pipe = endlessPipe;
        QFile::remove(pipe);
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(QFile::link(pipe, path));
    } else if (kind == QLatin1String("loose")) {
        // The content is valid and has the default source, so the mode 0666 is the one thing the
        // start has to put right.
        QVERIFY(writeNetworkXml(path, QLatin1String(DEFAULT_SOURCE_URL)));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kind == QLatin1String("deep") ? deepDocument("settings") : chainedEntities("settings", 12000));
    }

    // A pipe without a writer would hang the start: should that happen, a
    // writer opens it after a while, so the test ends and reports the wait.
    // The endless pipe is fed whenever a reader opens it, up to 64 MiB.
    std::atomic<bool> done{false};
    const bool endless = kind == QLatin1String("endless");
    // The endless pipe is opened as itself: once the start has replaced the
    // link with a file, the link's path names that file.
    std::thread unblock([&path, &endlessPipe, &done, endless]() {
        const QByteArray native = QFile::encodeName(endless ? endlessPipe : path);
        int fd = -1;
        // 100 rounds of 50 ms make 5 seconds. For a plain pipe the loop just waits; if the start
        // still hangs on it then, the open after the loop frees it. By that time more than the
        // 4000 ms allowed below have passed, so the test fails instead of hanging.
        for (int i = 0; i < 100 && !done && fd < 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (endless)
                fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK); // fails while nobody reads
        }
        if (!done && fd < 0 && !endless)
            fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0 && endless) {
            const QByteArray zeros(64 * 1024, '\0');
            // 1024 blocks of 64 KiB are the 64 MiB at most. The descriptor does not block, so a
            // full pipe gives EAGAIN and merely uses up a round; any other error ends the feeding.
            for (int i = 0; i < 1024 && !done; ++i) {
                if (::write(fd, zeros.constData(), size_t(zeros.size())) < 0 && errno != EAGAIN)
                    break;
            }
        }
        if (fd >= 0)
            ::close(fd);
    });
    QElapsedTimer clock;
    clock.start();
    {
        ClIMDownload updater(m_owner);
        // Tells the thread that its help is not needed, so the join takes little more than one 50
        // ms nap.
        done = true;
        unblock.join();
        QVERIFY2(clock.elapsed() < 4000, "the start waited for a writer");
    }

    // The file is a regular file of this user alone, holding the defaults;
    // what a link led to is as it was.
    const QFileInfo info(path);
    // isFile follows a link to its target, so a link to a regular file would pass it; the link has
    // to be ruled out separately.
    QVERIFY(!info.isSymLink());
    QVERIFY(info.isFile());
    QCOMPARE(modeOf(path), 0600u);
    ClParseXmlNetwork stored;
    QVERIFY(stored.readFile(path));
    QCOMPARE(stored.sourceUrl().toString(), QString::fromLatin1(DEFAULT_SOURCE_URL));
    // Had the defaults been written through the link, they would stand here in place of this text.
    QCOMPARE(readAll(victim), QByteArray("victim"));
    QCOMPARE(modeOf(victim), 0644u);
}

void TestUpdateEngine::hostileServer_data()
{
    QTest::addColumn<QByteArray>("description"); // empty: a huge one is claimed
    QTest::addColumn<QByteArray>("package");     // "claim": a huge one is claimed
    QTest::addColumn<QString>("error");          // empty: the check ends quietly
    QTest::addColumn<int>("withinMs");           // how soon the check ends

    // A sound description with a newer version, so that the check gets past it and asks for the
    // package.
    const QByteArray listed = descriptionXml({{"setup.deb", "01.04.001", md5Hex("x")}});
    QTest::newRow("description nested 40000 levels") << deepDocument("update") << QByteArray() << QString() << 15000;
    // The 1000 ms are the point of this row: building the document for 10000 chained entities
    // takes several times as long, so the check can end in time only if the document is refused
    // before it is resolved.
    QTest::newRow("description with 10000 chained entities")
        << chainedEntities("update", 10000) << QByteArray() << QString() << 1000;
    QTest::newRow("description of 1.1 GiB claimed, then silence")
        << QByteArray("claim") << QByteArray() << tooLargeText(ClDownload::MAX_DESCRIPTION_BYTES) << 15000;
    // No length is announced, so the bound can be noticed only by counting the bytes as they
    // arrive.
    QTest::newRow("description without length, until cut off")
        << QByteArray("stream") << QByteArray() << tooLargeText(ClDownload::MAX_DESCRIPTION_BYTES) << 15000;
    QTest::newRow("package of 2.1 GiB claimed, then silence")
        << listed << QByteArray("claim") << tooLargeText(ClDownload::MAX_FILE_BYTES) << 15000;
}

void TestUpdateEngine::hostileServer()
{
    QFETCH(QByteArray, description);
    QFETCH(QByteArray, package);
    QFETCH(QString, error);
    QFETCH(int, withinMs);

    m_server->route(DESCRIPTION_TARGET, [description](QTcpSocket *socket, const PeerRequest &) {
        // "claim" and "stream" choose how the server behaves; any other value is sent as the
        // document itself.
        if (description == "claim") {
            // The head announces 1100 MiB and a few bytes follow. Since no more comes, the check
            // can end in time only by judging the announced length.
            writeHead(socket, 200, "OK", qint64(1100) * 1024 * 1024, {{"Connection", "close"}});
            socket->write("<update>");
        } else if (description == "stream") {
            streamBody(socket, -1, 64 * 1024, 2, qint64(64) * 1024 * 1024);
        } else {
            writeResponse(socket, 200, "OK", description);
        }
    });
    m_server->route(PACKAGE_TARGET, [](QTcpSocket *socket, const PeerRequest &) {
        // 2150 * 1024 * 1024 = 2254438400 is over 2147483647, the largest 32-bit int, so the
        // product has to be computed in qint64.
        writeHead(socket, 200, "OK", qint64(2150) * 1024 * 1024, {{"Connection", "close"}});
        socket->write("MSI");
    });

    // The full inactivity time: what ends the check is never a stall.
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy errors(&updater, &ClDownload::sigError);
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);
    // The "Yes" lets the check go on to the package in the last row. In the rows with a document
    // that cannot be used, the same object shows that no box came up at all.
    BoxCloser answerer(QMessageBox::Yes);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(updater.requestUpdate(checkArguments(true)));
    QVERIFY(QTest::qWaitFor([&]() { return !errors.isEmpty() || !ends.isEmpty(); }, test_time::waitMs(15000)));
    QVERIFY2(clock.elapsed() < withinMs, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    qInfo("ended after %lld ms", clock.elapsed());
    if (error.isEmpty()) {
        QCOMPARE(errors.size(), 0);
        QVERIFY(answerer.seen.isEmpty()); // nothing offered, nothing asked
    } else {
        QCOMPARE(errors.size(), 1);
        // The reason stands on a line of its own at the end of the message, so just the end is
        // compared.
        QVERIFY2(errors.first().first().toString().endsWith(QLatin1Char('\n') + error),
                 qPrintable(errors.first().first().toString()));
        updater.closeUpdate();
    }
    QVERIFY(!updater.isRunning());
    // One request means the check stopped at the description; the second is the one for the
    // package.
    QCOMPARE(m_server->requests().size(), package.isEmpty() ? 1 : 2);
    QCOMPARE(leftOver(), QStringList());
    // The program goes on: the next check starts.
    QVERIFY(updater.requestUpdate(checkArguments(true)));
    updater.closeUpdate();
}

void TestUpdateEngine::packageWrittenAsItArrives()
{
    // The server is ready to send 64 MiB, eight times this bound, so it is the client that has to
    // stop.
    const qint64 bound = 8 * 1024 * 1024;
    serveDescription(descriptionXml({{"setup.deb", "01.04.001", md5Hex("x")}}));
    // A package without a length that goes on until the client cuts it off.
    m_server->route(PACKAGE_TARGET, [](QTcpSocket *socket, const PeerRequest &) {
        streamBody(socket, -1, 64 * 1024, 5, qint64(64) * 1024 * 1024);
    });
    ProbeDownload updater(m_owner);
    updater.setMaxFileBytes(bound);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy errors(&updater, &ClDownload::sigError);
    // A manual check goes on to the download without asking, so there is no box to be answered
    // here.
    QVERIFY(updater.requestUpdate(checkArguments(false)));

    // While it arrives, it grows in a file of the updater folder, not in memory.
    const QString folder = ClIMDownload::updateFolder(ClIMDownload::GravikTool);
    qint64 seenOnDisk = 0;
    bool heldInMemory = false;
    // The condition is polled while the event loop runs, so the folder and the buffer are both
    // looked at in the middle of the download. It stops at 1 MiB on disk, an eighth of the bound,
    // when the download is still going on.
    QVERIFY(QTest::qWaitFor(
        [&]() {
            for (const QFileInfo &info : QDir(folder).entryInfoList({"*.part"}, QDir::Files | QDir::Hidden))
                seenOnDisk = qMax(seenOnDisk, info.size());
            // Once true it stays true, so a single moment with more than 64 KiB in memory is
            // remembered until the check after the loop.
            heldInMemory = heldInMemory || updater.buffered().size() > 64 * 1024;
            return seenOnDisk >= 1024 * 1024 || !errors.isEmpty();
        },
        15000));
    QVERIFY2(seenOnDisk >= 1024 * 1024, qPrintable(QStringLiteral("on disk %1, errors %2").arg(seenOnDisk).arg(errors.isEmpty() ? QString() : errors.first().first().toString())));
    QVERIFY(!heldInMemory);
    QVERIFY(updater.progressDialog()->isVisible()); // the dialog shows the progress

    // Over the bound it is refused, and nothing of it is left.
    QVERIFY(QTest::qWaitFor([&]() { return !errors.isEmpty(); }, test_time::waitMs(15000)));
    QVERIFY2(errors.first().first().toString().endsWith(tooLargeText(bound)),
             qPrintable(errors.first().first().toString()));
    updater.closeUpdate();
    QCOMPARE(leftOver(), QStringList());
}

void TestUpdateEngine::listedFilesBoundedTogether()
{
    // Three files, each under the bound of one file; the third passes the
    // bound of all of them together.
    const qint64 fileBound = 4 * 1024 * 1024;
    const qint64 totalBound = 6 * 1024 * 1024;
    // 5 * 512 KiB = 2.5 MiB. One file is under the 4 MiB for a single file and two make 5 MiB,
    // under the 6 MiB in all; with the third it would be 7.5 MiB.
    const QByteArray file = QByteArray(5 * 512 * 1024, 'f');
    serveDescription(descriptionXml({{"setup.deb", "01.04.001", md5Hex(file)},
                                     {"b.bin", "01.04.001", md5Hex(file)},
                                     {"c.bin", "01.04.001", md5Hex(file)}}));
    for (const QByteArray name : {"setup.deb", "b.bin", "c.bin"}) {
        m_server->route("/viduzuzorarovaze/" + name, [file](QTcpSocket *socket, const PeerRequest &) {
            writeResponse(socket, 200, "OK", file);
        });
    }
    ProbeDownload updater(m_owner);
    updater.setMaxFileBytes(fileBound);
    updater.setMaxTotalBytes(totalBound);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy errors(&updater, &ClDownload::sigError);
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);

    // The folder never holds more than the bound (and network.xml).
    const QString folder = ClIMDownload::updateFolder(ClIMDownload::GravikTool);
    qint64 peak = 0;
    QVERIFY(updater.requestUpdate(checkArguments(false)));
    QVERIFY(QTest::qWaitFor(
        [&]() {
            qint64 held = 0;
            // Files still being written are counted too, since QDir::Hidden and the plain file
            // filter let any name through. Just network.xml is taken as 0.
            for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
                held += info.fileName() == QLatin1String("network.xml") ? 0 : info.size();
            peak = qMax(peak, held);
            return !errors.isEmpty() || !ends.isEmpty();
        },
        15000));
    QCOMPARE(errors.size(), 1);
    // The message names what was left for the third file: 6291456 - 2 * 2621440 = 1048576 bytes,
    // not the bound for a single file.
    QVERIFY2(errors.first().first().toString().endsWith(tooLargeText(totalBound - 2 * file.size())),
             qPrintable(errors.first().first().toString()));
    QVERIFY2(peak <= totalBound, qPrintable(QString::number(peak)));
    updater.closeUpdate();
    // The description and three files. The third was asked for and then refused, so the bound is
    // applied to each answer as it comes.
    QCOMPARE(m_server->requests().size(), 4);
    QCOMPARE(leftOver(), QStringList());
}

void TestUpdateEngine::compressedBodyRefused_data()
{
    QTest::addColumn<bool>("packageEncoded"); // false: the description is
    QTest::addColumn<qint64>("inflated");
    // Under the description's bound as it comes, 128 times over it inflated.
    QTest::newRow("description of 128 MiB zeros in 0.8 MB gzip") << false << qint64(128) * 1024 * 1024;
    QTest::newRow("package of 1 GiB zeros in 6.6 MB gzip") << true << qint64(1024) * 1024 * 1024;
}

void TestUpdateEngine::compressedBodyRefused()
{
    QFETCH(bool, packageEncoded);
    QFETCH(qint64, inflated);
    // Built before the memory is first measured, so that its own cost is already part of the
    // starting value and not taken for growth.
    const QByteArray bomb = gzipOfZeros(inflated);
    const QByteArray description = descriptionXml({{"setup.deb", "01.04.001", md5Hex("x")}});
    const PeerHeaders gzip{{"Content-Encoding", "gzip"}};
    m_server->route(DESCRIPTION_TARGET, [&](QTcpSocket *socket, const PeerRequest &) {
        if (packageEncoded)
            writeResponse(socket, 200, "OK", description);
        else
            writeResponse(socket, 200, "OK", bomb, gzip);
    });
    m_server->route(PACKAGE_TARGET, [&](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", bomb, gzip);
    });
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy errors(&updater, &ClDownload::sigError);
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);

    // Watched while it runs: a client that inflates is stopped at the bound
    // of the test, not at the end of the machine's memory.
    const qint64 before = residentBytes();
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory back for a while, so what the
    // earlier tests left counts here: only the growth is measured.
    const qint64 limit = before + qint64(200) * 1024 * 1024;
#else
    // Far below the 1 GiB of the inflated package, so inflating it in memory would pass the limit,
    // while the compressed body of a few MB leaves plenty of room.
    const qint64 limit = qint64(200) * 1024 * 1024;
#endif
    qint64 peak = 0;
    QVERIFY(updater.requestUpdate(checkArguments(false)));
    QVERIFY(QTest::qWaitFor(
        [&]() {
            // Keeps the highest value seen. The condition becomes true as soon as the limit is
            // passed, which ends the wait while the memory is still growing.
            peak = qMax(peak, residentBytes());
            return !errors.isEmpty() || !ends.isEmpty() || peak > limit;
        },
        20000));
    // Shifting right by 20 bits divides by 1048576, so 209715200 bytes are printed as 200.
    QVERIFY2(peak <= limit, qPrintable(QStringLiteral("resident %1 MB").arg(peak >> 20)));
    qInfo("resident at most %lld MB, %lld MB before", peak >> 20, before >> 20);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().first().toString().endsWith(QStringLiteral("The server sent encoded data (gzip).")),
             qPrintable(errors.first().first().toString()));
    updater.closeUpdate();
    // Every request asked for the bytes as they are.
    QCOMPARE(m_server->requests().size(), packageEncoded ? 2 : 1);
    for (const PeerRequest &request : m_server->requests())
        QCOMPARE(request.headers.value("accept-encoding"), QByteArray("identity"));
    QCOMPARE(leftOver(), QStringList());
}

void TestUpdateEngine::packageNameEncoded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("target");
    // Left as it is, "#" would start a fragment, which is not sent to the server, and the request
    // would ask for the folder instead.
    QTest::newRow("number sign") << "#x.deb" << QByteArray("/viduzuzorarovaze/%23x.deb");
    // Left as it is, "?" would start a query and the path would end before the name.
    QTest::newRow("question mark") << "?q=1.deb" << QByteArray("/viduzuzorarovaze/%3Fq%3D1.deb");
    // The percent sign itself must become %25. If "%41" were passed through, the server would read
    // it as the letter A and look for another file.
    QTest::newRow("space and percent") << "a b%41.deb" << QByteArray("/viduzuzorarovaze/a%20b%2541.deb");
}

void TestUpdateEngine::packageNameEncoded()
{
    if (!machineFoldersShowOwners())
        QSKIP(OWNERS_HIDDEN);
    QFETCH(QString, name);
    QFETCH(QByteArray, target);
    const QByteArray package = "the package";
    serveDescription(descriptionXml({{name, "01.04.001", md5Hex(package)}}));
    m_server->route(target, [package](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", package);
    });
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);
    QSignalSpy errors(&updater, &ClDownload::sigError);

    QVERIFY(updater.requestUpdate(checkArguments(false)));
    QVERIFY(ends.wait(test_time::waitMs(10000)));
    QCOMPARE(errors.size(), 0);
    QCOMPARE(m_server->requests().size(), 2);
    // The target is compared as raw bytes, the way it was sent, since decoding it first would hide
    // a wrong encoding.
    QCOMPARE(m_server->requests().last().target, target);
    // Saved under its own name (the hand-off finds no programs here).
    QCOMPARE(readAll(ClIMDownload::updateFolder(ClIMDownload::GravikTool) + name), package);
}

void TestUpdateEngine::madeFilesArePrivate()
{
    if (!machineFoldersShowOwners())
        QSKIP(OWNERS_HIDDEN);
    // Whatever the mask, nobody else may reach into the folder or swap the
    // package between its check and the installer reading it.
    const ScopedUmask open(0);
    const QByteArray package = "the package";
    serveDescription(descriptionXml({{"setup.deb", "01.04.001", md5Hex(package)}}));
    m_server->route(PACKAGE_TARGET, [package](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", package);
    });
    const QString folder = ClIMDownload::updateFolder(ClIMDownload::GravikTool);
    ClIMDownload updater(m_owner);
    // The mask is 0 here, so it takes no bits away: the modes 0700 and 0600 can come only from the
    // engine setting them itself.
    QCOMPARE(modeOf(folder), 0700u);
    QCOMPARE(modeOf(updater.networkXmlPath()), 0600u);

    // A folder left open by an earlier version is narrowed as well.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::WriteOther
                                              | QFileDevice::ExeOther));
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);
    // The folder was opened to 0707 after the constructor had run, so it is the check itself that
    // has to narrow it before the package is put there.
    QVERIFY(updater.requestUpdate(checkArguments(false)));
    QVERIFY(ends.wait(test_time::waitMs(10000)));
    QCOMPARE(readAll(folder + "setup.deb"), package);
    QCOMPARE(modeOf(folder), 0700u);
    QCOMPARE(modeOf(folder + "setup.deb"), 0600u);
    QCOMPARE(modeOf(updater.networkXmlPath()), 0600u);
}

void TestUpdateEngine::packagePathClosedToOthers_data()
{
    QTest::addColumn<bool>("aboveOpen"); // the folder holding the data folder is open too
    QTest::newRow("data folder open to all: narrowed") << false;
    QTest::newRow("folder above it open to all: refused") << true;
}

void TestUpdateEngine::packagePathClosedToOthers()
{
    if (!machineFoldersShowOwners())
        QSKIP(OWNERS_HIDDEN);
    QFETCH(bool, aboveOpen);
    // As an earlier build left them under the mask 000: anyone could rename
    // the folders on the way to the package and put another in its place.
    const QString data = QFileInfo(platform::roamingAppDataFolder()).canonicalFilePath();
    const QString above = QFileInfo(data).path();
    const QString vendor = data + QStringLiteral("/TRALVEX");
    const QString folder = ClIMDownload::updateFolder(ClIMDownload::GravikTool);
    const QString testRoot = QFileInfo(qEnvironmentVariable("MORVU_TEST_ROOT")).canonicalFilePath();
    // The slash keeps a neighbour out: with the root /t/a, a folder /t/ab/data must not count as
    // inside. An empty root has to be caught first, because the lone slash would then match any
    // absolute path and the modes of real folders would be changed.
    if (testRoot.isEmpty() || !data.startsWith(testRoot + QLatin1Char('/')))
        QSKIP("changes the folders above the data folder: runs only in the folders of tests/peers/isolated");
    // Kept so that the mode can be put back below, whichever way the check ends.
    const unsigned aboveMode = modeOf(above);
    QVERIFY(QDir().mkpath(folder));
    // Each hexadecimal digit holds read, write and execute for one group, in the order owner,
    // user, group and other. On disk this gives the mode 0777.
    const auto openToAll = QFileDevice::Permissions(0x7777);
    QVERIFY(QFile::setPermissions(data, openToAll));
    QVERIFY(QFile::setPermissions(vendor, openToAll));
    if (aboveOpen)
        QVERIFY(QFile::setPermissions(above, openToAll));

    const QByteArray package = "the package";
    serveDescription(descriptionXml({{"setup.deb", "01.04.001", md5Hex(package)}}));
    m_server->route(PACKAGE_TARGET, [package](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", package);
    });
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);
    QVERIFY(updater.requestUpdate(checkArguments(false)));
    // From here to the chmod the results are just stored. A failed check would return at once and
    // leave the folder above open for the tests that follow.
    const bool ended = ends.wait(test_time::waitMs(10000));
    const unsigned dataMode = modeOf(data);
    const unsigned vendorMode = modeOf(vendor);
    const unsigned aboveAfter = modeOf(above);
    QVERIFY(::chmod(QFile::encodeName(above).constData(), aboveMode) == 0);
    QVERIFY(ended);

    if (aboveOpen) {
        // Not this program's folder to change, and the user's runtime folder
        // lies in it as well: the package is not taken, and the user is told.
        QCOMPARE(aboveAfter, 0777u);
        QCOMPARE(leftOver(), QStringList());
        // The runtime folder must not serve as a way out either: the package is refused, not
        // stored elsewhere.
        const QString spare = platform::runtimeFolder() + QStringLiteral("/TRALVEX/MorvuGravikTool");
        QVERIFY(!QFileInfo::exists(spare + "/setup.deb"));
        // The box is still open and belongs to m_owner, so it can be found among its children;
        // cleanup deletes it with the owner.
        const auto *box = m_owner->findChild<QMessageBox *>();
        QVERIFY(box);
        QVERIFY2(box->text().contains(QStringLiteral("Another user could replace the package")),
                 qPrintable(box->text()));
        return;
    }
    QCOMPARE(readAll(folder + "setup.deb"), package);
    // Nobody else can write on the way to the package any more.
    QCOMPARE(dataMode, 0755u);
    // Of 0777 the write bits for the group and for others are taken away and the rest is kept,
    // giving 0755. The innermost folder is narrowed further, to 0700.
    QCOMPARE(vendorMode, 0755u);
    QCOMPARE(modeOf(folder), 0700u);
}

void TestUpdateEngine::networkXmlLinksNeverFollowed_data()
{
    QTest::addColumn<bool>("hardLink"); // else a symbolic link
    QTest::newRow("symbolic link to a valid file with a proxy") << false;
    QTest::newRow("hard link to a file readable by all") << true;
}

void TestUpdateEngine::networkXmlLinksNeverFollowed()
{
    QFETCH(bool, hardLink);
    const QString folder = ClIMDownload::updateFolder(ClIMDownload::GravikTool);
    const QString path = folder + QStringLiteral("network.xml");
    const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere.xml");
    QVERIFY(QDir().mkpath(folder));
    QFile::remove(elsewhere);
    ClCreateXmlNetwork document;
    // The document is valid and has the default source, so its content gives the start no reason
    // to rewrite it. The proxy serves as a mark that shows later whether this content was read.
    QVERIFY(document.writeSettings(true, QStringLiteral("127.0.0.9"), QStringLiteral("3128"),
                                   QStringLiteral("Http"), false, QString(), QString(),
                                   QLatin1String(DEFAULT_SOURCE_URL), true));
    QVERIFY(document.save(elsewhere));
    // For the symbolic link the target has the proper mode 0600, so nothing but the link itself
    // can be the reason to turn it down. For the hard link the mode 0644 is what has to be put
    // right.
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), hardLink ? 0644 : 0600) == 0);
    const QByteArray before = readAll(elsewhere);
    // A hard link is a second name of the same file, so a chmod or a write in place would change
    // the file elsewhere as well. The start has to put a new file in its stead.
    if (hardLink)
        QCOMPARE(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(path).constData()), 0);
    else
        QVERIFY(QFile::link(elsewhere, path));

    {
        ClIMDownload updater(m_owner);
    }

    // The file elsewhere is as it was, its mode included; network.xml is a
    // file of its own, for this user alone.
    QCOMPARE(readAll(elsewhere), before);
    QCOMPARE(modeOf(elsewhere), hardLink ? 0644u : 0600u);
    struct stat info {};
    // lstat is used so that a remaining symbolic link is seen as such. A link count of 1 shows
    // that the file no longer shares its content with the name elsewhere.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
    QVERIFY(S_ISREG(info.st_mode));
    QCOMPARE(unsigned(info.st_mode & 07777), 0600u);
    QCOMPARE(unsigned(info.st_nlink), 1u);
    ClParseXmlNetwork stored;
    QVERIFY(stored.readFile(path));
    // What a hard link held is the file's own text; a symbolic link's target
    // is never read, so its proxy is not taken.
    QCOMPARE(stored.bUseProxy, hardLink);
    QFile::remove(elsewhere);
}

void TestUpdateEngine::networkXmlKeptOnFullDisk()
{
    // A small file system of this test's own, in the mount namespace that
    // tests/peers/isolated gives it.
    if (!qEnvironmentVariableIsSet("MORVU_TEST_NS"))
        QSKIP("needs the private mount namespace of tests/peers/isolated");
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    const QByteArray target = QFile::encodeName(mountPoint.path());
    // 256 KiB are enough for the settings file and are quickly filled. Where mounting is not
    // permitted, the test is skipped and not failed.
    if (::mount("morvu-test-full", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a small file system here: %1").arg(qt_error_string(errno))));
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", target);
    // Asked after XDG_DATA_HOME has been changed, so that the updater folder lies on the small
    // file system.
    const QString folder = ClIMDownload::updateFolder(ClIMDownload::GravikTool);
    const QString path = folder + QStringLiteral("network.xml");

    // A file whose source differs from the default: the start rewrites it.
    QVERIFY(QDir().mkpath(folder));
    ClCreateXmlNetwork document;
    QVERIFY(document.writeSettings(true, QStringLiteral("127.0.0.9"), QStringLiteral("3128"),
                                   QStringLiteral("Http"), false, QString(), QString(),
                                   QStringLiteral("https://elsewhere.example/release/"), true));
    QVERIFY(document.save(path));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    const QByteArray before = readAll(path);
    // The rest of the file system is filled up.
    {
        // Unbuffered, so that each write goes straight to the file and a full disk is noticed in
        // the same call. At 4096 bytes a block the loop ends after 64 blocks at most.
        QFile filler(mountPoint.filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }

    QStringList entries;
    QByteArray after;
    {
        // The differing source makes the constructor rewrite the file, and there is no room for a
        // new one. Truncating the old file first would lose it here.
        ClIMDownload updater(m_owner);
        // The results are kept in local variables, because the files vanish with the file system
        // and because the checks must wait until the environment is back in order.
        after = readAll(path);
        entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    qputenv("XDG_DATA_HOME", previousData);
    ::umount2(target.constData(), MNT_DETACH);

    qInfo("network.xml on a full disk: %d bytes before the start, %d after", int(before.size()), int(after.size()));
    // The old file stays whole, and nothing half-written is left beside it.
    QCOMPARE(after, before);
    QCOMPARE(entries, QStringList{QStringLiteral("network.xml")});
}

void TestUpdateEngine::leftoverDownloadsRemoved()
{
    const QString folder = ClIMDownload::updateFolder(ClIMDownload::GravikTool);
    QVERIFY(QDir().mkpath(folder));
    const auto leave = [&folder](const QString &name) {
        QFile file(folder + name);
        return file.open(QIODevice::WriteOnly) && file.write("part of a download") > 0;
    };
    // Left by a run that was ended; an entry of another name stays.
    QVERIFY(leave(QStringLiteral("download-00112233445566ff.part")));
    QVERIFY(leave(QStringLiteral("notes.txt")));
    // The updaters are created with new so that the test decides when each one ends; the clean-up
    // of old downloads depends on which of them are alive.
    auto *running = new ClIMDownload(m_owner);
    QCOMPARE(leftOver(), QStringList{QStringLiteral("notes.txt")});

    // While a program that shares the folder runs, what lies there may be
    // its download: the next program to start leaves it.
    QVERIFY(leave(QStringLiteral("download-8899aabbccddeeff.part")));
    auto *second = new ClIMDownload(m_owner);
    // The names are sorted, so the download comes before "notes.txt".
    QCOMPARE(leftOver(), (QStringList{QStringLiteral("download-8899aabbccddeeff.part"), QStringLiteral("notes.txt")}));
    delete second;
    // From here on no updater is alive, so the next constructor may treat the remaining download
    // as abandoned.
    delete running;
    // Once none runs, it goes.
    {
        ClIMDownload next(m_owner);
        QCOMPARE(leftOver(), QStringList{QStringLiteral("notes.txt")});
    }
    QFile::remove(folder + QStringLiteral("notes.txt"));
}

void TestUpdateEngine::applicationNamesAreSingleNames_data()
{
    QTest::addColumn<QByteArray>("group"); // the attributes of the folder group; %APP% the name
    QTest::addColumn<QString>("application");
    // %APP% is replaced in the test, where the row's name is put into the attribute as it stands,
    // without escaping.
    const QByteArray folderGroup = "<tool reg=\"INSTALL_DIR\" scope=\"0\" app=\"%APP%\" dir=\"x\">";
    QTest::newRow("leaves the folder, to a pipe") << folderGroup << "%PIPE%";
    QTest::newRow("folder part") << folderGroup << "sub/Tool";
    QTest::newRow("backslash") << folderGroup << "sub\\Tool";
    QTest::newRow("parent") << folderGroup << "..";
    // "&#9;" is the XML notation for a tab. The raw document holds no control character, so the
    // name has to be judged after parsing.
    QTest::newRow("control character") << folderGroup << "To&#9;ol";
    // One byte more than the 255 that Linux file systems commonly allow for a single name.
    QTest::newRow("256 bytes") << folderGroup << QString(256, QLatin1Char('t'));
}

void TestUpdateEngine::applicationNamesAreSingleNames()
{
    QFETCH(QByteArray, group);
    QFETCH(QString, application);
    // A pipe without a writer, where a name that climbs out of the settings
    // folder leads.
    const QString pipe = QDir::homePath() + QStringLiteral("/victim.conf");
    QFile::remove(pipe);
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Going up from the root stays at the root, so 40 steps reach it from any folder of lesser
    // depth. From there the home folder leads down to the pipe: /home/u gives "../" 40 times and
    // then "home/u/victim".
    if (application == QLatin1String("%PIPE%"))
        application = QStringLiteral("../").repeated(40) + QDir::homePath().mid(1) + QStringLiteral("/victim");

    const QByteArray package = "the package";
    QByteArray description = "<update>\n " + group + "\n  <file version=\"01.04.001\" hash=\"" + md5Hex(package)
                             + "\">setup.deb</file>\n </tool>\n</update>\n";
    description.replace("%APP%", application.toUtf8());
    serveDescription(description);
    m_server->route(PACKAGE_TARGET, [package](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", package);
    });
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    // As the owners do: an error ends the check.
    QSignalSpy errors(&updater, &ClDownload::sigError);
    // Connected after the spy was attached. Slots run in the order of connection, so the error is
    // recorded before closeUpdate ends the check.
    connect(&updater, &ClDownload::sigError, &updater, &ClIMDownload::closeUpdate);
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);
    // Should the files be offered, they are taken.
    BoxCloser answerer(QMessageBox::Yes);
    bool pipeOpened = false;
    {
        // The watch starts before the request so that no opening is missed, and it is stopped
        // before the pipe is removed. Its answer is kept and checked only after the pipe is gone
        // from the home folder.
        FifoWatch watch(pipe);
        QVERIFY(updater.requestUpdate(checkArguments(true)));
        QVERIFY(ends.wait(test_time::waitMs(10000)));
        pipeOpened = watch.stop();
    }
    QFile::remove(pipe);
    // The description is refused whole: nothing of it is fetched, and no
    // settings file is opened where the name leads.
    QVERIFY(!pipeOpened);
    // The description alone was fetched: the bad name spoils the whole document, although the
    // package listed in it has a sound name and the right hash.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Faield to update."));
    QCOMPARE(leftOver(), QStringList());
}

// A full QApplication is needed here, because the tests create widgets, message boxes and the
// progress dialog.
QTEST_MAIN(TestUpdateEngine)
#include "test_update_engine.moc"
