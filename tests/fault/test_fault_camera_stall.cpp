// The camera stalled: the simulated camera stopped (SIGSTOP) past the USB
// link's time-out while the overview reads it, then resumed (SIGCONT). The
// setting tool does not hang: it ends the read with its message (or treats the
// camera as unplugged), and reads the camera whole once it answers again.
#include "tests/fault/camera_window.h"
#include "tests/fault/fault_tally.h"
#include "tests/peers/box_closer.h"
#include "tests/peers/test_time.h"

using namespace faults;

class TestFaultCameraStall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { m_tally.begin(); }
    void cleanup() { m_tally.end(); }
    void cleanupTestCase() { m_tally.report(); }

    void stalledPastTimeoutThenResumed();

private:
    FaultTally m_tally;
};

void TestFaultCameraStall::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    // The cable's reply time-out, short so that every request of the read
    // chain's retries runs into it within the scenario's bound.
    qputenv("MORVU_SIM_REPLY_TIMEOUT_MS", "200");
    qRegisterMetaType<stAppInfo>();
    qRegisterMetaType<EL_CMD>("EL_CMD");
}

void TestFaultCameraStall::stalledPastTimeoutThenResumed()
{
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "0"}));
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(15000));
    ClSettingWidget *page = overview(window);
    QTRY_VERIFY_WITH_TIMEOUT(page->buttonsEnabled(), test_time::waitMs(15000));

    BoxCloser closer;
    signalCamera(camera, SIGSTOP);
    page->slotBtnReload();
    // No hang: back at the menu, or the overview idle after telling the user.
    QVERIFY(faultWait([&] {
        return window.currentIndex() == ClMainWidget::PageMenu || (page->buttonsEnabled() && !closer.seen.isEmpty());
    }, test_time::waitMs(40000)));
    for (const SeenBox &box : closer.seen)
        QCOMPARE(box.text, QStringLiteral("No reply error"));

    signalCamera(camera, SIGCONT);
    // The camera itself lives on, whatever became of the connection it was answering.
    QTest::qWait(500);
    QCOMPARE(camera.process().state(), QProcess::Running);
    QSignalSpy sent(page, &ClBaseWidget::sigSendReqCmd);
    const int boxes = closer.seen.size();
    if (window.currentIndex() == ClMainWidget::PageSetting)
        page->slotBtnReload();
    // The camera answers again: the overview reads it to the end, with no message.
    QVERIFY(faultWait([&] {
        return window.currentIndex() == ClMainWidget::PageSetting && page->buttonsEnabled()
               && sentMethods(sent).contains("getStreamFormat") && closer.seen.size() == boxes;
    }, test_time::waitMs(20000)));
}

QTEST_MAIN(TestFaultCameraStall)
#include "test_fault_camera_stall.moc"
