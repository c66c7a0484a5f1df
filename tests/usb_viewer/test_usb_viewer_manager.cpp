// The viewer's camera transport against a simulated camera: one request and
// its reply over a handle of its own, released after every exchange on every
// path; the refused, unanswered and unaddressed requests; the device list by
// USB ids; the device-change signal; a camera that stalls in the middle of an
// exchange.
#include "tests/usb_viewer/viewer_cameras.h"
#include "usb_viewer/cl_uvc_manager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include "tests/peers/test_time.h"

namespace {

int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

QByteArray request(const QByteArray &method, int id = 1)
{
    return "{\"id\":" + QByteArray::number(id) + ",\"jsonrpc\":\"2.0\",\"method\":\"" + method + "\",\"params\":[]}";
}

} // namespace

class TestUsbViewerManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void devicePathsByIds();
    void exchangesReleaseTheirHandles_data();
    void exchangesReleaseTheirHandles();
    void stalledCameraEndsTheExchangeInTime();
    void deviceChangeSignal();

private:
    ViewerCameras m_cameras;
    int m_camera = -1;
};

void TestUsbViewerManager::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    m_camera = m_cameras.plug(QStringLiteral("cam1"), QJsonObject{{"serial", "MV-A"}},
                              {QStringLiteral("--pending-polls"), QStringLiteral("2"), QStringLiteral("--fault"),
                               QStringLiteral("getFlip:pending"), QStringLiteral("--fault"),
                               QStringLiteral("getMultiFunction:reject")});
    QVERIFY(m_camera >= 0);
    QVERIFY(waitForInputs(1));
}

void TestUsbViewerManager::devicePathsByIds()
{
    ClUvcManager manager(0x09A1, 0x0208);
    QStringList paths{QStringLiteral("stale")};
    QVERIFY(manager.findDevicePaths(paths));
    QCOMPARE(paths, QStringList{m_cameras.devicePath(m_camera)});
    ClUvcManager other(0x09A1, 0x0209);
    QVERIFY(other.findDevicePaths(paths));
    QVERIFY(paths.isEmpty());
    QCOMPARE(manager.getControl(QString()), nullptr);
    QCOMPARE(manager.getControl(m_cameras.devicePath(m_camera) + QStringLiteral("x")), nullptr);
}

void TestUsbViewerManager::exchangesReleaseTheirHandles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("addressed");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("arrivals");
    QTest::addColumn<int>("minMs");
    QTest::newRow("answered after pending polls") << request("getWiFiEnable") << true << true << 1 << 0;
    QTest::newRow("never ready: 20 polls") << request("getFlip") << true << false << 1 << 1900;
    QTest::newRow("refused by the camera: 20 writes") << request("getMultiFunction") << true << false << 20 << 1900;
    QTest::newRow("over 254 bytes: 20 writes, never sent")
        << request("getWiFiEnable" + QByteArray(250, 'x')) << true << false << 0 << 1900;
    QTest::newRow("no camera addressed") << request("getWiFiEnable") << false << false << 0 << 0;
}

void TestUsbViewerManager::exchangesReleaseTheirHandles()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, addressed);
    QFETCH(bool, answered);
    QFETCH(int, arrivals);
    QFETCH(int, minMs);
    ClUvcManager manager(0x09A1, 0x0208);
    if (addressed)
        manager.setDevicePath(m_cameras.devicePath(m_camera));
    const int descriptors = openDescriptors();
    const int logged = m_cameras.requests(m_camera).size();
    QElapsedTimer clock;
    clock.start();
    const QByteArray reply = manager.sendRequest(text);
    const qint64 ms = clock.elapsed();
    QCOMPARE(!reply.isEmpty(), answered);
    if (answered)
        QVERIFY2(reply.startsWith("{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":[{\"wifi_enable\":false}]"), reply.constData());
    QVERIFY2(ms >= minMs && ms < minMs + 3000, qPrintable(QString::number(ms)));
    // A refused write is tried again; a pending reply is polled, never sent again.
    QCOMPARE(m_cameras.requests(m_camera).size() - logged, arrivals);
    // The handle of the exchange and its connection are gone.
    QCOMPARE(openDescriptors(), descriptors);
}

// The camera stops (SIGSTOP) right after it refused the first write, so the
// following writes meet a link whose every call waits its full 5 s time-out.
// The exchange still ends at its own bound, ClUvcManager::kExchangeMs, after
// which the camera counts as not answering; once addressed again it answers.
void TestUsbViewerManager::stalledCameraEndsTheExchangeInTime()
{
    qunsetenv("MORVU_SIM_REPLY_TIMEOUT_MS");
    ClUvcManager manager(0x09A1, 0x0208);
    const QString path = m_cameras.devicePath(m_camera);
    manager.setDevicePath(path);
    // The reference: a whole exchange with two pending polls, in this run.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!manager.sendRequest(request("getWiFiEnable")).isEmpty());
    const qint64 reference = clock.elapsed();
    const qint64 limit = ClUvcManager::kExchangeMs + qMax<qint64>(1000, 3 * reference);

    StallOnRequest stall(m_cameras, m_camera, QStringLiteral("getMultiFunction"));
    clock.restart();
    const QByteArray reply = manager.sendRequest(request("getMultiFunction"));
    const qint64 ms = clock.elapsed();
    qInfo("stalled exchange: %lld ms (reference %lld ms)", ms, reference);
    QVERIFY(stall.stalled());
    QVERIFY(reply.isEmpty());
    QVERIFY2(ms >= ClUvcManager::kExchangeMs - ClUvcManager::kPauseMs && ms <= limit,
             qPrintable(QStringLiteral("the exchange took %1 ms (bound %2 ms, reference %3 ms)")
                            .arg(ms).arg(limit).arg(reference)));
    QVERIFY(!manager.answering());
    stall.resume();

    // Not answering: the next request is not even sent.
    clock.restart();
    QVERIFY(manager.sendRequest(request("getFWVersion")).isEmpty());
    QVERIFY(clock.elapsed() < ClUvcManager::kExchangeMs);
    QTest::qWait(300);
    QVERIFY(!m_cameras.methods(m_camera).contains(QStringLiteral("getFWVersion")));
    // Addressed again, the resumed camera answers over a new handle.
    manager.setDevicePath(path);
    QVERIFY(manager.answering());
    QVERIFY(manager.sendRequest(request("getFWVersion")).contains("fw_version"));
}

void TestUsbViewerManager::deviceChangeSignal()
{
    ClUvcManager manager(0x09A1, 0x0208);
    QSignalSpy changed(&manager, &ClUvcManager::sigChangedDevice);
    QCOMPARE(manager.initialize(), 0);
    QCOMPARE(changed.count(), 1);
    // A second manager is the one told from now on.
    ClUvcManager latest(0x09A1, 0x0208);
    QSignalSpy latestChanged(&latest, &ClUvcManager::sigChangedDevice);
    QVERIFY(m_cameras.plug(QStringLiteral("cam2"), QJsonObject{{"serial", "MV-B"}}) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(latestChanged.count() >= 1, test_time::waitMs(5000));
    QCOMPARE(changed.count(), 1);
}

QTEST_MAIN(TestUsbViewerManager)
#include "test_usb_viewer_manager.moc"
