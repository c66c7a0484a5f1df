// The update engine and the in-app updater in this process, against a local
// HTTP update server: version rules, the settings file, and the checks that end
// without a hand-off.
#include "common/cl_im_download.h"
#include "common/cl_parse_xml_network.h"
#include "common/cl_parse_xml_update.h"
#include "tests/peers/box_closer.h"
#include "tests/update_engine/update_fixtures.h"
#include "tests/update_http/local_peers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Exposes the engine's protected rules.
class ProbeDownload : public ClIMDownload {
public:
    using ClIMDownload::ClIMDownload;
    using ClIMDownload::isNewerVersion;

    QStringList takenNames(const QString &productVersion, const QByteArray &description)
    {
        strProductVersion = productVersion;
        pclNewXml->parse(description);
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

const char DESCRIPTION_TARGET[] = "/viduzuzorarovaze/update_tool.xml";

QStringList checkArguments(bool automatic)
{
    QStringList arguments;
    if (automatic)
        arguments << QStringLiteral("-a");
    arguments << QStringLiteral("-u") << QLatin1String(UPDATE_DESCRIPTION_PATH);
    return arguments;
}

} // namespace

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

    QWidget *m_owner = nullptr;
    LocalHttpServer *m_server = nullptr;
};

void TestUpdateEngine::init()
{
    qunsetenv("http_proxy");
    qunsetenv("https_proxy");
    QDir(ClIMDownload::updateFolder(ClIMDownload::GravikTool)).removeRecursively();
    m_owner = new QWidget();
    m_server = new LocalHttpServer(m_owner);
    QVERIFY(m_server->start());
}

void TestUpdateEngine::cleanup()
{
    delete m_owner;
    m_owner = nullptr;
    m_server = nullptr;
}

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
    QTest::newRow("more parts") << "1.0" << "1" << true;
    QTest::newRow("fewer parts") << "1" << "1.0" << false;
    QTest::newRow("minor beats patch") << "01.05" << "01.04.999" << true;
    QTest::newRow("non-number is 0") << "x.2" << "0.1" << true;
    QTest::newRow("numeric not text") << "1.10" << "1.9" << true;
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

void TestUpdateEngine::installedVersion_data()
{
    QTest::addColumn<QString>("productVersion");
    QTest::addColumn<QString>("installed");
    QTest::newRow("plain") << "01.04.000" << "01.04.000";
    QTest::newRow("suffix") << "01.04.000-beta" << "01.04.000";
    QTest::newRow("short parts") << "1.4.0" << "";
    QTest::newRow("empty") << "" << "";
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
    QTest::newRow("none newer") << "01.04.001" << QStringList{};
    QTest::newRow("no pattern: all") << "1.4.0" << QStringList{"a.msi", "b.msi", "c.msi"};
    QTest::newRow("text around") << "01.04.000-beta" << QStringList{"a.msi"};
}

void TestUpdateEngine::entriesTaken()
{
    QFETCH(QString, productVersion);
    QFETCH(QStringList, taken);
    const QByteArray xml = descriptionXml({{"a.msi", "01.04.001", "0a"},
                                           {"b.msi", "01.04.000", "0b"},
                                           {"c.msi", "01.03.999", "0c"}});
    ProbeDownload probe(m_owner);
    QCOMPARE(probe.takenNames(productVersion, xml), taken);
}

void TestUpdateEngine::bareFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bare");
    QTest::newRow("plain") << "setup.msi" << true;
    QTest::newRow("folder") << "sub/setup.msi" << false;
    QTest::newRow("backslash folder") << "sub\\setup.msi" << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("parent prefix") << "../setup.msi" << false;
    QTest::newRow("hidden") << ".setup.msi" << false;
    QTest::newRow("drive") << "C:setup.msi" << false;
    QTest::newRow("control") << QStringLiteral("set\nup.msi") << false;
    QTest::newRow("absolute") << "/tmp/setup.msi" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUpdateEngine::bareFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, bare);
    QCOMPARE(ClIMDownload::isBareFileName(name), bare);
}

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
    QTest::newRow("no host") << "viduzuzorarovaze/update_tool.xml" << false;
}

void TestUpdateEngine::allowedUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(isAllowedUpdateUrl(QUrl(url)), allowed);
}

void TestUpdateEngine::networkXmlCreatedWithDefaults()
{
    ClIMDownload updater(m_owner);
    QVERIFY(updater.networkXmlPath().endsWith(QLatin1String("/TRALVEX/MorvuGravikTool/network.xml")));
    ClParseXmlNetwork stored;
    QVERIFY(stored.readFile(updater.networkXmlPath()));
    QCOMPARE(stored.sourceUrl().toString(), QString::fromLatin1(DEFAULT_SOURCE_URL));
    QVERIFY(stored.sourceUrl().scheme() == QLatin1String("https"));
    QCOMPARE(stored.bUseProxy, false);
    QCOMPARE(stored.bAutoUpdate, false);
}

void TestUpdateEngine::networkXmlSourceRestoredProxyKept()
{
    const QString path = ClIMDownload::updateFolder(ClIMDownload::GravikTool) + "network.xml";
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    ClCreateXmlNetwork document;
    QVERIFY(document.writeSettings(true, "10.1.2.3", "8080", "Socks5", true, "alice", "secret",
                                   "https://elsewhere.example/", true));
    QVERIFY(document.save(path));

    ClIMDownload updater(m_owner);
    ClParseXmlNetwork stored;
    QVERIFY(stored.readFile(path));
    QCOMPARE(stored.sourceUrl().toString(), QString::fromLatin1(DEFAULT_SOURCE_URL));
    QCOMPARE(stored.bUseProxy, true);
    QCOMPARE(stored.strProxyIp, QStringLiteral("10.1.2.3"));
    QCOMPARE(stored.usProxyPort, quint16(8080));
    QCOMPARE(stored.lProxyType, int(QNetworkProxy::Socks5Proxy));
    QCOMPARE(stored.bUseAuthorization, true);
    QCOMPARE(stored.strUser, QStringLiteral("alice"));
    QCOMPARE(stored.bAutoUpdate, true);
}

void TestUpdateEngine::manualCheckNothingNewer()
{
    serveDescription(descriptionXml({{"setup.msi", "01.04.000", md5Hex("x")}}));
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy errors(&updater, &ClDownload::sigError);
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);
    BoxCloser answerer(QMessageBox::Ok);

    QVERIFY(updater.requestUpdate(checkArguments(false)));
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen.size(), 1, 10000);
    QCOMPARE(answerer.seen.first().text, QStringLiteral("The tool has the latest version."));
    QCOMPARE(errors.size(), 0);
    QCOMPARE(ends.size(), 1);
    QVERIFY(!updater.isRunning());
    QCOMPARE(m_server->requests().size(), 1);
}

void TestUpdateEngine::automaticCheckNothingNewer()
{
    serveDescription(descriptionXml({{"setup.msi", "01.03.000", md5Hex("x")}}));
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);
    BoxCloser answerer(QMessageBox::Ok);

    QVERIFY(updater.requestUpdate(checkArguments(true)));
    QVERIFY(ends.wait(10000));
    QTest::qWait(100); // a box would open at once, in the same slot
    QVERIFY(answerer.seen.isEmpty());
    QVERIFY(!updater.isRunning());
}

void TestUpdateEngine::automaticCheckAnsweredNo()
{
    serveDescription(descriptionXml({{"setup.msi", "01.04.001", md5Hex("x")}}));
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);
    QSignalSpy errors(&updater, &ClDownload::sigError);
    BoxCloser answerer(QMessageBox::No);

    QVERIFY(updater.requestUpdate(checkArguments(true)));
    QVERIFY(ends.wait(10000));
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
    serveDescription(descriptionXml({{"setup.msi", "01.04.001", md5Hex(package).toUpper()}}));
    m_server->route("/viduzuzorarovaze/setup.msi", [package](QTcpSocket *socket, const PeerRequest &) {
        writeResponse(socket, 200, "OK", package);
    });
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QSignalSpy errors(&updater, &ClDownload::sigError);

    QVERIFY(updater.requestUpdate(checkArguments(false)));
    QVERIFY(errors.wait(10000));
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Faield to update."));
    updater.closeUpdate();
    QVERIFY(!updater.isRunning());
    QVERIFY(!QFileInfo::exists(ClIMDownload::updateFolder(ClIMDownload::GravikTool) + "setup.msi"));
}

void TestUpdateEngine::secondRequestRefused()
{
    // The description never comes: the first check stays active.
    m_server->route(DESCRIPTION_TARGET, [](QTcpSocket *, const PeerRequest &) {});
    ClIMDownload updater(m_owner);
    pointAt(updater, m_server->baseUrl() + "/");
    QVERIFY(updater.requestUpdate(checkArguments(true)));
    QVERIFY(!updater.requestUpdate(checkArguments(false)));
    QVERIFY(updater.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, 10000);
    updater.closeUpdate();
    QVERIFY(!updater.isRunning());
}

void TestUpdateEngine::unresolvableServerEndsQuietly()
{
    ClIMDownload updater(m_owner);
    pointAt(updater, QStringLiteral("https://morvu-update-test.invalid/"));
    QSignalSpy errors(&updater, &ClDownload::sigError);
    QSignalSpy ends(&updater, &ClIMDownload::sigEndUpdate);

    QVERIFY(updater.requestUpdate(checkArguments(true)));
    QVERIFY(ends.wait(30000));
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

    QVERIFY(!updater.requestUpdate(checkArguments(true)));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("Failed to read update files.\n If this error continues to occur, consult your dealer."));
    QVERIFY(!updater.isRunning());
}

QTEST_MAIN(TestUpdateEngine)
#include "test_update_engine.moc"
