// Page navigation of the setting tool's main window against a real simulated
// camera (morvu-camsim over the simulated USB door), with shortened delays.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QtTest>

#include "gravik_tool/cl_main_widget.h"
#include "gravik_tool/cl_menu_widget.h"
#include "gravik_tool/pages_device/cl_sd_card_widget.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "tests/peers/camsim_process.h"
#include "tests/peers/test_time.h"

namespace {

constexpr int kAttachWaitMs = 300;
constexpr int kEventTimeoutMs = 10000;

ClMainWidget::Timings shortTimings(int pageSwitchMs = 500)
{
    ClMainWidget::Timings timings;
    timings.pageSwitchMs = pageSwitchMs;
    timings.menuSwitchMs = 100;
    timings.attachWaitMs = kAttachWaitMs;
    return timings;
}

// Whether the window's reply relay reaches the page. Checked by removing the
// connection: a test that finds it connected puts it back.
bool receivesReplies(ClMainWidget &window, ClBaseWidget *page)
{
    if (!QObject::disconnect(&window, &ClMainBaseWidget::sigRecvCommand, page, &ClBaseWidget::slotTakeCommand))
        return false;
    QObject::connect(&window, &ClMainBaseWidget::sigRecvCommand, page, &ClBaseWidget::slotTakeCommand);
    return true;
}

} // namespace

class TestGravikNavigation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startWithCameraAttached();
    void attachLaterOpensOverview();
    void backWithCameraAttachedReopensOverview();
    void detachOnPageReturnsToMenu();
    void detachWithinPageSwitch();
    void attachWaitRunsOnceAfterReturns();

private:
    // Window on the overview with the camera attached.
    void openOverview(ClMainWidget &window, CamsimProcess &camera);
};

void TestGravikNavigation::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    qRegisterMetaType<stAppInfo>();
    qRegisterMetaType<EL_CMD>("EL_CMD");
}

void TestGravikNavigation::openOverview(ClMainWidget &window, CamsimProcess &camera)
{
    QVERIFY(camera.start({}));
    window.initialize();
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(kEventTimeoutMs));
    QVERIFY(window.isUsbConnected());
}

void TestGravikNavigation::startWithCameraAttached()
{
    CamsimProcess camera;
    QVERIFY(camera.start({}));
    ClMainWidget window(nullptr, shortTimings());
    auto *menu = qobject_cast<ClMenuWidget *>(window.page(ClMainWidget::PageMenu));
    QSignalSpy settingSpy(menu, &ClMenuWidget::sigBtnSetting);

    // The first search runs inside initialize; the menu holds the GUI thread
    // for its wait and asks for the overview before initialize returns.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(window.initialize());
    QVERIFY(clock.elapsed() >= kAttachWaitMs);
    QCOMPARE(settingSpy.count(), 1);
    QVERIFY(window.isUsbConnected());
    QCOMPARE(window.currentIndex(), int(ClMainWidget::PageMenu));

    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(2000));
    QVERIFY(clock.elapsed() >= kAttachWaitMs + 500);
    QVERIFY(receivesReplies(window, window.page(ClMainWidget::PageSetting)));
    QVERIFY(!receivesReplies(window, menu));
}

void TestGravikNavigation::attachLaterOpensOverview()
{
    ClMainWidget window(nullptr, shortTimings());
    QVERIFY(window.initialize());
    QVERIFY(!window.isUsbConnected());
    QCOMPARE(window.currentIndex(), int(ClMainWidget::PageMenu));
    QVERIFY(receivesReplies(window, window.page(ClMainWidget::PageMenu)));

    CamsimProcess camera;
    QVERIFY(camera.start({}));
    QTRY_VERIFY_WITH_TIMEOUT(window.isUsbConnected(), test_time::waitMs(kEventTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(2000));
}

void TestGravikNavigation::backWithCameraAttachedReopensOverview()
{
    CamsimProcess camera;
    ClMainWidget window(nullptr, shortTimings());
    openOverview(window, camera);

    auto *overview = qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));
    ClBaseWidget *sdCard = window.page(ClMainWidget::PageSdCard);
    ClBaseWidget *menu = window.page(ClMainWidget::PageMenu);
    auto *layout = window.findChild<QStackedLayout *>();
    QVERIFY(layout);
    QSignalSpy shownSpy(layout, &QStackedLayout::currentChanged);
    QSignalSpy usbSpy(&window, &ClMainWidget::sigUsbCommunication);

    emit overview->sigBtnSDCard(stAppInfo());
    QCOMPARE(window.currentIndex(), int(ClMainWidget::PageSetting));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSdCard), test_time::waitMs(2000));
    QVERIFY(receivesReplies(window, sdCard));
    QVERIFY(!receivesReplies(window, overview));

    // The page's back signal is connected twice (construction and switch);
    // the first delivery disconnects both, so the return runs once.
    emit sdCard->sigBackWidget(stAppInfo());
    QCOMPARE(usbSpy.count(), 1);
    QCOMPARE(usbSpy.first().first().toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(2000));
    QTest::qWait(700);
    QCOMPARE(window.currentIndex(), int(ClMainWidget::PageSetting));

    // The menu was never shown: SD card, then the overview again.
    QCOMPARE(shownSpy.count(), 2);
    QCOMPARE(shownSpy.at(0).first().toInt(), int(ClMainWidget::PageSdCard));
    QCOMPARE(shownSpy.at(1).first().toInt(), int(ClMainWidget::PageSetting));
    QVERIFY(receivesReplies(window, overview));
    QVERIFY(receivesReplies(window, menu));
    QVERIFY(!receivesReplies(window, sdCard));
}

void TestGravikNavigation::detachOnPageReturnsToMenu()
{
    CamsimProcess camera;
    ClMainWidget window(nullptr, shortTimings());
    openOverview(window, camera);
    auto *overview = qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));
    ClBaseWidget *sdCard = window.page(ClMainWidget::PageSdCard);
    emit overview->sigBtnSDCard(stAppInfo());
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSdCard), test_time::waitMs(2000));

    QSignalSpy relaySpy(&window, &ClMainBaseWidget::sigRecvCommand);
    QSignalSpy usbSpy(&window, &ClMainWidget::sigUsbCommunication);
    QVERIFY(camera.stop());
    QTRY_COMPARE_WITH_TIMEOUT(relaySpy.count(), 1, test_time::waitMs(kEventTimeoutMs));
    QCOMPARE(commandTag(relaySpy.first().first().value<EL_CMD>()), CMD_DEVICE_DISCONNECTED());
    QCOMPARE(usbSpy.count(), 1);
    QCOMPARE(usbSpy.first().first().toBool(), false);
    QVERIFY(!receivesReplies(window, sdCard));
    QVERIFY(receivesReplies(window, window.page(ClMainWidget::PageMenu)));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageMenu), test_time::waitMs(2000));
    QVERIFY(!window.isUsbConnected());

    // The page's back and next no longer lead anywhere.
    emit sdCard->sigNextWidget(stAppInfo());
    QCOMPARE(usbSpy.count(), 1);
}

void TestGravikNavigation::detachWithinPageSwitch()
{
    // A long page switch leaves room for the detach: the detach's menu timer
    // shows the menu, and the earlier page timer then shows the chosen index
    // of that moment, the menu again.
    const int pageSwitchMs = 3000;
    CamsimProcess camera;
    ClMainWidget window(nullptr, shortTimings(pageSwitchMs));
    openOverview(window, camera);
    auto *overview = qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));

    QElapsedTimer clock;
    clock.start();
    emit overview->sigBtnWiFiStream(stAppInfo());
    QVERIFY(camera.stop());
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageMenu), test_time::waitMs(kEventTimeoutMs));
    QVERIFY2(clock.elapsed() < pageSwitchMs, "the detach came too late for this check");
    // The page that was chosen but never shown is left too: it gets no more replies.
    QVERIFY(!receivesReplies(window, window.page(ClMainWidget::PageWiFiStream)));
    QTest::qWait(int(pageSwitchMs - clock.elapsed()) + 300);
    QCOMPARE(window.currentIndex(), int(ClMainWidget::PageMenu));
}

void TestGravikNavigation::attachWaitRunsOnceAfterReturns()
{
    CamsimProcess camera;
    ClMainWidget window(nullptr, shortTimings());
    openOverview(window, camera);
    auto *overview = qobject_cast<ClSettingWidget *>(window.page(ClMainWidget::PageSetting));
    ClBaseWidget *other = window.page(ClMainWidget::PageOther);
    auto *menu = qobject_cast<ClMenuWidget *>(window.page(ClMainWidget::PageMenu));

    // Each return with the camera attached leaves one more menu connection.
    for (int i = 0; i < 2; ++i) {
        emit overview->sigBtnOther(stAppInfo());
        QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageOther), test_time::waitMs(2000));
        emit other->sigNextWidget(stAppInfo());
        QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(2000));
    }
    QVERIFY(camera.stop());
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageMenu), test_time::waitMs(kEventTimeoutMs));

    QSignalSpy settingSpy(menu, &ClMenuWidget::sigBtnSetting);
    QVERIFY(camera.start({}));
    QTRY_COMPARE_WITH_TIMEOUT(window.currentIndex(), int(ClMainWidget::PageSetting), test_time::waitMs(kEventTimeoutMs));
    QCOMPARE(settingSpy.count(), 1);
    QVERIFY(!receivesReplies(window, menu));
}

QTEST_MAIN(TestGravikNavigation)
#include "test_gravik_navigation.moc"
