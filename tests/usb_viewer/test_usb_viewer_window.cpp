// The USB viewer's window against simulated cameras over the real link: the
// request texts of a scan and of a start, the listing rules, the firmware
// tables and the heavy-load cut, the stream states with their controls, the
// failed starts, the 10 s watch for the first picture, unplugging and
// plugging while streaming, a camera that stalls during the scan, and closing.
#include "common/cl_widget_draw_image.h"
#include "common/setting_files.h"
#include "platform/system/window_alert.h"
#include "tests/memory/memory_in_use.h"
#include "tests/peers/box_closer.h"
#include "tests/usb_viewer/viewer_cameras.h"
#include "usb_viewer/cl_uvc_driver_morvu.h"
#include "usb_viewer/cl_uvc_manager.h"
#include "usb_viewer/cl_uvc_stream_widget.h"
#include "usb_viewer/my_combo_box.h"
#include "usb_viewer/usb_viewer_settings.h"
#include "usb_viewer/usb_viewer_texts.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include "common/cl_progress_indicator.h"
#include "tests/peers/test_time.h"

namespace {

// Several different failures end in this one text: a refused or unanswered quality, a size not
// offered, no first picture in time, and a lost camera. A test that sees it knows only that a
// start or stream failed, so the cause has to follow from what the test set up.
const QString kParameterError = QStringLiteral("An error occurred. Please check the parameter");
const QString kNotSupported = QStringLiteral("The resolution is not supported");

// Keeps the box's order, so comparing the result checks the order of the entries as well as their
// presence.
QStringList boxTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// One text per recorded box, repeats included, so comparing the whole list also fixes how many
// boxes came up and in which order.
QStringList seenTexts(const BoxCloser &closer)
{
    QStringList texts;
    for (const SeenBox &box : closer.seen)
        texts << box.text;
    return texts;
}

// The three uvc_ values are what the window's boxes are expected to select after a scan. 640x480
// and 30 fps occur in the old and the new tables alike, so the same camera fits every firmware
// row.
QJsonObject camera(const QString &serial, const QString &firmware = QStringLiteral("4.1.0(20240611)"))
{
    return QJsonObject{{QStringLiteral("serial"), serial}, {QStringLiteral("fw_version"), firmware},
                       {QStringLiteral("uvc_width"), 640}, {QStringLiteral("uvc_height"), 480},
                       {QStringLiteral("uvc_fps"), 30}};
}

// Requests are compared as text, not as parsed JSON, so key order and the absence of spaces are
// part of the check. params is inserted as raw JSON: a caller passes [{"uvc_quality":55}] with its
// own brackets. It is filled in last, so a percent sign in it is not taken for a placeholder.
QString request(int id, const char *method, const QString &params = QStringLiteral("[]"))
{
    return QStringLiteral("{\"id\":%1,\"jsonrpc\":\"2.0\",\"method\":\"%2\",\"params\":%3}")
        .arg(id)
        .arg(QLatin1String(method))
        .arg(params);
}

// Controls per stream state: boxes, Start/Stop, settings and About enabled, the button's text.
struct Controls {
    // True only when all three boxes are enabled, so false means that at least one is disabled.
    // The field others combines the settings and About buttons in the same way.
    bool boxes;
    bool startStop;
    bool others;
    QString text;
    // Qt reports a widget as visible only when its window is shown too, so this field means
    // something only in a test that has called show().
    bool indicator;
};

// Ticks every 100 ms on the window's thread and keeps the longest time between
// two ticks since the last restart: how long the window did not answer.
class Ticker {
public:
    Ticker()
    {
        m_clock.start();
        m_timer.setInterval(100);
        // The lambda keeps a pointer to this object. The timer is a member, so the connection ends
        // together with the object it points to.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // A held thread delivers no time-outs, and the gap shows at the first tick afterwards.
            // With ticks at 100 and 200 ms and the thread then held until 1900 ms, that tick
            // records 1700. An idle window gives about 100, the timer's own interval.
            const qint64 now = m_clock.elapsed();
            m_longest = qMax(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    void restart()
    {
        // Measuring starts again from now. Without moving m_last, the first tick after a restart
        // would still count time from before it.
        m_last = m_clock.elapsed();
        m_longest = 0;
    }
    // Covers finished gaps only: a hold enters the result at the first tick after it. Callers
    // therefore let the event loop run for a moment before they read this.
    qint64 longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    // Clock time in ms of the last tick or restart, whichever came later.
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

Controls controlsOf(const ClUvcStreamWidget &window)
{
    return {window.cameraBox()->isEnabled() && window.resolutionBox()->isEnabled()
                && window.frameRateBox()->isEnabled(),
            window.startStopButton()->isEnabled(),
            window.settingButton()->isEnabled() && window.aboutButton()->isEnabled(),
            window.startStopButton()->text(), window.indicator()->isVisible()};
}

} // namespace

// QtTest runs init() and cleanup() around each test function and, where a _data function exists,
// around each of its rows. Every row thus starts with a fresh set of simulated cameras.
class TestUsbViewerWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void noCameraStartDisabled();
    void scanAndStartRequestTexts();
    void listingRules();
    void firmwareTables_data();
    void firmwareTables();
    void heavyLoadCut_data();
    void heavyLoadCut();
    void focusAsksForStreamFormat();
    void failedStarts_data();
    void failedStarts();
    void noFirstPictureWithin10s();
    void plugAndUnplugWhileStreaming();
    void stalledCameraHoldsTheWindowOneExchange();
    void busyWindowGetsTheNewestPicture();
    void picturesComeAtTheShownSize();
    void closeQuestion_data();
    void closeQuestion();

private:
    std::unique_ptr<ClUvcStreamWidget> newWindow();
    // Clicks Start and waits (bounded) for the streaming state.
    bool startStreaming(ClUvcStreamWidget &window);

    std::unique_ptr<ViewerCameras> m_cameras;
    // The alert states asked for, in order, filled by the recorder that initTestCase() installs. A
    // test that wants only the requests of one step clears the list just before it.
    QList<bool> m_alerts;
};

void TestUsbViewerWindow::initTestCase()
{
    qputenv("MORVU_PLATFORM", "sim");
    // No update check reaches out during these tests.
    writeAutoUpdate(false);
    // Installed once for the whole run. It captures this object, which lives until the last test
    // has ended.
    platform::setWindowAlertRecorder([this](QWidget *, bool on) { m_alerts << on; });
}

void TestUsbViewerWindow::init()
{
    m_cameras = std::make_unique<ViewerCameras>();
    m_alerts.clear();
}

void TestUsbViewerWindow::cleanup()
{
    m_cameras.reset();
    // The next test counts inputs with waitForInputs() and compares complete camera lists, so
    // cameras left from this one would upset both.
    QVERIFY(waitForInputs(0));
}

std::unique_ptr<ClUvcStreamWidget> TestUsbViewerWindow::newWindow()
{
    auto window = std::make_unique<ClUvcStreamWidget>();
    window->setWindowTitle(usbViewerPlainTitle());
    window->resize(720, 480);
    // Cameras plugged in and waited for beforehand are listed by the time this function returns,
    // since the tests read the boxes straight afterwards without waiting. The window is not shown
    // here; tests that need visibility or a real layout call show() themselves.
    window->initialize();
    return window;
}

bool TestUsbViewerWindow::startStreaming(ClUvcStreamWidget &window)
{
    QTest::mouseClick(window.startStopButton(), Qt::LeftButton);
    // A start that fails at once puts the state back to 0, which this loop does not tell from a
    // slow start: it waits out the deadline and then returns false. qWait keeps the event loop
    // running, which the window needs to reach the streaming state.
    QDeadlineTimer deadline(test_time::waitMs(5000));
    while (window.streamState() != ClUvcStreamWidget::StateStreaming && !deadline.hasExpired())
        QTest::qWait(10);
    return window.streamState() == ClUvcStreamWidget::StateStreaming;
}

void TestUsbViewerWindow::noCameraStartDisabled()
{
    auto window = newWindow();
    // The tests use the state numbers directly: 0 is no stream, 1 is started but still without a
    // first picture, 2 is streaming.
    QCOMPARE(window->streamState(), 0);
    QCOMPARE(window->cameraBox()->count(), 0);
    QVERIFY(!window->startStopButton()->isEnabled());
    // Before any camera the old tables fill the boxes.
    QCOMPARE(boxTexts(window->resolutionBox()),
             QStringList({"320x240", "640x480", "1280x720", "1920x1080"}));
    QCOMPARE(boxTexts(window->frameRateBox()), QStringList({"5 fps", "10 fps", "15 fps", "30 fps"}));
}

void TestUsbViewerWindow::scanAndStartRequestTexts()
{
    // The 55 has to come back in setEncodeConfig after Start. It differs from the 80 the window
    // lists for the camera, so the check shows which of the two values was sent.
    writeViewerSettings(true, true, 0, 55);
    const int cam = m_cameras->plug(QStringLiteral("cam1"), camera(QStringLiteral("MV-A")));
    QVERIFY(cam >= 0);
    QVERIFY(waitForInputs(1));
    auto window = newWindow();
    window->show();

    // The scan: five requests with ids from 1, then the stream-format reads
    // of filling the boxes, ids going on.
    QStringList texts = m_cameras->requests(cam);
    // At least one stream-format read must follow the five scan requests. How many there are is
    // left open, because it depends on how often filling the boxes triggers a read.
    QVERIFY(texts.size() > 5);
    QCOMPARE(texts.mid(0, 5), QStringList({request(1, "getProductionNumber"), request(2, "getFWVersion"),
                                           request(3, "getWiFiEnable"), request(4, "getStreamFormat"),
                                           request(5, "getEncodeConfig")}));
    // Ids run on without gaps or repeats: the text at index 5 must carry id 6, and so on to the
    // end of the list.
    for (int i = 5; i < texts.size(); ++i)
        QCOMPARE(texts.at(i), request(i + 1, "getStreamFormat"));
    QCOMPARE(window->listedSerials(), QStringList{QStringLiteral("MV-A")});
    QCOMPARE(window->usbQualityOf(QStringLiteral("MV-A")), 80);
    QCOMPARE(window->resolutionBox()->currentText(), QStringLiteral("640x480"));
    QCOMPARE(window->frameRateBox()->currentText(), QStringLiteral("30 fps"));
    QCOMPARE(controlsOf(*window).startStop, true);

    // Start: the selected camera's format, then the quality from the settings.
    const int before = texts.size();
    // The click is handled before mouseClick returns, so the requests are already recorded. The
    // checks of state 1 must come before any wait: once the event loop runs, the first picture may
    // move the window on to state 2.
    QTest::mouseClick(window->startStopButton(), Qt::LeftButton);
    texts = m_cameras->requests(cam);
    // The ids continue from the scan. If 8 requests were recorded before, these two carry ids 9
    // and 10.
    QCOMPARE(texts.mid(before), QStringList({request(before + 1, "getStreamFormat"),
                                             request(before + 2, "setEncodeConfig", "[{\"uvc_quality\":55}]")}));
    QCOMPARE(window->streamState(), 1);
    const Controls starting = controlsOf(*window);
    QCOMPARE(starting.boxes, false);
    QCOMPARE(starting.startStop, false);
    QCOMPARE(starting.others, false);
    // The button already reads Stop while it is still disabled; it becomes usable only in state 2.
    QCOMPARE(starting.text, QStringLiteral("Stop"));
    QCOMPARE(starting.indicator, true);
    // This timer is the watch for the first picture. It runs through state 1 and must be stopped
    // by the time state 2 is reached, or it would end a working stream.
    QVERIFY(window->liveStartTimer().isActive());

    QTRY_COMPARE_WITH_TIMEOUT(window->streamState(), 2, test_time::waitMs(5000));
    const Controls streaming = controlsOf(*window);
    QCOMPARE(streaming.boxes, false);
    QCOMPARE(streaming.startStop, true);
    QCOMPARE(streaming.others, false);
    QCOMPARE(streaming.indicator, false);
    QVERIFY(!window->liveStartTimer().isActive());
    QCOMPARE(window->driver()->frameSize(), std::make_pair(640, 480));
    // UVC frame intervals count units of 100 ns: 10,000,000 / 30 gives 333333 after dropping the
    // fraction.
    QCOMPARE(window->driver()->frameInterval(), qint64(333333));

    // The title shows the rate once measured; the alert is asked off at every tick.
    QTRY_VERIFY_WITH_TIMEOUT(window->windowTitle().contains(QStringLiteral("fps ]")), test_time::waitMs(3000));
    QVERIFY(!m_alerts.isEmpty());
    QVERIFY(!m_alerts.contains(true));

    // Stop: the format read again; the stream ends one event-loop turn later.
    const int beforeStop = m_cameras->requests(cam).size();
    m_alerts.clear();
    QTest::mouseClick(window->startStopButton(), Qt::LeftButton);
    QCOMPARE(m_cameras->methods(cam).mid(beforeStop), QStringList{QStringLiteral("getStreamFormat")});
    // Still 2 right after the click, although title, timers and alert are already reset. The state
    // becomes 0 and the driver goes away only once the event loop has run, so the checks below
    // have to wait for it.
    QCOMPARE(window->streamState(), 2);
    QCOMPARE(window->windowTitle(), usbViewerPlainTitle());
    // The list was cleared just before the click, so this is exactly one request, made by Stop
    // itself rather than by an earlier tick.
    QCOMPARE(m_alerts, QList<bool>{false});
    QVERIFY(!window->monitorTimer().isActive());
    QVERIFY(!window->blinkTimer().isActive());
    QTRY_COMPARE_WITH_TIMEOUT(window->streamState(), 0, test_time::waitMs(1000));
    QVERIFY(!window->driver());
    const Controls stopped = controlsOf(*window);
    QCOMPARE(stopped.boxes, true);
    QCOMPARE(stopped.startStop, true);
    QCOMPARE(stopped.others, true);
    QCOMPARE(stopped.text, QStringLiteral("Start"));
}

void TestUsbViewerWindow::listingRules()
{
    // Enumerated in socket-name order: cam1 .. cam5.
    QVERIFY(m_cameras->plug(QStringLiteral("cam1"), camera(QStringLiteral("MV-B"))) >= 0);
    // This camera answers every question properly; the Wi-Fi flag alone keeps it off the list.
    QJsonObject wifi = camera(QStringLiteral("MV-W"));
    wifi.insert(QStringLiteral("wifi_enable"), true);
    QVERIFY(m_cameras->plug(QStringLiteral("cam2"), wifi) >= 0);
    QVERIFY(m_cameras->plug(QStringLiteral("cam3"), camera(QStringLiteral("MV-A"))) >= 0);
    // The same serial as cam1 on another device path. The serial must appear once, and the path
    // kept is that of the camera enumerated later.
    const int duplicate = m_cameras->plug(QStringLiteral("cam4"), camera(QStringLiteral("MV-B")));
    QVERIFY(duplicate >= 0);
    QVERIFY(m_cameras->plug(QStringLiteral("cam5"), camera(QStringLiteral("MV-E")),
                            {QStringLiteral("--fault"), QStringLiteral("getEncodeConfig:error=-32603")}) >= 0);
    QVERIFY(m_cameras->plug(QStringLiteral("cam6"), camera(QStringLiteral("MV-F")),
                            {QStringLiteral("--fault"), QStringLiteral("getFWVersion:empty")}) >= 0);
    // All six cameras count as inputs, also those the window will not list. Without this wait, a
    // camera missing from the list might merely not have been present yet.
    QVERIFY(waitForInputs(6));

    auto window = newWindow();
    // The list is sorted by serial, not by enumeration: MV-A sits on cam3 and still comes before
    // MV-B from cam1. MV-E and MV-F are left out because one scan question each got an error or an
    // empty answer.
    QCOMPARE(window->listedSerials(), QStringList({"MV-A", "MV-B"}));
    QCOMPARE(boxTexts(window->cameraBox()), QStringList({"MV-A", "MV-B"}));
    QCOMPARE(window->cameraBox()->currentText(), QStringLiteral("MV-A"));
    QCOMPARE(window->devicePathOf(QStringLiteral("MV-B")), m_cameras->devicePath(duplicate));
    // Each camera was asked all five scan questions, whatever the earlier answers.
    QCOMPARE(m_cameras->methods(1).mid(0, 5), QStringList({"getProductionNumber", "getFWVersion", "getWiFiEnable",
                                                           "getStreamFormat", "getEncodeConfig"}));
}

void TestUsbViewerWindow::firmwareTables_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<int>("resolutions");
    QTest::addColumn<int>("frameRates");
    // Neighbouring versions pin each limit from both sides: the longer size table begins between
    // 1.3.0 and 1.3.1, the longer rate table between 1.1.1 and 1.1.2. The tables are told apart by
    // their lengths, 4 or 6 sizes and 4 or 7 rates.
    QTest::newRow("1.3.0: old sizes, new rates") << "1.3.0(20200101)" << 4 << 7;
    QTest::newRow("1.3.1: both new") << "1.3.1(20200101)" << 6 << 7;
    QTest::newRow("1.1.2: old sizes, new rates") << "1.1.2" << 4 << 7;
    QTest::newRow("1.1.1: both old") << "1.1.1(20180101)" << 4 << 4;
    // A plain comparison of version numbers would give 0.1.0 the old tables. Major version 0 is a
    // case of its own and gets the new ones.
    QTest::newRow("major 0: both new") << "0.1.0(20170101)" << 6 << 7;
    QTest::newRow("two parts: read as x.y.0") << "1.4" << 6 << 7;
}

void TestUsbViewerWindow::firmwareTables()
{
    QFETCH(QString, firmware);
    QFETCH(int, resolutions);
    QFETCH(int, frameRates);
    QVERIFY(m_cameras->plug(QStringLiteral("cam1"), camera(QStringLiteral("MV-A"), firmware)) >= 0);
    QVERIFY(waitForInputs(1));
    auto window = newWindow();
    QCOMPARE(window->resolutionBox()->count(), resolutions);
    QCOMPARE(window->frameRateBox()->count(), frameRates);
    QCOMPARE(window->resolutionBox()->currentText(), QStringLiteral("640x480"));
    QCOMPARE(window->frameRateBox()->currentText(), QStringLiteral("30 fps"));
}

void TestUsbViewerWindow::heavyLoadCut_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<int>("recWidth");
    QTest::addColumn<int>("recFps");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("rates");
    const QStringList allNew{"1 fps", "2 fps", "3 fps", "5 fps", "10 fps", "15 fps", "30 fps"};
    // mid(0, 5) ends at 10 fps and mid(0, 6) at 15 fps. Recording at 1920 wide with 15 fps or 1280
    // wide with 30 fps is heavy and leaves 10 fps at most for 1920x1080. The light 1280 at 15 fps
    // still allows 15 fps there, as a heavy recording does for 1280x720.
    QTest::newRow("heavy 1920@15, 1920x1080") << "4.1.0" << 1920 << 15 << "1920x1080" << QStringList(allNew.mid(0, 5));
    QTest::newRow("heavy 1920@15, 1280x720") << "4.1.0" << 1920 << 15 << "1280x720" << QStringList(allNew.mid(0, 6));
    QTest::newRow("heavy 1280@30, 1920x1080") << "4.1.0" << 1280 << 30 << "1920x1080" << QStringList(allNew.mid(0, 5));
    QTest::newRow("light 1280@15, 1920x1080") << "4.1.0" << 1280 << 15 << "1920x1080" << QStringList(allNew.mid(0, 6));
    QTest::newRow("old rates, heavy, 1920x1080") << "1.1.1" << 1920 << 30 << "1920x1080"
                                                 << QStringList({"5 fps", "10 fps"});
}

void TestUsbViewerWindow::heavyLoadCut()
{
    QFETCH(QString, firmware);
    QFETCH(int, recWidth);
    QFETCH(int, recFps);
    QFETCH(QString, chosen);
    QFETCH(QStringList, rates);
    QJsonObject state = camera(QStringLiteral("MV-A"), firmware);
    state.insert(QStringLiteral("rec_width"), recWidth);
    state.insert(QStringLiteral("rec_height"), recWidth == 1920 ? 1080 : 720);
    state.insert(QStringLiteral("rec_fps"), recFps);
    QVERIFY(m_cameras->plug(QStringLiteral("cam1"), state) >= 0);
    QVERIFY(waitForInputs(1));
    auto window = newWindow();

    // The rate box is refilled while the selection changes, so it can be compared without waiting.
    // The camera starts at 640x480, which makes every row a real change of size.
    window->resolutionBox()->setCurrentText(chosen);
    QCOMPARE(boxTexts(window->frameRateBox()), rates);
    // A smaller size brings the others back, appended in table order.
    window->resolutionBox()->setCurrentText(QStringLiteral("640x480"));
    // Only the 1.1.1 row has the old rate table, so the firmware prefix is enough to choose the
    // expected full list.
    const QStringList all = firmware.startsWith(QLatin1String("1.1.1"))
                                ? QStringList({"5 fps", "10 fps", "15 fps", "30 fps"})
                                : QStringList({"1 fps", "2 fps", "3 fps", "5 fps", "10 fps", "15 fps", "30 fps"});
    QCOMPARE(boxTexts(window->frameRateBox()), all);
}

void TestUsbViewerWindow::focusAsksForStreamFormat()
{
    const int cam = m_cameras->plug(QStringLiteral("cam1"), camera(QStringLiteral("MV-A")));
    QVERIFY(cam >= 0);
    QVERIFY(waitForInputs(1));
    auto window = newWindow();
    for (MyComboBox *box : {window->resolutionBox(), window->frameRateBox()}) {
        const int before = m_cameras->requests(cam).size();
        // The window is never shown in this test and cannot receive real focus, so the events are
        // sent to the boxes directly. sendEvent returns after the handler has run, and the request
        // count can be read at once.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(box, &in);
        QCOMPARE(m_cameras->methods(cam).mid(before), QStringList{QStringLiteral("getStreamFormat")});
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &out);
        // The one request more is the read made on focus in; leaving the box must add none.
        QCOMPARE(m_cameras->requests(cam).size(), before + 1);
    }
}

void TestUsbViewerWindow::failedStarts_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QStringList>("messages");
    // The *1 limits the fault to a single use, which is what lets the second Start in
    // failedStarts() succeed. -32602 is the JSON-RPC code for invalid parameters.
    QTest::newRow("quality refused") << "setEncodeConfig:error=-32602*1" << QString()
                                     << QStringList{kParameterError};
    QTest::newRow("quality unanswered") << "setEncodeConfig:empty*1" << QString()
                                        << QStringList{kParameterError};
    // Two boxes come up in a fixed order here, first the specific reason and then the general
    // message.
    QTest::newRow("size not offered") << QString() << "1000x1000" << QStringList({kNotSupported, kParameterError});
}

void TestUsbViewerWindow::failedStarts()
{
    QFETCH(QString, fault);
    QFETCH(QString, resolution);
    QFETCH(QStringList, messages);
    QStringList options;
    if (!fault.isEmpty())
        options << QStringLiteral("--fault") << fault;
    QVERIFY(m_cameras->plug(QStringLiteral("cam1"), camera(QStringLiteral("MV-A")), options) >= 0);
    QVERIFY(waitForInputs(1));
    auto window = newWindow();
    if (!resolution.isEmpty()) {
        // Selecting by text works only for an entry the box already has, so the unsupported size
        // is added first.
        window->resolutionBox()->addItem(resolution);
        window->resolutionBox()->setCurrentText(resolution);
    }

    // Must exist before the click: the message boxes open while the click is being handled, and it
    // does not return until they are answered. That is also why the texts can be compared right
    // after it.
    BoxCloser closer;
    QTest::mouseClick(window->startStopButton(), Qt::LeftButton);
    QCOMPARE(seenTexts(closer), messages);
    for (const SeenBox &box : closer.seen) {
        QCOMPARE(box.title, usbViewerPlainTitle());
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QVERIFY(box.hasWindowIcon);
    }
    QCOMPARE(window->streamState(), 0);
    QVERIFY(!window->driver());
    QVERIFY(!window->liveStartTimer().isActive());
    QVERIFY(window->startStopButton()->isEnabled());

    if (!fault.isEmpty()) {
        // The fault was used up: the next Start streams.
        QVERIFY(startStreaming(*window));
        QTest::mouseClick(window->startStopButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window->streamState(), 0, test_time::waitMs(1000));
    }
}

void TestUsbViewerWindow::noFirstPictureWithin10s()
{
    QVERIFY(m_cameras->plug(QStringLiteral("cam1"), camera(QStringLiteral("MV-A"))) >= 0);
    QVERIFY(waitForInputs(1));
    auto window = newWindow();
    BoxCloser closer;
    QTest::mouseClick(window->startStopButton(), Qt::LeftButton);
    // The picture signal is disconnected while the state is still 1 and before any wait. If the
    // event loop ran first, a picture could arrive and the watch would never expire.
    QCOMPARE(window->streamState(), 1);
    // The pictures never reach the window.
    QVERIFY(disconnect(window->driver(), &ClUvcDriver::sigImage, window.get(), &ClUvcStreamWidget::slotImage));
    QCOMPARE(window->liveStartTimer().interval(), 10000);
    QVERIFY(window->liveStartTimer().isSingleShot());
    // Real time, not stretched for slow machines, because the watch itself is a fixed 10 s.
    // Silence at 9 s rules out an early message, and the 3000 ms allowed below put the latest
    // moment at about 12 s.
    QTest::qWait(9000);
    QVERIFY(closer.seen.isEmpty());
    QCOMPARE(window->streamState(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(seenTexts(closer), QStringList{kParameterError}, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(window->streamState(), 0, test_time::waitMs(1000));
    QVERIFY(!window->driver());
}

void TestUsbViewerWindow::plugAndUnplugWhileStreaming()
{
    const int streamed = m_cameras->plug(QStringLiteral("cam1"), camera(QStringLiteral("MV-B")));
    QVERIFY(streamed >= 0);
    QVERIFY(waitForInputs(1));
    auto window = newWindow();
    QVERIFY(startStreaming(*window));

    // Another camera, listed before it: the streamed one stays selected.
    QVERIFY(m_cameras->plug(QStringLiteral("cam2"), camera(QStringLiteral("MV-A"))) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(window->listedSerials(), QStringList({"MV-A", "MV-B"}), test_time::waitMs(5000));
    // MV-A is inserted ahead of MV-B, so the streamed camera moves from index 0 to index 1. The
    // selection has to follow the serial; keeping the index would switch to the new camera.
    QCOMPARE(window->cameraBox()->currentText(), QStringLiteral("MV-B"));
    QCOMPARE(window->streamState(), 2);
    // The number itself does not matter. The counter has to pass it, which shows that pictures
    // still arrive after the list was rebuilt.
    const quint64 frames = window->frameCounter();
    QTRY_VERIFY_WITH_TIMEOUT(window->frameCounter() > frames, test_time::waitMs(2000));

    // The streamed camera goes: the stream ends with the parameter message.
    BoxCloser closer;
    QVERIFY(m_cameras->unplug(streamed));
    QTRY_COMPARE_WITH_TIMEOUT(window->streamState(), 0, test_time::waitMs(10000));
    QVERIFY(!window->driver());
    // How many boxes appear is left open, but there must be at least one and each must carry the
    // same text.
    QVERIFY(!closer.seen.isEmpty());
    for (const QString &text : seenTexts(closer))
        QCOMPARE(text, kParameterError);
    QTRY_COMPARE_WITH_TIMEOUT(window->listedSerials(), QStringList{QStringLiteral("MV-A")}, test_time::waitMs(5000));
    QCOMPARE(window->windowTitle(), usbViewerPlainTitle());
}

// A camera plugged in while the window is up stalls (SIGSTOP) right after it
// refused the scan's second request, so every later call on its link waits the
// link's full 5 s time-out. The window answers again once that one request ran
// out of its time (ClUvcManager::kExchangeMs); the camera counts as not
// answering, is asked nothing more in that scan and is not listed. The
// reference: the longest silence of the scan of a camera that answers, in
// this run.
void TestUsbViewerWindow::stalledCameraHoldsTheWindowOneExchange()
{
    // Removes any shortened reply time-out from the environment, so the link waits its full time
    // as it would outside the tests.
    qunsetenv("MORVU_SIM_REPLY_TIMEOUT_MS");
    auto window = newWindow();
    Ticker ticker;
    QTest::qWait(300);

    const int answering = m_cameras->plug(QStringLiteral("answering"), camera(QStringLiteral("MV-A")));
    QVERIFY(answering >= 0);
    // Restarted after the plug call, so time the test itself spent there does not count as the
    // window's silence.
    ticker.restart();
    QTRY_COMPARE_WITH_TIMEOUT(window->listedSerials(), QStringList{QStringLiteral("MV-A")}, test_time::waitMs(5000));
    // Lets another tick arrive, since a gap is recorded only when it ends.
    QTest::qWait(500);
    const qint64 reference = ticker.longest();
    QVERIFY(m_cameras->unplug(answering));
    QTRY_VERIFY_WITH_TIMEOUT(window->listedSerials().isEmpty(), test_time::waitMs(5000));
    QTest::qWait(300);

    const int stalling = m_cameras->plug(QStringLiteral("stalling"), camera(QStringLiteral("MV-S")),
                                         {QStringLiteral("--fault"), QStringLiteral("getFWVersion:reject")});
    QVERIFY(stalling >= 0);
    StallOnRequest stall(*m_cameras, stalling, QStringLiteral("getFWVersion"));
    ticker.restart();
    QTRY_VERIFY_WITH_TIMEOUT(stall.stalled(), test_time::waitMs(10000));
    QTest::qWait(500);
    const qint64 held = ticker.longest();
    qInfo("window silent for %lld ms at most (reference scan %lld ms)", held, reference);
    // The margin grows with the machine's speed but never drops below one second. A reference of
    // 120 ms adds 1000 ms, one of 500 ms adds 1500 ms. Waiting out the link's 5 s for each
    // remaining question would add up to far more than that.
    const qint64 limit = ClUvcManager::kExchangeMs + qMax<qint64>(1000, 3 * reference);
    QVERIFY2(held <= limit, qPrintable(QStringLiteral("the window did not answer for %1 ms (bound %2 ms)")
                                           .arg(held).arg(limit)));
    QVERIFY(window->listedSerials().isEmpty());
    // The refusal alone would not end the questions, as listingRules() shows for cameras with a
    // failed answer. Here the list stops at two because the camera no longer answers.
    QCOMPARE(m_cameras->methods(stalling), QStringList({"getProductionNumber", "getFWVersion"}));
}

// The window's thread held 4 s while 720p30 streams (as a camera that does not answer holds it): the
// pictures waiting meanwhile do not pile up, and the one shown next is the newest.
void TestUsbViewerWindow::busyWindowGetsTheNewestPicture()
{
    QJsonObject state = camera(QStringLiteral("MV-A"));
    state[QStringLiteral("uvc_width")] = 1280;
    state[QStringLiteral("uvc_height")] = 720;
    QVERIFY(m_cameras->plug(QStringLiteral("cam1"), state) >= 0);
    QVERIFY(waitForInputs(1));
    auto window = newWindow();
    BoxCloser closer;
    QCOMPARE(window->resolutionBox()->currentText(), QStringLiteral("1280x720"));
    QCOMPARE(window->frameRateBox()->currentText(), QStringLiteral("30 fps"));
    QVERIFY(startStreaming(*window));
    QSignalSpy pictures(window->driver(), &ClUvcDriver::sigImage);
    QTRY_VERIFY_WITH_TIMEOUT(pictures.count() >= 10, test_time::waitMs(20000)); // buffers in use
    // Taken only after ten pictures, so that buffers allocated once for streaming are part of the
    // baseline and do not count as growth.
    const qint64 before = memoryInUse();
    QVERIFY(before > 0);
    // Argument 1 of the signal is the picture's time in seconds; the check after the hold compares
    // against it.
    const double lastBefore = pictures.last().at(1).toDouble();

    // msleep and not qWait: qWait would run the event loop and deliver the pictures, so the window
    // would not be busy at all.
    QThread::msleep(4000);
    const qint64 after = memoryInUse();
    // Cleared before events are processed, so the count below covers only what this one pass
    // delivers.
    pictures.clear();
    QCoreApplication::processEvents();
    // At four bytes per pixel a 1280x720 picture takes about 3.5 MB. The 120 pictures of 4 s would
    // need over 400 MB, while the limit has room for about 14.
    QVERIFY2(after - before < 50 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 MB more").arg((after - before) / (1024 * 1024))));
    QCOMPARE(pictures.count(), 1);
    // The newest: taken in the last frame intervals of the hold, not at its start.
    const double shown = pictures.first().at(1).toDouble();
    // The oldest waiting picture would be only a frame or so after lastBefore. More than 3 s later
    // is possible only for one taken near the end of the 4 s hold.
    QVERIFY2(shown > lastBefore + 3.0, qPrintable(QStringLiteral("%1 after %2").arg(shown).arg(lastBefore)));
    QVERIFY(window->driver()->droppedPictures() > 0);
    QVERIFY2(closer.seen.isEmpty(), qPrintable(seenTexts(closer).join(QLatin1Char(' '))));
    window->stopStream();
    QTRY_COMPARE_WITH_TIMEOUT(window->streamState(), 0, test_time::waitMs(2000));
}

void TestUsbViewerWindow::picturesComeAtTheShownSize()
{
    QJsonObject state = camera(QStringLiteral("MV-A"));
    state[QStringLiteral("uvc_width")] = 1280;
    state[QStringLiteral("uvc_height")] = 720;
    QVERIFY(m_cameras->plug(QStringLiteral("cam1"), state) >= 0);
    QVERIFY(waitForInputs(1));
    auto window = newWindow();
    BoxCloser closer;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(startStreaming(*window));
    QSignalSpy pictures(window->driver(), &ClUvcDriver::sigImage);
    ClWidgetDrawImage *area = window->picture();
    // Worked out anew at each call from the area's present size, so the same lambda serves before
    // and after a resize.
    const auto shownSize = [area] { return ClWidgetDrawImage::targetRect(QSize(1280, 720), area->size()).size(); };
    // Drops what was recorded and waits for a new picture. The first one after a resize may still
    // have the old size, so the QTRY checks call this repeatedly. On a time-out it returns an
    // invalid size, which matches no shown size.
    const auto lastPictureSize = [&pictures] {
        pictures.clear();
        return pictures.wait(test_time::waitMs(5000)) ? pictures.last().at(0).value<QImage>().size() : QSize();
    };
    // The rest depends on this: if the area were as wide as the camera's picture, pictures sent at
    // full size could pass as well.
    QVERIFY(area->width() < 1280);
    QTRY_COMPARE_WITH_TIMEOUT(lastPictureSize(), shownSize(), test_time::waitMs(5000));

    // Larger and smaller again while streaming: each new area reaches the capture path.
    for (const QSize windowSize : {QSize(1500, 700), QSize(1100, 1000)}) {
        const QSize before = area->size();
        window->resize(windowSize);
        // Waits for the layout to take effect. Otherwise the next check could succeed with the old
        // area and the old picture size before the resize had done anything.
        QTRY_VERIFY_WITH_TIMEOUT(area->size() != before, test_time::waitMs(5000));
        QTRY_COMPARE_WITH_TIMEOUT(lastPictureSize(), shownSize(), test_time::waitMs(5000));
        qInfo() << "area" << area->size() << "picture" << shownSize();
    }
    QVERIFY2(closer.seen.isEmpty(), qPrintable(seenTexts(closer).join(QLatin1Char(' '))));
    window->stopStream();
    QTRY_COMPARE_WITH_TIMEOUT(window->streamState(), 0, test_time::waitMs(2000));
}

void TestUsbViewerWindow::closeQuestion_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No keeps window and stream") << false;
    QTest::newRow("Yes saves and ends the stream") << true;
}

void TestUsbViewerWindow::closeQuestion()
{
    QFETCH(bool, yes);
    QVERIFY(m_cameras->plug(QStringLiteral("cam1"), camera(QStringLiteral("MV-A"))) >= 0);
    QVERIFY(waitForInputs(1));
    auto window = newWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(startStreaming(*window));
    QSignalSpy closeLive(window.get(), &ClUvcStreamWidget::sigCloseLive);

    // Given the answer and created before close(), because the question is shown inside that call
    // and holds it until a button is pressed.
    BoxCloser closer(yes ? QMessageBox::Yes : QMessageBox::No);
    window->close();
    QCOMPARE(closer.seen.size(), 1);
    QCOMPARE(closer.seen.first().text, QStringLiteral("Do you want to exit the application?"));
    QCOMPARE(closer.seen.first().buttonTexts, QStringList({"No", "Yes"}));
    QCOMPARE(closer.seen.first().icon, QMessageBox::NoIcon);
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    if (!yes) {
        QVERIFY(window->isVisible());
        QCOMPARE(window->streamState(), 2);
        QCOMPARE(closeLive.count(), 0);
        // Holds only if no earlier run left the key behind, which is why the Yes row deletes the
        // settings file at its end. The key's spelling has to match the one the window writes.
        QVERIFY(!settings.contains(QStringLiteral("GEOMETORY")));
        // The window refused to close and still streams, so the stream is ended here before the
        // window is destroyed.
        QTest::mouseClick(window->startStopButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window->streamState(), 0, test_time::waitMs(1000));
        return;
    }
    QVERIFY(!window->isVisible());
    QCOMPARE(closeLive.count(), 1);
    // Checked without a wait: unlike Stop, which needs the event loop to run, closing has removed
    // the driver by the time close() returns.
    QVERIFY(!window->driver());
    QVERIFY(!settings.value(QStringLiteral("GEOMETORY")).toByteArray().isEmpty());
    QCOMPARE(settings.value(QStringLiteral("ISMAXIMIZED")).toBool(), false);
    // Deletes the saved geometry so that it cannot affect another run. The switch against update
    // checks is written again afterwards, so it holds whatever the deletion removed.
    QFile::remove(userSettingFilePath());
    writeAutoUpdate(false);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestUsbViewerWindow)
#include "test_usb_viewer_window.moc"
