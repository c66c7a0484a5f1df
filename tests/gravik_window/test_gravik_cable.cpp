// The setting tool's window when the camera's cable goes in other ways than
// a clean unplug: its process killed, or stalled past the link's time-out.
// Against real simulated cameras, with the window's own page delays.
#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "tests/peers/box_closer.h"
#include "tests/peers/camsim_process.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include "tests/peers/test_time.h"

namespace {

constexpr int kEventTimeoutMs = 10000;

ClMainWidget::Timings shortTimings()
{
    ClMainWidget::Timings timings;
    timings.attachWaitMs = 300;
    return timings;
}

} // namespace

class TestGravikCable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedCameraIsUnplugged();
    void stalledCameraAnswersAgain();

private:
    // Window on the overview with the camera attached.
    void openOverview(ClMainWidget &window, CamsimProcess &camera);
};

void TestGravikCable::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    qRegisterMetaType<stAppInfo>();
    qRegisterMetaType<EL_CMD>("EL_CMD");
}

void TestGravikCable::openOverview(ClMainWidget &window, CamsimProcess &camera)
{
    QVERIFY(camera.start({}));
    window.initialize();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(kEventTimeoutMs));
    QVERIFY(window.isUsbConnected());
}

// A camera killed in the middle of a request is unplugged: the window goes
// back to the menu, and the camera started again on the same port is read.
void TestGravikCable::killedCameraIsUnplugged()
{
    BoxCloser closer;
    CamsimProcess camera;
    ClMainWidget window(nullptr, shortTimings());
    QVERIFY(camera.start({"--pending-polls", "100000"}));   // the overview's first request stays in flight
    window.initialize();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(kEventTimeoutMs));
    auto *overview = qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));
    QVERIFY(!overview->buttonsEnabled());

    camera.process().kill();
    QVERIFY(camera.process().waitForFinished(test_time::waitMs(5000)));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageMenu), test_time::waitMs(kEventTimeoutMs));
    QVERIFY(!window.isUsbConnected());

    QTemporaryDir dir;
    const QString log = dir.filePath("requests.log");
    CamsimProcess again;
    QVERIFY(again.start({"--log", log}));
    QCOMPARE(again.socketPath(), camera.socketPath());
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(kEventTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(overview->buttonsEnabled(), test_time::waitMs(kEventTimeoutMs));
    QVERIFY(!overview->valueLabel(ClSettingWidget::RowFwVersion)->text().isEmpty());
    QFile requests(log);
    QVERIFY(requests.open(QIODevice::ReadOnly));
    QVERIFY(requests.readLine().contains("getFlip"));
    QCOMPARE(closer.seen.size(), 0);
}

// A camera that stalls past the link's time-out gives the overview's
// "No reply error"; once it answers again, Reload reads it without replugging.
void TestGravikCable::stalledCameraAnswersAgain()
{
    qputenv("MORVU_SIM_REPLY_TIMEOUT_MS", "200");
    CamsimProcess camera;
    ClMainWidget window(nullptr, shortTimings());
    openOverview(window, camera);
    if (QTest::currentTestFailed())
        return;
    auto *overview = qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));
    QTRY_VERIFY_WITH_TIMEOUT(overview->buttonsEnabled(), test_time::waitMs(kEventTimeoutMs));
    QPushButton *reload = overview->button(ClSettingWidget::ButtonReload);

    BoxCloser closer;
    QVERIFY(camera.sendSignal(SIGSTOP));
    reload->click();
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 1, test_time::waitMs(40000));
    QVERIFY(camera.sendSignal(SIGCONT));
    QCOMPARE(closer.seen.first().text, QStringLiteral("No reply error"));
    QVERIFY(overview->buttonsEnabled());
    QCOMPARE(window.currentIndex(), int(ClMainWidget::PageSetting));
    QVERIFY(window.isUsbConnected());

    overview->valueLabel(ClSettingWidget::RowFwVersion)->clear();
    reload->click();
    QTRY_VERIFY_WITH_TIMEOUT(overview->buttonsEnabled(), test_time::waitMs(kEventTimeoutMs));
    qunsetenv("MORVU_SIM_REPLY_TIMEOUT_MS");
    QCOMPARE(closer.seen.size(), 1);
    QVERIFY(!overview->valueLabel(ClSettingWidget::RowFwVersion)->text().isEmpty());
}

QTEST_MAIN(TestGravikCable)
#include "test_gravik_cable.moc"
