// The in-app updater against an update server that misbehaves: it stalls, it
// serves a package whose digest is wrong, a name with a folder in it, a
// redirect, or a description deeper or larger than the updater takes, also
// when its encoding spells the markup with other bytes. In
// every case nothing is installed (no package is saved for the installer)
// and the program runs on (a next check starts).
#include "common/cl_im_download.h"
#include "platform/system/installer_seam.h"
#include "tests/fault/fault_tally.h"
#include "tests/peers/box_closer.h"
#include "tests/update_engine/update_fixtures.h"
#include "tests/update_http/local_peers.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include "tests/peers/test_time.h"

namespace {

const char DESCRIPTION_TARGET[] = "/viduzuzorarovaze/update_tool.xml";
const char PACKAGE_TARGET[] = "/viduzuzorarovaze/setup.deb";
// Where a redirect points: what the updater must never fetch.
const char ELSEWHERE_TARGET[] = "/elsewhere/update_tool.xml";
const char ELSEWHERE_PACKAGE_TARGET[] = "/elsewhere/setup.deb";

const QByteArray PACKAGE = "the installer package bytes";

enum class Fault { DescriptionStalls, PackageStalls, WrongDigest, NameWithFolder, DescriptionRedirect, PackageRedirect };

QStringList manualCheck()
{
    return {QStringLiteral("-u"), QLatin1String(UPDATE_DESCRIPTION_PATH)};
}

// Every file below the folder, relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return files;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestFaultUpdate : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void serverFaults_data();
    void serverFaults();
    void descriptionLargerThanBound();
    void descriptionDeeperThanBound();
    void descriptionOverBoundInUtf7();

private:
    // Runs a manual check to its end (an error or the end of the check) and
    // checks that nothing was installed and that a next check starts.
    // knownFault: why nothing installed does not hold yet, if it does not.
    void runCheckAndSurvive(int timeoutMs = 20000, const char *knownFault = nullptr);

    FaultTally m_tally;
    QWidget *m_owner = nullptr;
    LocalHttpServer *m_server = nullptr;
    QString m_dataRoot;
};

void TestFaultUpdate::init()
{
    // A verified package is never handed to the system's installer from here.
    platform::setPackageInstallerTools({QString(), QString(), false});
    m_tally.begin();
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    // The updater folder and whatever is beside it: where a package could land.
    m_dataRoot = QFileInfo(ClIMDownload::updateFolder(ClIMDownload::GravikTool) + QStringLiteral("..")).absoluteFilePath();
    QDir(ClIMDownload::updateFolder(ClIMDownload::GravikTool)).removeRecursively();
    m_owner = new QWidget();
    m_server = new LocalHttpServer(m_owner);
    QVERIFY(m_server->start());
}

void TestFaultUpdate::cleanup()
{
    delete m_owner;
    m_owner = nullptr;
    m_server = nullptr;
    m_tally.end();
}

void TestFaultUpdate::cleanupTestCase()
{
    m_tally.report();
}

void TestFaultUpdate::runCheckAndSurvive(int timeoutMs, const char *knownFault)
{
    const QStringList before = filesBelow(m_dataRoot);
    ClIMDownload updater(m_owner, ClIMDownload::GravikTool, 1000);
    QVERIFY(writeNetworkXml(updater.networkXmlPath(), m_server->baseUrl() + "/"));
    updater.strProductVersion = QStringLiteral("01.04.000");
    QSignalSpy errors(&updater, &ClDownload::sigError);
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);
    BoxCloser closer(QMessageBox::Ok);

    QVERIFY(updater.requestUpdate(manualCheck()));
    QVERIFY(faultWait([&] { return errors.count() + ends.count() > 0; }, test_time::waitMs(timeoutMs)));
    updater.closeUpdate();
    QVERIFY(!updater.isRunning());

    // Nothing saved for the installer, in the updater folder or beside it.
    QStringList added = filesBelow(m_dataRoot);
    for (const QString &file : before)
        added.removeAll(file);
    added.removeAll(QDir(m_dataRoot).relativeFilePath(updater.networkXmlPath()));
    if (knownFault)
        FAULT_KNOWN(m_tally, knownFault);
    QCOMPARE(added, QStringList());

    // The program runs on: a next check starts (and is ended at once).
    QVERIFY(updater.requestUpdate(manualCheck()));
    updater.closeUpdate();
    QVERIFY(!updater.isRunning());
}

void TestFaultUpdate::serverFaults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("description stalls") << Fault::DescriptionStalls;
    QTest::newRow("package stalls") << Fault::PackageStalls;
    QTest::newRow("wrong digest") << Fault::WrongDigest;
    QTest::newRow("name with a folder") << Fault::NameWithFolder;
    QTest::newRow("description redirected") << Fault::DescriptionRedirect;
    QTest::newRow("package redirected") << Fault::PackageRedirect;
}

void TestFaultUpdate::serverFaults()
{
    QFETCH(Fault, fault);
    const QByteArray digest = md5Hex(PACKAGE);
    QByteArray description = descriptionXml({{"setup.deb", "01.04.001", digest}});
    auto serve = [](const QByteArray &body) {
        return [body](QTcpSocket *socket, const PeerRequest &) { writeResponse(socket, 200, "OK", body); };
    };
    auto redirectTo = [this](const QByteArray &target) {
        const QByteArray location = m_server->baseUrl().toUtf8() + target;
        return [location](QTcpSocket *socket, const PeerRequest &) {
            writeResponse(socket, 302, "Found", "moved", {{"Location", location}});
        };
    };
    // Accepts, sends part of the body and then nothing more.
    auto stallAfter = [](const QByteArray &part, qint64 total) {
        return [part, total](QTcpSocket *socket, const PeerRequest &) {
            writeHead(socket, 200, "OK", total);
            socket->write(part);
        };
    };

    switch (fault) {
    case Fault::DescriptionStalls:
        m_server->route(DESCRIPTION_TARGET, [](QTcpSocket *, const PeerRequest &) {});
        break;
    case Fault::PackageStalls:
        m_server->route(PACKAGE_TARGET, stallAfter(PACKAGE.left(5), PACKAGE.size()));
        break;
    case Fault::WrongDigest:
        description = descriptionXml({{"setup.deb", "01.04.001", md5Hex("other bytes")}});
        break;
    case Fault::NameWithFolder:
        description = descriptionXml({{"../setup.deb", "01.04.001", digest}, {"sub/setup.deb", "01.04.001", digest}});
        m_server->route("/viduzuzorarovaze/../setup.deb", serve(PACKAGE));
        m_server->route("/setup.deb", serve(PACKAGE));
        m_server->route("/viduzuzorarovaze/sub/setup.deb", serve(PACKAGE));
        break;
    case Fault::DescriptionRedirect:
        m_server->route(DESCRIPTION_TARGET, redirectTo(ELSEWHERE_TARGET));
        m_server->route(ELSEWHERE_TARGET, serve(description));
        m_server->route("/elsewhere/setup.deb", serve(PACKAGE));
        break;
    case Fault::PackageRedirect:
        m_server->route(PACKAGE_TARGET, redirectTo(ELSEWHERE_PACKAGE_TARGET));
        m_server->route(ELSEWHERE_PACKAGE_TARGET, serve(PACKAGE));
        break;
    }
    if (fault != Fault::DescriptionStalls && fault != Fault::DescriptionRedirect)
        m_server->route(DESCRIPTION_TARGET, serve(description));
    if (fault == Fault::WrongDigest || fault == Fault::DescriptionRedirect)
        m_server->route(PACKAGE_TARGET, serve(PACKAGE));

    runCheckAndSurvive();
    // A redirect is never followed.
    for (const PeerRequest &request : m_server->requests())
        QVERIFY2(!request.target.startsWith("/elsewhere/"), request.target.constData());
}

void TestFaultUpdate::descriptionLargerThanBound()
{
    // A description naming a good package, padded far beyond any description
    // the server has reason to send: the updater stops reading it.
    QByteArray description = descriptionXml({{"setup.deb", "01.04.001", md5Hex(PACKAGE)}});
    description.insert(description.indexOf("<tool>"), QByteArray(8 * 1024 * 1024, ' '));
    m_server->route(DESCRIPTION_TARGET, [description](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", description);
    });
    m_server->route(PACKAGE_TARGET, [](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", PACKAGE);
    });
    runCheckAndSurvive(40000);
}

void TestFaultUpdate::descriptionDeeperThanBound()
{
    QByteArray description = descriptionXml({{"setup.deb", "01.04.001", md5Hex(PACKAGE)}});
    const int depth = 100000;
    description.insert(description.indexOf("</update>"), QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth));
    m_server->route(DESCRIPTION_TARGET, [description](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", description);
    });
    m_server->route(PACKAGE_TARGET, [](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", PACKAGE);
    });
    runCheckAndSurvive(40000);
}

void TestFaultUpdate::descriptionOverBoundInUtf7()
{
    // A description naming a good package, in UTF-7 with "<", ">" and "="
    // in its base64 form, its folder element carrying 74,000 attributes: a
    // few bytes "<" and "=", far more elements' attributes than the updater
    // reads. It is refused as a whole; the package is never fetched.
    QByteArray description = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-update+AD4-+ADw-tool ";
    for (int i = 0; i < 74000; ++i)
        description += "a" + QByteArray::number(i, 36) + "+AD0-'' ";
    description += "+AD4-+ADw-file version+AD0-'01.04.001' hash+AD0-'" + md5Hex(PACKAGE)
                   + "'+AD4-setup.deb+ADw-/file+AD4-+ADw-/tool+AD4-+ADw-/update+AD4-";
    QVERIFY(description.size() <= ClDownload::MAX_DESCRIPTION_BYTES);
    m_server->route(DESCRIPTION_TARGET, [description](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", description);
    });
    m_server->route(PACKAGE_TARGET, [](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", PACKAGE);
    });
    runCheckAndSurvive(40000);
    for (const PeerRequest &request : m_server->requests())
        QVERIFY2(request.target != PACKAGE_TARGET, "the package was fetched");
}

QTEST_MAIN(TestFaultUpdate)
#include "test_fault_update.moc"
