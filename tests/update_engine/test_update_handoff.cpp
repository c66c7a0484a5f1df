// The whole in-app update in a separate program against a local HTTP update
// server, with recording stand-ins for Tarnex in the program's own folder and
// for the system's package installer (pkexec, apt-get) behind the platform
// layer's seam: what is started, in which order, with which arguments, what
// is not started when anything fails, how the program waits for the
// installer and what it tells the user when the installer did not install,
// and which packages are deleted.
#include "common/cl_im_download.h"
#include "tests/update_engine/update_fixtures.h"
#include "tests/update_http/local_peers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/peers/test_time.h"

namespace {

const char DESCRIPTION_TARGET[] = "/viduzuzorarovaze/update_tool.xml";

// Each start writes one file named by its process id: the program's name, then
// one argument per line. Process ids follow the order of the starts.
const char RECORDER[] = "#!/bin/sh\n"
                        "out=\"$MORVU_RECORD_DIR/$$\"\n"
                        "{ basename \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.part\"\n"
                        "mv \"$out.part\" \"$out.rec\"\n";

// The package installer: recorded like RECORDER, but only once it ends. While
// it runs, "installer.running" exists. It keeps a copy of the package it was
// given (its last argument) and the modes of the package and its folder,
// waits MORVU_INSTALLER_SLEEP seconds and ends as MORVU_INSTALLER_END says:
// an exit code, or "crash" (killed by a signal).
const char INSTALLER[] = "#!/bin/sh\n"
                         "touch \"$MORVU_RECORD_DIR/installer.running\"\n"
                         "out=\"$MORVU_RECORD_DIR/$$\"\n"
                         "{ basename \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.part\"\n"
                         "for last; do :; done\n"
                         "if [ -f \"$last\" ]; then\n"
                         "  cp \"$last\" \"$MORVU_RECORD_DIR/package.seen\"\n"
                         "  stat -c %a \"$last\" \"$(dirname \"$last\")\" > \"$MORVU_RECORD_DIR/package.modes\"\n"
                         "fi\n"
                         "sleep \"${MORVU_INSTALLER_SLEEP:-0}\"\n"
                         "rm \"$MORVU_RECORD_DIR/installer.running\"\n"
                         "mv \"$out.part\" \"$out.rec\"\n"
                         "case \"${MORVU_INSTALLER_END:-0}\" in\n"
                         "  crash) kill -KILL $$ ;;\n"
                         "  *) exit \"${MORVU_INSTALLER_END:-0}\" ;;\n"
                         "esac\n";

// Tarnex for the swap test: its first start renames the vendor folder below
// the data folder as the user nobody, and puts a package of its own in its
// place; it leaves a mark of whether that worked.
const char SWAPPER[] = "#!/bin/sh\n"
                       "mkdir \"$MORVU_RECORD_DIR/swap.once\" 2>/dev/null || exit 0\n"
                       "if setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '"
                       "d=$MORVU_SWAP_DATA; mv \"$d/TRALVEX\" \"$d/TRALVEX.old\" "
                       "&& mkdir -p \"$d/TRALVEX/MorvuGravikTool\" "
                       "&& printf swapped > \"$d/TRALVEX/MorvuGravikTool/setup.deb\"' 2>/dev/null\n"
                       "then touch \"$MORVU_RECORD_DIR/swap.done\"; else touch \"$MORVU_RECORD_DIR/swap.refused\"; fi\n";

// Tarnex for the owner swap: its first start, as the user nobody who owns the
// folder that holds the data folder, moves the data folder away and puts a
// package of its own where the updater folder was; it leaves a mark of
// whether that worked.
const char OWNER_SWAPPER[] = "#!/bin/sh\n"
                             "mkdir \"$MORVU_RECORD_DIR/swap.once\" 2>/dev/null || exit 0\n"
                             "if setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '"
                             "d=$MORVU_SWAP_DATA; mv \"$d\" \"$d.old\" "
                             "&& mkdir -p \"$d/TRALVEX/MorvuGravikTool\" "
                             "&& printf swapped > \"$d/TRALVEX/MorvuGravikTool/setup.deb\"' 2>/dev/null\n"
                             "then touch \"$MORVU_RECORD_DIR/swap.done\"; else touch \"$MORVU_RECORD_DIR/swap.refused\"; fi\n";

// The installer for the swap test: once the swap was tried (up to 5 s), it
// records what it reads at the path it was given (its last argument).
const char READER[] = "#!/bin/sh\n"
                      "for i in $(seq 100); do\n"
                      "  [ -e \"$MORVU_RECORD_DIR/swap.done\" ] || [ -e \"$MORVU_RECORD_DIR/swap.refused\" ] && break\n"
                      "  sleep 0.05\n"
                      "done\n"
                      "out=\"$MORVU_RECORD_DIR/$$\"\n"
                      "for last; do :; done\n"
                      "{ basename \"$0\"; cat \"$last\"; echo; } > \"$out.part\"\n"
                      "mv \"$out.part\" \"$out.rec\"\n";

bool writeExecutable(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ReadOwner);
}

} // namespace

class TestUpdateHandoff : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void installs_data();
    void installs();
    void nothingStarted_data();
    void nothingStarted();
    void swapByAnotherUser();
    void swapByFolderOwner_data();
    void swapByFolderOwner();
    void leftoverDownloadRemovedAtNextStart();
    void waitsForInstaller();
    void installerFails_data();
    void installerFails();
    void installedPackagesRemovedAtStart_data();
    void installedPackagesRemovedAtStart();

private:
    // Runs the host; its exit code, or -100 when it did not end in time.
    // watch, when given, looks at the host every 20 ms while it runs.
    int runHost(const QStringList &options, const QString &platform = QString(),
                const QProcessEnvironment &extra = {},
                const std::function<void(const QProcess &)> &watch = {});
    // Serves a description offering morvu_1.4.1_amd64.deb (01.04.001), and the package.
    void servePackage(const QByteArray &package);
    QString packagePath(ClIMDownload::Deliverable deliverable) const;
    QList<QStringList> records() const;

    QTemporaryDir *m_folder = nullptr;
    QString m_hostPath;
    QString m_recordDir;
    QString m_toolsDir;
    QByteArray m_hostOutput;
    LocalHttpServer *m_server = nullptr;
};

void TestUpdateHandoff::init()
{
    m_folder = new QTemporaryDir();
    QVERIFY(m_folder->isValid());
    const QString bin = m_folder->filePath("bin");
    m_recordDir = m_folder->filePath("records");
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(m_recordDir));

    // The host runs from a folder of its own, beside the stand-ins.
    m_hostPath = bin + "/MorvuGravikTool";
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/update_engine_host", m_hostPath));
    QVERIFY(QFile::setPermissions(m_hostPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeExecutable(bin + "/Tarnex", RECORDER));
    m_toolsDir = m_folder->filePath("tools");
    QVERIFY(QDir().mkpath(m_toolsDir));
    QVERIFY(writeExecutable(m_toolsDir + "/pkexec", INSTALLER));
    QVERIFY(writeExecutable(m_toolsDir + "/apt-get", INSTALLER));
    QSettings product(bin + "/setting.ini", QSettings::IniFormat);
    product.setValue("PRODUCT_VER", "01.04.000");
    product.sync();

    for (auto deliverable : {ClIMDownload::GravikTool, ClIMDownload::WifiViewer})
        QDir(ClIMDownload::updateFolder(deliverable)).removeRecursively();
    m_server = new LocalHttpServer(this);
    QVERIFY(m_server->start());
}

void TestUpdateHandoff::cleanup()
{
    delete m_server;
    m_server = nullptr;
    delete m_folder;
    m_folder = nullptr;
}

int TestUpdateHandoff::runHost(const QStringList &options, const QString &platform,
                               const QProcessEnvironment &extra,
                               const std::function<void(const QProcess &)> &watch)
{
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    environment.insert("MORVU_RECORD_DIR", m_recordDir);
    if (platform.isEmpty())
        environment.remove("MORVU_PLATFORM");
    else
        environment.insert("MORVU_PLATFORM", platform);
    environment.remove("http_proxy");
    environment.remove("https_proxy");
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(m_hostPath, QStringList{"--source", m_server->baseUrl() + "/", "--installer-tools", m_toolsDir}
                               + options);
    if (!host.waitForStarted(test_time::waitMs(10000)))
        return -101;
    // The server lives in this thread: the event loop runs while waiting.
    const int limitMs = test_time::waitMs(40000);
    QElapsedTimer clock;
    clock.start();
    while (host.state() != QProcess::NotRunning && clock.elapsed() < limitMs) {
        if (watch)
            watch(host);
        QTest::qWait(20);
    }
    if (host.state() != QProcess::NotRunning) {
        host.kill();
        host.waitForFinished(5000);
        return -100;
    }
    m_hostOutput = host.readAll();
    return host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -102;
}

QList<QStringList> TestUpdateHandoff::records() const
{
    QList<QPair<qint64, QStringList>> starts;
    const QFileInfoList files = QDir(m_recordDir).entryInfoList({"*.rec"}, QDir::Files);
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        starts.append({info.completeBaseName().toLongLong(), lines});
    }
    std::sort(starts.begin(), starts.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QStringList> result;
    for (const auto &start : starts)
        result << start.second;
    return result;
}

void TestUpdateHandoff::installs_data()
{
    QTest::addColumn<int>("deliverable");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("asRoot");
    QTest::addColumn<QString>("platform");
    const QStringList tool{"MorvuWiFiViewer", "MorvuUSBViewer"};
    const QStringList usb{"MorvuGravikTool", "MorvuWiFiViewer"};
    const QStringList wifi{"MorvuGravikTool", "MorvuUSBViewer"};
    QTest::newRow("setting tool") << int(ClIMDownload::GravikTool) << tool << QStringList{} << false << "linux";
    QTest::newRow("USB viewer") << int(ClIMDownload::UsbViewer) << usb << QStringList{"MorvuUSBViewer"} << false
                                << "linux";
    QTest::newRow("Wi-Fi viewer") << int(ClIMDownload::WifiViewer) << wifi << QStringList{"MorvuWiFiViewer"}
                                  << false << "linux";
    // Root needs no elevation: apt-get itself.
    QTest::newRow("setting tool as root") << int(ClIMDownload::GravikTool) << tool << QStringList{} << true
                                          << "linux";
    // The sim backend records the installer's command and starts nothing.
    QTest::newRow("USB viewer, sim") << int(ClIMDownload::UsbViewer) << usb << QStringList{"MorvuUSBViewer"}
                                     << false << "sim";
}

void TestUpdateHandoff::installs()
{
    if (!machineFoldersShowOwners())
        QSKIP(OWNERS_HIDDEN);
    QFETCH(int, deliverable);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, asRoot);
    QFETCH(QString, platform);

    const QByteArray package = QByteArray("installer package ").repeated(2000);
    const QByteArray readme = "second file";
    m_server->route(DESCRIPTION_TARGET, [&](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK",
                      descriptionXml({{"morvu_1.4.1_amd64.deb", "01.04.001", md5Hex(package)},
                                      {"readme.txt", "01.05.000", md5Hex(readme)},
                                      {"old.deb", "01.04.000", md5Hex("old")}}));
    });
    m_server->route("/viduzuzorarovaze/morvu_1.4.1_amd64.deb", [&](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", package);
    });
    m_server->route("/viduzuzorarovaze/readme.txt", [&](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", readme);
    });

    QStringList options{"--deliverable", QString::number(deliverable), "--auto", "--answer", "yes"};
    if (asRoot)
        options << "--as-root";
    // Under a mask that would leave everything open to everyone.
    const mode_t previousMask = ::umask(0);
    const int code = runHost(options, platform);
    ::umask(previousMask);
    QVERIFY2(code == 0, m_hostOutput.constData());
    QVERIFY2(m_hostOutput.contains("box:There are new Software.\\nVersion up?"), m_hostOutput.constData());

    // Check, then each newer file in the description's order.
    QStringList targets;
    for (const PeerRequest &request : m_server->requests())
        targets << QString::fromLatin1(request.target);
    QCOMPARE(targets, (QStringList{DESCRIPTION_TARGET, "/viduzuzorarovaze/morvu_1.4.1_amd64.deb",
                                   "/viduzuzorarovaze/readme.txt"}));

    const QString packagePath =
        ClIMDownload::updateFolder(static_cast<ClIMDownload::Deliverable>(deliverable)) + "morvu_1.4.1_amd64.deb";
    if (platform != "sim") {
        // What the installer read; the folder and the package were the user's
        // alone.
        QFile seen(m_recordDir + "/package.seen");
        QVERIFY(seen.open(QIODevice::ReadOnly));
        QCOMPARE(seen.readAll(), package);
        QFile modes(m_recordDir + "/package.modes");
        QVERIFY(modes.open(QIODevice::ReadOnly));
        QCOMPARE(modes.readAll(), QByteArray("600\n700\n"));
    }
    // Installed, the package is deleted; the second file was never kept.
    QCOMPARE(QDir(QFileInfo(packagePath).path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"network.xml"}));

    // The installer's command line, the package path one argument of its own.
    const QString aptGet = m_toolsDir + "/apt-get";
    const QStringList aptArguments{"install", "--yes", "--no-remove", packagePath};
    const QStringList installer =
        asRoot ? QStringList{"apt-get"} + aptArguments : QStringList{"pkexec", aptGet} + aptArguments;
    QList<QStringList> expected;
    for (const QString &image : before)
        expected << QStringList{"Tarnex", image};
    if (platform != "sim")
        expected << installer;
    for (const QString &image : after)
        expected << QStringList{"Tarnex", image};
    QTRY_COMPARE_WITH_TIMEOUT(records().size(), expected.size(), test_time::waitMs(10000));
    QCOMPARE(records(), expected);

    QFile log(qEnvironmentVariable("MORVU_SIM_DIR") + "/installer.log");
    if (platform == "sim") {
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QJsonArray line = QJsonDocument::fromJson(log.readAll()).array();
        QCOMPARE(line.toVariantList(), QVariant(QStringList{m_toolsDir + "/pkexec", aptGet} + aptArguments).toList());
        log.remove();
    } else {
        QVERIFY(!log.exists());
    }
}

void TestUpdateHandoff::nothingStarted_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("digestMatches");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<QString>("missing"); // a program taken away before the run
    QTest::addColumn<QByteArray>("hostSays");
    QTest::addColumn<int>("requests"); // 1: the description only
    const QByteArray failed("error:Faield to update.");
    QTest::newRow("MD5 mismatch") << "setup.deb" << false << false << "" << failed << 2;
    QTest::newRow("upper-case suffix") << "setup.DEB" << true << false << "" << QByteArray("end") << 2;
    QTest::newRow("another last suffix") << "setup.deb.txt" << true << false << "" << QByteArray("end") << 2;
    QTest::newRow("the Windows package") << "setup.msi" << true << false << "" << QByteArray("end") << 2;
    QTest::newRow("name with folder") << "sub/setup.deb" << true << false << "" << QByteArray("end") << 2;
    // A name that leaves the description's folder is never asked for.
    QTest::newRow("name with parent") << "../setup.deb" << true << false << "" << failed << 1;
    QTest::newRow("name with parent further in") << "sub/../../setup.deb" << true << false << "" << failed << 1;
    QTest::newRow("name with parent, backslashes") << "..\\setup.deb" << true << false << "" << failed << 1;
    QTest::newRow("stalled download") << "setup.deb" << true << true << ""
                                      << QByteArray("error:Failed to obtain update files.") << 2;
    // "huge": a package of 2.1 GiB is announced, a few bytes come, then silence.
    QTest::newRow("package over the bound") << "huge.deb" << true << true << ""
                                            << QByteArray("The server sent more than 2147483648 bytes.") << 2;
    // A verified package with nothing to hand it to stays where it was saved,
    // and the user is told so.
    const QByteArray notInstalled("box:The update was not installed.");
    QTest::newRow("no pkexec") << "setup.deb" << true << false << "tools/pkexec" << notInstalled << 2;
    QTest::newRow("no apt-get") << "setup.deb" << true << false << "tools/apt-get" << notInstalled << 2;
    QTest::newRow("no Tarnex") << "setup.deb" << true << false << "bin/Tarnex" << notInstalled << 2;
}

void TestUpdateHandoff::nothingStarted()
{
    QFETCH(QString, name);
    QFETCH(bool, digestMatches);
    QFETCH(bool, stall);
    QFETCH(QString, missing);
    QFETCH(QByteArray, hostSays);
    QFETCH(int, requests);
    if (!missing.isEmpty() && !machineFoldersShowOwners())
        QSKIP(OWNERS_HIDDEN);

    const QByteArray package = "installer package";
    const QByteArray hash = digestMatches ? md5Hex(package) : md5Hex("something else");
    // The description, and for any other path the package: whatever path the
    // name makes, the package is what the server gives.
    m_server->fallback([&](QTcpSocket *socket, const PeerRequest &request) {
        if (request.target == DESCRIPTION_TARGET)
            writeResponse(socket, 200, "OK", descriptionXml({{name, "01.04.001", hash}}));
        else if (stall && name == QLatin1String("huge.deb"))
            writeHead(socket, 200, "OK", qint64(2150) * 1024 * 1024), socket->write("DEB");
        else if (stall)
            writeHead(socket, 200, "OK", package.size()); // and never the body
        else
            writeResponse(socket, 200, "OK", package);
    });
    if (!missing.isEmpty())
        QVERIFY(QFile::remove(m_folder->filePath(missing)));

    const int code = runHost({"--auto", "--answer", "yes", "--inactivity", "500"});
    QVERIFY2(code == 3, m_hostOutput.constData()); // the program runs on
    QVERIFY2(m_hostOutput.contains(hostSays), m_hostOutput.constData());
    QCOMPARE(m_server->requests().size(), requests);

    // A start would have been made before the check ended.
    QTest::qWait(300);
    QVERIFY(records().isEmpty());
    const QString folder = ClIMDownload::updateFolder(ClIMDownload::GravikTool);
    const QStringList kept = missing.isEmpty() ? QStringList{"network.xml"} : QStringList{"network.xml", name};
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot), kept);
    QVERIFY(!QFileInfo::exists(folder + "../setup.deb"));
}

void TestUpdateHandoff::swapByAnotherUser()
{
    if (geteuid() != 0 || qEnvironmentVariableIsSet("MORVU_TEST_MAPPED_ROOT"))
        QSKIP("needs root to act as another user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("no setpriv");
    // A data folder that an earlier build left open to all (mask 000), in a
    // folder that everyone may pass through.
    const QString data = m_folder->filePath("data");
    QVERIFY(QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                        | QFile::ReadOther | QFile::ExeOther));
    QVERIFY(QDir().mkpath(data + "/TRALVEX/MorvuGravikTool"));
    const auto openToAll = QFileDevice::Permissions(0x7777);
    QVERIFY(QFile::setPermissions(data, openToAll));
    QVERIFY(QFile::setPermissions(data + "/TRALVEX", openToAll));
    const QString bin = QFileInfo(m_hostPath).path();
    QVERIFY(QFile::remove(bin + "/Tarnex") && writeExecutable(bin + "/Tarnex", SWAPPER));
    QVERIFY(QFile::remove(m_toolsDir + "/apt-get") && writeExecutable(m_toolsDir + "/apt-get", READER));

    const QByteArray package = "the verified package";
    m_server->route(DESCRIPTION_TARGET, [&](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", descriptionXml({{"setup.deb", "01.04.001", md5Hex(package)}}));
    });
    m_server->route("/viduzuzorarovaze/setup.deb", [&](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", package);
    });
    QProcessEnvironment extra;
    extra.insert("XDG_DATA_HOME", data);
    extra.insert("MORVU_SWAP_DATA", data);
    const int code = runHost({"--auto", "--answer", "yes", "--as-root"}, QString(), extra);
    QVERIFY2(code == 0, m_hostOutput.constData());

    // The installer reads what was verified: the other user could not move
    // the folder away.
    QTRY_VERIFY_WITH_TIMEOUT(!records().isEmpty() && records().last().first() == "apt-get", test_time::waitMs(10000));
    QCOMPARE(records().last(), (QStringList{"apt-get", QString::fromLatin1(package)}));
    QVERIFY(QFileInfo::exists(m_recordDir + "/swap.refused"));
}

void TestUpdateHandoff::swapByFolderOwner_data()
{
    QTest::addColumn<int>("mode");         // of the folder holding the data folder, owned by nobody
    QTest::addColumn<bool>("runtimeThere"); // the runtime folder lies in that folder too
    QTest::newRow("owner's folder, 0755: runtime folder") << 0755 << false;
    QTest::newRow("owner's sticky folder, 1777: runtime folder") << 01777 << false;
    QTest::newRow("runtime folder below it too: refused") << 0755 << true;
}

void TestUpdateHandoff::swapByFolderOwner()
{
    QFETCH(int, mode);
    QFETCH(bool, runtimeThere);
    if (geteuid() != 0 || qEnvironmentVariableIsSet("MORVU_TEST_MAPPED_ROOT"))
        QSKIP("needs root to act as another user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("no setpriv");
    // The data folder is the user's and closed, but the folder holding it is
    // another user's: its owner may rename what it holds, whatever the modes.
    QVERIFY(QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                        | QFile::ReadOther | QFile::ExeOther));
    const QString shared = m_folder->filePath("shared");
    const QString data = shared + "/data";
    QVERIFY(QDir().mkpath(data + "/TRALVEX/MorvuGravikTool"));
    QCOMPARE(::chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), mode_t(mode)), 0);
    const QString bin = QFileInfo(m_hostPath).path();
    QVERIFY(QFile::remove(bin + "/Tarnex") && writeExecutable(bin + "/Tarnex", OWNER_SWAPPER));
    QVERIFY(QFile::remove(m_toolsDir + "/apt-get") && writeExecutable(m_toolsDir + "/apt-get", READER));

    const QByteArray package = "the verified package";
    m_server->route(DESCRIPTION_TARGET, [&](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", descriptionXml({{"setup.deb", "01.04.001", md5Hex(package)}}));
    });
    m_server->route("/viduzuzorarovaze/setup.deb", [&](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", package);
    });
    QProcessEnvironment extra;
    extra.insert("XDG_DATA_HOME", data);
    extra.insert("MORVU_SWAP_DATA", data);
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtimeThere) {
        runtime = shared + "/run";
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        extra.insert("XDG_RUNTIME_DIR", runtime);
    }
    const int code = runHost({"--auto", "--answer", "yes", "--as-root"}, QString(), extra);
    const QString spare = runtime + "/TRALVEX/MorvuGravikTool";

    if (runtimeThere) {
        // No folder is safe: the user is told, and no installer runs.
        QVERIFY2(code == 3, m_hostOutput.constData());
        QVERIFY2(m_hostOutput.contains("box:The update was not installed.\\nAnother user could replace the package"),
                 m_hostOutput.constData());
        QTest::qWait(300);
        QVERIFY(records().isEmpty());
        QVERIFY(!QFileInfo::exists(spare + "/setup.deb"));
        return;
    }
    QVERIFY2(code == 0, m_hostOutput.constData());
    // The installer reads what was verified, from the user's runtime folder.
    QTRY_VERIFY_WITH_TIMEOUT(!records().isEmpty() && records().last().first() == "apt-get", test_time::waitMs(10000));
    QCOMPARE(records().last(), (QStringList{"apt-get", QString::fromLatin1(package)}));
    QVERIFY(QFileInfo::exists(m_recordDir + "/swap.done"));
    QDir(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/TRALVEX").removeRecursively();
}

void TestUpdateHandoff::leftoverDownloadRemovedAtNextStart()
{
    if (!machineFoldersShowOwners())
        QSKIP(OWNERS_HIDDEN);
    const QByteArray package = "the package";
    bool stall = true;
    m_server->route(DESCRIPTION_TARGET, [&](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", descriptionXml({{"morvu_1.4.1_amd64.deb", "01.04.001", md5Hex(package)}}));
    });
    m_server->route("/viduzuzorarovaze/morvu_1.4.1_amd64.deb", [&](QTcpSocket *socket, const PeerRequest &) {
        if (stall) {
            writeHead(socket, 200, "OK", 1024 * 1024);
            socket->write(QByteArray(4096, 'p'));
        } else {
            writeResponse(socket, 200, "OK", package);
        }
    });
    const QString folder = ClIMDownload::updateFolder(ClIMDownload::GravikTool);
    const auto parts = [&folder]() {
        return QDir(folder).entryList({"download-*.part"}, QDir::Files | QDir::Hidden | QDir::System);
    };
    // Ended as Tarnex ends a program, in the middle of the download.
    const int killed = runHost({"--auto", "--answer", "yes"}, QString(), {}, [&parts](const QProcess &host) {
        if (!parts().isEmpty())
            ::kill(pid_t(host.processId()), SIGKILL);
    });
    QCOMPARE(killed, -102);
    QCOMPARE(parts().size(), 1);

    stall = false;
    const int code = runHost({"--auto", "--answer", "yes"});
    QVERIFY2(code == 0, m_hostOutput.constData());
    QCOMPARE(parts(), QStringList());
}

void TestUpdateHandoff::servePackage(const QByteArray &package)
{
    m_server->route(DESCRIPTION_TARGET, [package](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK",
                      descriptionXml({{"morvu_1.4.1_amd64.deb", "01.04.001", md5Hex(package)}}));
    });
    m_server->route("/viduzuzorarovaze/morvu_1.4.1_amd64.deb", [package](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", package);
    });
}

QString TestUpdateHandoff::packagePath(ClIMDownload::Deliverable deliverable) const
{
    return ClIMDownload::updateFolder(deliverable) + "morvu_1.4.1_amd64.deb";
}

void TestUpdateHandoff::waitsForInstaller()
{
    if (!machineFoldersShowOwners())
        QSKIP(OWNERS_HIDDEN);
    const QByteArray package = "the package";
    servePackage(package);
    QProcessEnvironment extra;
    extra.insert("MORVU_INSTALLER_SLEEP", "2");
    // While the installer runs, the program has not asked Tarnex to end it.
    bool sawInstaller = false;
    bool endedEarly = false;
    const auto watch = [&](const QProcess &) {
        if (!QFileInfo::exists(m_recordDir + "/installer.running"))
            return;
        sawInstaller = true;
        endedEarly = endedEarly || records().contains(QStringList{"Tarnex", "MorvuUSBViewer"});
    };
    const int code = runHost({"--deliverable", QString::number(ClIMDownload::UsbViewer), "--auto", "--answer",
                              "yes"},
                             "linux", extra, watch);
    QVERIFY2(code == 0, m_hostOutput.constData());
    // The program ended after the installer.
    QVERIFY(sawInstaller);
    QVERIFY(!QFileInfo::exists(m_recordDir + "/installer.running"));
    QVERIFY(!endedEarly);
    // The dialog said what was going on.
    QVERIFY2(m_hostOutput.contains("\ndialog:Installing the update\n"), m_hostOutput.constData());
    QVERIFY2(!m_hostOutput.contains("box:The update was not installed."), m_hostOutput.constData());

    const QString path = packagePath(ClIMDownload::UsbViewer);
    QTRY_COMPARE_WITH_TIMEOUT(records().size(), 4, test_time::waitMs(10000));
    QCOMPARE(records(), (QList<QStringList>{{"Tarnex", "MorvuGravikTool"},
                                            {"Tarnex", "MorvuWiFiViewer"},
                                            {"pkexec", m_toolsDir + "/apt-get", "install", "--yes", "--no-remove", path},
                                            {"Tarnex", "MorvuUSBViewer"}}));
    QVERIFY(!QFileInfo::exists(path));
}

void TestUpdateHandoff::installerFails_data()
{
    QTest::addColumn<QString>("end");  // MORVU_INSTALLER_END
    QTest::addColumn<bool>("starts");
    QTest::addColumn<bool>("asRoot");
    QTest::addColumn<bool>("plainPath"); // else a data folder with a space and a quote
    QTest::newRow("apt-get fails") << "100" << true << true << true;
    QTest::newRow("refused (pkexec 126)") << "126" << true << false << true;
    QTest::newRow("no authentication (pkexec 127)") << "127" << true << false << true;
    QTest::newRow("exit 1, path to quote") << "1" << true << false << false;
    QTest::newRow("killed") << "crash" << true << false << true;
    QTest::newRow("cannot start") << "0" << false << false << true;
}

void TestUpdateHandoff::installerFails()
{
    if (!machineFoldersShowOwners())
        QSKIP(OWNERS_HIDDEN);
    QFETCH(QString, end);
    QFETCH(bool, starts);
    QFETCH(bool, asRoot);
    QFETCH(bool, plainPath);

    const QByteArray package = "the package";
    servePackage(package);
    QProcessEnvironment extra;
    extra.insert("MORVU_INSTALLER_END", end);
    if (!plainPath)
        extra.insert("XDG_DATA_HOME", m_folder->filePath("it's data"));
    if (!starts) {
        // An interpreter that is not there: the start itself fails.
        for (const char *tool : {"/pkexec", "/apt-get"}) {
            QVERIFY(QFile::remove(m_toolsDir + tool));
            QVERIFY(writeExecutable(m_toolsDir + tool, "#!/nonexistent/sh\n"));
        }
    }
    QStringList options{"--deliverable", QString::number(ClIMDownload::UsbViewer), "--auto", "--answer", "yes"};
    if (asRoot)
        options << "--as-root";
    const int code = runHost(options, "linux", extra);
    QVERIFY2(code == 3, m_hostOutput.constData()); // the program runs on

    // The box names the package and the command that installs it.
    const QString path = plainPath ? packagePath(ClIMDownload::UsbViewer)
                                   : m_folder->filePath("it's data") + "/TRALVEX/MorvuGravikTool/morvu_1.4.1_amd64.deb";
    const QString command = plainPath ? "apt-get install " + path
                                      : "apt-get install '" + QString(path).replace("'", "'\\''") + "'";
    const QString box = "box:The update was not installed.\\nThe package is kept here:\\n" + path
                        + "\\nTo install it by hand, run this command as root:\\n" + command + "\n";
    QVERIFY2(m_hostOutput.contains(box.toUtf8()), m_hostOutput.constData());

    // The others were ended, the installer ran, the program was not ended.
    QList<QStringList> expected{{"Tarnex", "MorvuGravikTool"}, {"Tarnex", "MorvuWiFiViewer"}};
    const QStringList aptArguments{"install", "--yes", "--no-remove", path};
    if (starts)
        expected << (asRoot ? QStringList{"apt-get"} + aptArguments
                            : QStringList{"pkexec", m_toolsDir + "/apt-get"} + aptArguments);
    QTRY_COMPARE_WITH_TIMEOUT(records().size(), expected.size(), test_time::waitMs(10000));
    QTest::qWait(300); // a start would have been made before the box
    QCOMPARE(records(), expected);
    // The package stays for the user to install.
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), package);
}

void TestUpdateHandoff::installedPackagesRemovedAtStart_data()
{
    QTest::addColumn<QString>("productVersion"); // empty: setting.ini names none
    QTest::addColumn<QStringList>("removed");
    QTest::newRow("installed 01.04.001") << "01.04.001"
                                         << QStringList{"morvu_01.04.000_arm64.deb", "morvu_1.3.9_amd64.deb",
                                                        "morvu_1.4.1-2_amd64.deb", "morvu_1.4.1_amd64.deb"};
    QTest::newRow("no installed version") << "" << QStringList{};
}

void TestUpdateHandoff::installedPackagesRemovedAtStart()
{
    QFETCH(QString, productVersion);
    QFETCH(QStringList, removed);

    QSettings product(QFileInfo(m_hostPath).path() + "/setting.ini", QSettings::IniFormat);
    if (productVersion.isEmpty())
        product.remove("PRODUCT_VER");
    else
        product.setValue("PRODUCT_VER", productVersion);
    product.sync();

    // Packages the installed release has caught up with; newer ones, other
    // files and what only looks like a package.
    const QString folder = ClIMDownload::updateFolder(ClIMDownload::GravikTool);
    QVERIFY(QDir().mkpath(folder));
    const QStringList files{"morvu_01.04.000_arm64.deb", "morvu_1.3.9_amd64.deb", "morvu_1.4.1-2_amd64.deb",
                            "morvu_1.4.1_amd64.deb", "morvu_1.4.2_amd64.deb", "morvu_1.10.0_amd64.deb",
                            "setup.deb", "morvu_1.4.0_amd64.deb.txt", "other_1.4.0_amd64.deb",
                            "morvu_1.4_amd64.deb"};
    for (const QString &name : files) {
        QFile file(folder + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("package");
    }
    QVERIFY(QDir().mkpath(folder + "morvu_1.2.0_amd64.deb"));
    const QString outside = m_folder->filePath("outside.deb");
    QFile target(outside);
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.close();
    QVERIFY(QFile::link(outside, folder + "morvu_1.2.1_amd64.deb"));

    // A check that finds nothing newer.
    m_server->route(DESCRIPTION_TARGET, [](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", descriptionXml({{"morvu_1.4.0_amd64.deb", "01.04.000", md5Hex("x")}}));
    });
    const int code = runHost({"--auto", "--answer", "yes"}, "linux");
    QVERIFY2(code == 3, m_hostOutput.constData());

    QStringList expected = files + QStringList{"morvu_1.2.0_amd64.deb", "morvu_1.2.1_amd64.deb", "network.xml"};
    for (const QString &name : removed)
        expected.removeOne(name);
    expected.sort();
    QStringList present = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    present.sort();
    QCOMPARE(present, expected);
    QVERIFY(QFileInfo::exists(outside));
}

QTEST_GUILESS_MAIN(TestUpdateHandoff)
#include "test_update_handoff.moc"
