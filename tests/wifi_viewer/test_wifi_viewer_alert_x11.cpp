// The Wi-Fi viewer's title-bar alert on a private X server (Xvfb) against the
// simulated camera's RTSP stream: the attention state is on while fewer
// pictures than the threshold's share of the chosen rate arrive, whether the
// window is active or not, off as soon as the rate recovers, after Stop and
// after the camera is gone. The settings come from the file, as the user
// sets them. With MORVU_TEST_WM set the X server has that window manager,
// which may refuse the attention state to the active window: there the
// urgency hint shows the alert.
#include "tests/gravik_window/x_session.h"
#include "tests/peers/box_closer.h"
#include "tests/peers/signal_silence.h"
#include "tests/peers/test_time.h"
#include "tests/wifi_viewer/net_camera.h"
#include "tests/wifi_viewer/viewer_testing.h"
#include "tests/x_attention/x_attention.h"
#include "wifi_viewer/cl_stream_decoder.h"
#include "wifi_viewer/cl_stream_widget.h"
#include "wifi_viewer/wifi_settings.h"

#include <QApplication>
#include <QJsonObject>
#include <QPushButton>
#include <QtTest>

#include <cstdio>

namespace {

const XWindowManager *s_windowManager = nullptr;

// Time for a window manager to carry out a change of the state the program
// asked for: as long as the test's time-out allows, since a loaded machine
// delays it. Without one the change is the program's own and is there at once.
int settleMs()
{
    return s_windowManager->runs() ? test_time::waitMs(2000) : 0;
}

} // namespace

class TestWifiViewerAlertX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initViewerResources();
        switchOffAutoUpdate();
        useNoSoundServer();
    }
    void alertFollowsTheRate();
};

void TestWifiViewerAlertX11::alertFollowsTheRate()
{
    auto camera = std::make_unique<NetCamera>();
    QVERIFY2(camera->start(QJsonObject{{"wifi_width", 320}, {"wifi_height", 240}, {"wifi_fps", 30},
                                       {"stream_type", 0}, {"wifi_bps", 4000000}, {"wifi_quality", 80},
                                       {"wifi_gop", 5}}),
             qPrintable(camera->errorText()));
    storeChoice(QStringLiteral("320x240"), 6, 0);
    writeViewerSettings(true, true, 50, 4000000, 80);

    ClStreamWidget window;
    window.initialize();
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget other; // takes the focus from the viewer
    other.setGeometry(700, 0, 100, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    const quintptr x = window.winId();
    BoxCloser closer; // no message until the camera goes, and that one is answered

    window.startStopButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.streamState(), int(ClStreamWidget::STATE_STREAMING), test_time::waitMs(20000));
    QTRY_VERIFY_WITH_TIMEOUT(window.measuredFrameRate() >= 20, test_time::waitMs(5000));
    QVERIFY(waitForXAlert(x, false, true, settleMs()));

    for (QWidget *active : {static_cast<QWidget *>(&window), &other}) {
        active->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), active, test_time::waitMs(5000));
        {
            // No pictures reach the window: the rate falls to 0.
            const QSignalBlocker noPictures(window.decoder());
            const bool stateToo = !s_windowManager->runs() || active != &window;
            QVERIFY2(waitForXAlert(x, true, stateToo, 4000 + settleMs()), active == &window ? "active" : "inactive");
            QCOMPARE(QApplication::activeWindow(), active);
        }
        QVERIFY2(waitForXAlert(x, false, true, 4000 + settleMs()), active == &window ? "active" : "inactive");
    }

    // Stop while it is on: off at once. The window deletes its decoder once stopped.
    {
        const SignalSilence noPictures(window.decoder());
        QVERIFY(waitForXAlert(x, true, true, 4000 + settleMs()));
        window.startStopButton()->click();
        QVERIFY(waitForXAlert(x, false, true, settleMs()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(window.streamState(), int(ClStreamWidget::STATE_IDLE), test_time::waitMs(5000));
    QTest::qWait(1200); // no tick turns it on again
    QVERIFY(waitForXAlert(x, false, true, 0));

    // The camera gone while it is on: off with the stream's end.
    window.startStopButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(window.streamState(), int(ClStreamWidget::STATE_STREAMING), test_time::waitMs(20000));
    QTRY_VERIFY_WITH_TIMEOUT(window.measuredFrameRate() >= 0, test_time::waitMs(3000));
    // The pictures stop reaching the window; its error report still does.
    QVERIFY(disconnect(window.decoder(), &ClStreamDecoder::sigImage, &window, nullptr));
    QVERIFY(waitForXAlert(x, true, true, 4000 + settleMs()));
    QVERIFY(closer.seen.isEmpty());
    QVERIFY(camera->kill());
    QTRY_COMPARE_WITH_TIMEOUT(window.streamState(), int(ClStreamWidget::STATE_IDLE), test_time::waitMs(10000));
    QVERIFY(waitForXAlert(x, false, true, settleMs()));
    QVERIFY(!closer.seen.isEmpty());
}

int main(int argc, char *argv[])
{
    // The X server comes first: the application connects to it.
    XSession session;
    if (!session.start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const QProcessEnvironment env = session.environment();
    qputenv("DISPLAY", env.value(QStringLiteral("DISPLAY")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("XAUTHORITY");
    XWindowManager windowManager;
    if (!windowManager.start()) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(windowManager.name()));
        return 1;
    }
    s_windowManager = &windowManager;
    QApplication app(argc, argv);
    TestWifiViewerAlertX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wifi_viewer_alert_x11.moc"
