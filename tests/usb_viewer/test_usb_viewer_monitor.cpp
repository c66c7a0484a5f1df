// The frame-rate monitor: the measured rate per 1000 ms tick, the title with
// the rate and the title-bar flashing rule at each 500 ms tick, and what a
// restart counts.
#include "common/setting_files.h"
#include "platform/system/window_alert.h"
#include "usb_viewer/cl_uvc_stream_widget.h"
#include "usb_viewer/usb_viewer_texts.h"

#include <QtTest>

namespace {

// Spells out the whole expected title, so the seven spaces and the brackets count: the tests
// compare it letter for letter.
QString rateTitle(int rate)
{
    return usbViewerPlainTitle() + QStringLiteral("       [ Framerate %1 fps ]").arg(rate);
}

} // namespace

class TestUsbViewerMonitor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void flashingRule_data();
    void flashingRule();
    void rateHiddenKeepsPlainTitle();
    void nothingBeforeStreamingOrMeasuring();
    void restartCountsOnlyNewPictures();
    void noPicturesShowsZero();
    void timersArePrecise();

private:
    // Shows `frames` pictures, then one 1000 ms tick and one 500 ms tick.
    void second(int frames);

    // Replaced by init() before every test function and data row; the alert recorder compares
    // against it at call time.
    std::unique_ptr<ClUvcStreamWidget> m_window;
    // One entry per recorded alert call, true for flashing and false for steady, so its length
    // also tells how often the window asked.
    QList<bool> m_alerts;
};

void TestUsbViewerMonitor::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    // Off, so that the windows built here do not start an update check of their own.
    writeAutoUpdate(false);
    // Installed once for all tests. The lambda reads m_window when it is called, so it follows the
    // window init() swaps in. A call for another window fails the test and returns before anything
    // is appended.
    platform::setWindowAlertRecorder([this](QWidget *window, bool on) {
        QCOMPARE(window, m_window.get());
        m_alerts << on;
    });
}

void TestUsbViewerMonitor::init()
{
    m_window = std::make_unique<ClUvcStreamWidget>();
    m_window->setWindowTitle(usbViewerPlainTitle());
    // Cleared after the swap, so a call recorded while the old window goes away is not counted for
    // the new test.
    m_alerts.clear();
}

// The ticks are called by hand, so a "second" takes no real time and the rate is exact. The 1000
// ms tick has to come first: it takes the measurement from which the 500 ms tick makes the title
// and the alert.
void TestUsbViewerMonitor::second(int frames)
{
    const QImage picture(8, 8, QImage::Format_RGB32);
    for (int i = 0; i < frames; ++i)
        m_window->slotImage(picture, 0.0);
    m_window->slotMonitorFrameRate();
    m_window->slotBrinkTtitleBar();
}

// The limit is selected * threshold / 100 with the fraction cut, and only a rate below it flashes.
// 30 fps at 50 % gives 15, so 14 flashes and 15 does not; 15 fps at 30 % gives 4.5, cut to 4, so 4
// is still steady. 5 fps at 10 % gives 0.5, cut to 0, and no rate lies below 0.
void TestUsbViewerMonitor::flashingRule_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("measured");
    QTest::addColumn<bool>("flash");
    QTest::newRow("30 fps, 50 %, 14: flashes") << 30 << 50 << 14 << true;
    QTest::newRow("30 fps, 50 %, 15: steady") << 30 << 50 << 15 << false;
    QTest::newRow("15 fps, 30 %, 3: flashes (limit 4)") << 15 << 30 << 3 << true;
    QTest::newRow("15 fps, 30 %, 4: steady (4.5 cut to 4)") << 15 << 30 << 4 << false;
    QTest::newRow("30 fps, 100 %, 29: flashes") << 30 << 100 << 29 << true;
    QTest::newRow("30 fps, 100 %, 30: steady") << 30 << 100 << 30 << false;
    QTest::newRow("30 fps, 0 %, 0: never flashes") << 30 << 0 << 0 << false;
    QTest::newRow("5 fps, 10 %, 0: limit 0, steady") << 5 << 10 << 0 << false;
}

void TestUsbViewerMonitor::flashingRule()
{
    QFETCH(int, selected);
    QFETCH(int, threshold);
    QFETCH(int, measured);
    QFETCH(bool, flash);
    m_window->applyMonitorSettings(true, true, threshold, selected);
    m_window->setStreamState(ClUvcStreamWidget::StateStreaming);
    second(measured);
    QCOMPARE(m_window->measuredFrameRate(), measured);
    QCOMPARE(m_window->windowTitle(), rateTitle(measured));
    // A steady rate is reported too, as false, so the list has one entry per 500 ms tick in either
    // case.
    QCOMPARE(m_alerts, QList<bool>{flash});
    // Asked again at every tick, also when nothing changes.
    m_window->slotBrinkTtitleBar();
    QCOMPARE(m_alerts, QList<bool>({flash, flash}));
}

// Measuring goes on with both settings off; only its display stops. The alert list stays empty
// here, where a steady rate with flashing on would add a false.
void TestUsbViewerMonitor::rateHiddenKeepsPlainTitle()
{
    m_window->applyMonitorSettings(false, false, 50, 30);
    m_window->setStreamState(ClUvcStreamWidget::StateStreaming);
    second(3);
    QCOMPARE(m_window->measuredFrameRate(), 3);
    QCOMPARE(m_window->windowTitle(), usbViewerPlainTitle());
    QVERIFY(m_alerts.isEmpty());
}

void TestUsbViewerMonitor::nothingBeforeStreamingOrMeasuring()
{
    m_window->applyMonitorSettings(true, true, 100, 30);
    // Starting: no title and no alert, even with a measurement.
    m_window->setStreamState(ClUvcStreamWidget::StateStarting);
    m_window->slotMonitorFrameRate();
    m_window->slotBrinkTtitleBar();
    QCOMPARE(m_window->windowTitle(), usbViewerPlainTitle());
    // Streaming without a measurement since the start.
    m_window->applyMonitorSettings(true, true, 100, 30);
    m_window->setStreamState(ClUvcStreamWidget::StateStreaming);
    // -1 stands for "nothing measured since the start" and differs from 0, a measured second
    // without pictures, which would flash at this threshold.
    QCOMPARE(m_window->measuredFrameRate(), -1);
    m_window->slotBrinkTtitleBar();
    QCOMPARE(m_window->windowTitle(), usbViewerPlainTitle());
    QVERIFY(m_alerts.isEmpty());
}

void TestUsbViewerMonitor::restartCountsOnlyNewPictures()
{
    m_window->applyMonitorSettings(true, false, 0, 30);
    m_window->setStreamState(ClUvcStreamWidget::StateStreaming);
    second(10);
    const QImage picture(8, 8, QImage::Format_RGB32);
    for (int i = 0; i < 7; ++i)   // shown after the last tick of the old stream
        m_window->slotImage(picture, 0.0);
    // Applying the settings again, with no change of state, starts a new count. The 7 late
    // pictures are left out, so the next tick gives 4 and not 11, while frameCounter() runs on: 10
    // + 7 + 4 = 21.
    m_window->applyMonitorSettings(true, false, 0, 30);
    second(4);
    QCOMPARE(m_window->measuredFrameRate(), 4);
    QCOMPARE(m_window->frameCounter(), quint64(21));
}

void TestUsbViewerMonitor::noPicturesShowsZero()
{
    m_window->applyMonitorSettings(true, true, 50, 30);
    m_window->setStreamState(ClUvcStreamWidget::StateStreaming);
    second(30);
    second(0);
    QCOMPARE(m_window->windowTitle(), rateTitle(0));
    QCOMPARE(m_window->streamState(), 2);
    // The limit is 15: the first second with 30 pictures is steady, the second with none flashes.
    QCOMPARE(m_alerts, QList<bool>({false, true}));
}

// Qt's default coarse timers may be off by 5 %, which is 50 ms on the 1000 ms tick and would shift
// the measured rate. Neither timer runs in a window that has not started a stream.
void TestUsbViewerMonitor::timersArePrecise()
{
    QCOMPARE(m_window->monitorTimer().interval(), 1000);
    QCOMPARE(m_window->blinkTimer().interval(), 500);
    QCOMPARE(m_window->monitorTimer().timerType(), Qt::PreciseTimer);
    QCOMPARE(m_window->blinkTimer().timerType(), Qt::PreciseTimer);
    QVERIFY(!m_window->monitorTimer().isActive());
    QVERIFY(!m_window->blinkTimer().isActive());
}

QTEST_MAIN(TestUsbViewerMonitor)
#include "test_usb_viewer_monitor.moc"
