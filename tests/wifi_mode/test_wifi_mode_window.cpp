// The Wi-Fi mode page inside the main window, against a real simulated camera:
// a write that returns to the overview, and a detach while the page polls.
#include "common/cl_progress_indicator.h"
#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "tests/peers/box_closer.h"
#include "tests/peers/camsim_process.h"
#include "tests/wifi_mode/wifi_mode_fixture.h"

#include <QSignalSpy>
#include <QtTest>

#include "tests/peers/test_time.h"

using namespace wifimode;

namespace {

ClMainWidget::Timings windowTimings()
{
    // Only the menu's attach wait is shortened; the pages keep their own delays.
    ClMainWidget::Timings timings;
    timings.attachWaitMs = 200;
    return timings;
}

} // namespace

class TestWifiModeWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowWritesAndReturnsToOverview();
    void detachWhilePollingStopsThePage();
    void detachDuringFinishWaitLeavesPageIdle();

private:
    // The window on the Wi-Fi mode page, opened from the overview.
    void openPage(ClMainWidget &window, CamsimProcess &camera, const QStringList &options);

    QTranslator m_translator;
};

void TestWifiModeWindow::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    qRegisterMetaType<stAppInfo>();
    qRegisterMetaType<EL_CMD>("EL_CMD");
    QVERIFY(installEnglish(m_translator));
}

void TestWifiModeWindow::openPage(ClMainWidget &window, CamsimProcess &camera, const QStringList &options)
{
    QVERIFY(camera.start(QStringList{"--pending-polls", "0"} + options));
    window.initialize();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(10000));
    auto *overview = qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));
    emit overview->sigBtnWiFiMode(cameraRecord("4.1.0(20240611)", 3, 0));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageWifiMode), test_time::waitMs(5000));
}

void TestWifiModeWindow::windowWritesAndReturnsToOverview()
{
    CamsimProcess camera;
    ClMainWidget window(nullptr, windowTimings());
    openPage(window, camera, {"--wifi-mode-apply-reads", "1"});
    ClBaseWidget *page = window.page(ClMainWidget::PageWifiMode);

    BoxCloser closer;
    QSignalSpy sendSpy(page, &ClBaseWidget::sigSendReqCmd);
    radio(*page, "AP mode")->click();
    pushButton(*page, "Decision>")->click();
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 1, test_time::waitMs(30000));
    QCOMPARE(closer.seen.first().text, QString("It gave a WiFi Mode Setting."));
    QStringList methods;
    for (const QList<QVariant> &args : sendSpy)
        methods << args.first().value<EL_CMD>().value("METHOD").toString();
    QCOMPARE(methods, (QStringList{"setWiFiMode", "getWiFiMode", "getWiFiMode"}));
    // With the camera attached the window goes straight back to the overview.
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(5000));
}

void TestWifiModeWindow::detachWhilePollingStopsThePage()
{
    CamsimProcess camera;
    ClMainWidget window(nullptr, windowTimings());
    openPage(window, camera, {"--wifi-mode-apply-reads", "100"});
    ClBaseWidget *page = window.page(ClMainWidget::PageWifiMode);

    BoxCloser closer;
    QSignalSpy sendSpy(page, &ClBaseWidget::sigSendReqCmd);
    radio(*page, "AP mode")->click();
    pushButton(*page, "Decision>")->click();
    // Polling: the write and a first read went out.
    QTRY_VERIFY_WITH_TIMEOUT(sendSpy.count() >= 2, test_time::waitMs(10000));
    QVERIFY(camera.stop());
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageMenu), test_time::waitMs(10000));

    // The page left sends nothing more and shows nothing, over several of its read intervals.
    const int sent = sendSpy.count();
    QTest::qWait(3500);
    QCOMPARE(sendSpy.count(), sent);
    QCOMPARE(closer.seen.size(), 0);
}

void TestWifiModeWindow::detachDuringFinishWaitLeavesPageIdle()
{
    CamsimProcess camera;
    ClMainWidget window(nullptr, windowTimings());
    openPage(window, camera, {"--wifi-mode-apply-reads", "1"});
    ClBaseWidget *page = window.page(ClMainWidget::PageWifiMode);
    auto *spinner = page->findChild<ClProgressIndicator *>();
    QVERIFY(spinner);

    BoxCloser closer;
    QSignalSpy sendSpy(page, &ClBaseWidget::sigSendReqCmd);
    radio(*page, "AP mode")->click();
    pushButton(*page, "Decision>")->click();
    // The second read-back matches; its reply starts the 5 s wait before the message.
    QTRY_COMPARE_WITH_TIMEOUT(sendSpy.count(), 3, test_time::waitMs(10000));
    QTest::qWait(1000);
    QVERIFY(!spinner->isHidden());
    QVERIFY(camera.stop());
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageMenu), test_time::waitMs(10000));

    // Another camera comes; its overview opens the page again.
    CamsimProcess other;
    QVERIFY(other.start({"--pending-polls", "0"}, QStringLiteral("cam2")));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(10000));
    auto *overview = qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));
    emit overview->sigBtnWiFiMode(cameraRecord("3.0.0", 1, 0));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageWifiMode), test_time::waitMs(5000));

    // Idle: no spinner, none turning, every offered control usable; nothing was shown.
    QVERIFY(spinner->isHidden());
    QCOMPARE(spinner->animation()->state(), QAbstractAnimation::Stopped);
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>())
        if (button->isVisibleTo(page))
            QVERIFY2(button->isEnabled(), qPrintable(button->text()));
    QCOMPARE(closer.seen.size(), 0);
}

QTEST_MAIN(TestWifiModeWindow)
#include "test_wifi_mode_window.moc"
