// The camera unplugged the hard way: the simulated camera killed (SIGKILL,
// leaving its cable socket behind) in the middle of a request and while the
// Wi-Fi mode page reads its write back. The setting tool returns to its menu,
// says nothing more from the page left, and finds a camera plugged in again.
#include "tests/fault/camera_window.h"
#include "tests/fault/fault_tally.h"
#include "tests/peers/box_closer.h"

#include <QPushButton>
#include <QRadioButton>

#include "tests/peers/test_time.h"

using namespace faults;

class TestFaultCameraKill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { m_tally.begin(); }
    void cleanup() { m_tally.end(); }
    void cleanupTestCase() { m_tally.report(); }

    void killedMidRequest();
    void killedDuringReadBack();

private:
    FaultTally m_tally;
};

void TestFaultCameraKill::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    qRegisterMetaType<stAppInfo>();
    qRegisterMetaType<EL_CMD>("EL_CMD");
}

void TestFaultCameraKill::killedMidRequest()
{
    CamsimProcess camera;
    // The Wi-Fi mode query never gets its reply ready: the request stays open.
    QVERIFY(camera.start({"--pending-polls", "0", "--fault", "getWiFiMode:pending"}));
    ClMainWidget window(nullptr, windowTimings());
    BoxCloser closer;
    QSignalSpy sent(overview(window), &ClBaseWidget::sigSendReqCmd);
    window.initialize();
    QTRY_VERIFY_WITH_TIMEOUT(sentMethods(sent).contains("getWiFiMode"), test_time::waitMs(15000));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(5000));
    QTest::qWait(300);   // the link is polling the pending reply

    camera.process().kill();
    QVERIFY(camera.process().waitForFinished(test_time::waitMs(5000)));
    QVERIFY(faultWait([&] { return window.currentIndex() == ClMainWidget::PageMenu; }, test_time::waitMs(10000)));
    QVERIFY(!window.isUsbConnected());

    // Plugged in again: the window reads the new camera.
    CamsimProcess again;
    QVERIFY(again.start({"--pending-polls", "0"}, QStringLiteral("cam2")));
    QVERIFY(faultWait([&] {
        return window.currentIndex() == ClMainWidget::PageSetting && overview(window)->buttonsEnabled();
    }, test_time::waitMs(20000)));
}

void TestFaultCameraKill::killedDuringReadBack()
{
    CamsimProcess camera;
    QVERIFY(camera.start({"--pending-polls", "0", "--wifi-mode-apply-reads", "100"}));
    ClMainWidget window(nullptr, windowTimings());
    window.initialize();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(15000));
    QTRY_VERIFY_WITH_TIMEOUT(overview(window)->buttonsEnabled(), test_time::waitMs(15000));
    emit overview(window)->sigBtnWiFiMode(overview(window)->appInfo());
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageWifiMode), test_time::waitMs(5000));
    ClBaseWidget *page = window.page(ClMainWidget::PageWifiMode);

    BoxCloser closer;
    QSignalSpy sent(page, &ClBaseWidget::sigSendReqCmd);
    // Another mode than the camera's, then Decision: the write, then read-backs.
    const QList<QRadioButton *> radios = page->findChildren<QRadioButton *>();
    for (QRadioButton *radio : radios) {
        if (radio->isVisible() && radio->isEnabled() && !radio->isChecked()) {
            radio->click();
            break;
        }
    }
    QPushButton *decision = nullptr;
    for (QPushButton *button : page->findChildren<QPushButton *>())
        if (button->text().startsWith("Decision"))
            decision = button;
    QVERIFY(decision);
    decision->click();
    QTRY_VERIFY_WITH_TIMEOUT(sentMethods(sent).count("getWiFiMode") >= 1, test_time::waitMs(15000));

    camera.process().kill();
    QVERIFY(camera.process().waitForFinished(test_time::waitMs(5000)));
    QVERIFY(faultWait([&] { return window.currentIndex() == ClMainWidget::PageMenu; }, test_time::waitMs(10000)));

    // The page left sends nothing more and shows nothing.
    const int count = sent.count();
    const int boxes = closer.seen.size();
    QTest::qWait(2500);
    QCOMPARE(sent.count(), count);
    QCOMPARE(closer.seen.size(), boxes);
}

QTEST_MAIN(TestFaultCameraKill)
#include "test_fault_camera_kill.moc"
