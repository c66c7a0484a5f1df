// The JPEG mode against the simulated camera on a private X server (Xvfb)
// when the window's thread is held longer than the no-picture watchdogs: by a
// slot that blocks, with or without the most requests in flight, or by the X
// server stopped. No request can go out meanwhile, so on resume the pictures
// flow again instead of the stream ending; a camera that is really gone still
// ends the stream with the message the watchdog's time after its last picture.
#include "tests/gravik_window/x_session.h"
#include "tests/peers/box_closer.h"
#include "tests/wifi_viewer/net_camera.h"
#include "tests/wifi_viewer/viewer_testing.h"
#include "wifi_viewer/cl_mjpeg_stream.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "tests/peers/test_time.h"

namespace {

const XSession *s_session = nullptr;
// Past both watchdogs' time.
constexpr int HOLD_MS = ClMJpegStream::WATCHDOG_MS + 5000;

enum class Hold { Slot, SlotTwoInFlight, XServerStopped };

// A stream of 320x240 pictures at 30 fps from a camera of its own, shown.
struct Streaming {
    NetCamera camera;
    std::unique_ptr<ClStreamWidget> window;

    bool start()
    {
        if (!camera.start(QJsonObject{{"wifi_width", 320}, {"wifi_height", 240}, {"wifi_fps", 30},
                                      {"stream_type", 1}, {"wifi_bps", 4000000}, {"wifi_quality", 80},
                                      {"wifi_gop", 5}}))
            return false;
        storeChoice(QStringLiteral("320x240"), 6, 1);
        window = std::make_unique<ClStreamWidget>();
        window->initialize();
        window->show();
        window->startStopButton()->click();
        return QTest::qWaitFor([&] { return window->streamState() == ClStreamWidget::STATE_STREAMING; }, test_time::waitMs(20000))
               && QTest::qWaitFor([&] { return window->frameCount() > 3; }, test_time::waitMs(10000));
    }
};

// Sends a signal to a process after a delay, from a thread of its own; waits for it when it goes.
class SignalLater {
public:
    SignalLater() = default;
    SignalLater(qint64 pid, int signal, int delayMs)
        : m_thread([pid, signal, delayMs] {
            QThread::msleep(ulong(delayMs));
            ::kill(pid_t(pid), signal);
        })
    {
    }
    SignalLater &operator=(SignalLater &&other) = default;
    ~SignalLater()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

} // namespace

Q_DECLARE_METATYPE(Hold)

class TestJpegHold : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initViewerResources();
        switchOffAutoUpdate();
        useNoSoundServer();
    }
    void heldThread_data();
    void heldThread();
    void cameraGone();
};

void TestJpegHold::heldThread_data()
{
    QTest::addColumn<Hold>("hold");
    QTest::newRow("slot blocks") << Hold::Slot;
    QTest::newRow("slot blocks, most requests in flight") << Hold::SlotTwoInFlight;
    QTest::newRow("X server stopped") << Hold::XServerStopped;
}

void TestJpegHold::heldThread()
{
    QFETCH(Hold, hold);
    Streaming live;
    QVERIFY2(live.start(), qPrintable(live.camera.errorText()));
    ClStreamWidget &window = *live.window;
    QCOMPARE(window.pictureWatchdog()->interval(), ClMJpegStream::WATCHDOG_MS);
    QCOMPARE(window.mjpegStream()->watchdogTimer().interval(), ClMJpegStream::WATCHDOG_MS);
    BoxCloser boxes;

    SignalLater resume;
    QElapsedTimer held;
    held.start();
    if (hold == Hold::XServerStopped) {
        const qint64 server = s_session->processId();
        QCOMPARE(::kill(pid_t(server), SIGSTOP), 0);
        resume = SignalLater(server, SIGCONT, HOLD_MS);
        // The window's thread soon waits on the X server.
        while (held.elapsed() < HOLD_MS + 500)
            QTest::qWait(100);
    } else {
        if (hold == Hold::SlotTwoInFlight) {
            // The camera answers the requests in flight only while the window's thread is held.
            const qint64 camera = live.camera.processId();
            QCOMPARE(::kill(pid_t(camera), SIGSTOP), 0);
            resume = SignalLater(camera, SIGCONT, 1000);
            QTRY_COMPARE_WITH_TIMEOUT(window.mjpegStream()->requestsInFlight(),
                                      window.mjpegStream()->maxMultiRequestNum(), test_time::waitMs(5000));
        }
        QTimer::singleShot(0, &window, [] { QThread::msleep(HOLD_MS); });
        QTest::qWait(100);
    }
    QVERIFY(held.elapsed() >= HOLD_MS);

    const quint64 before = window.frameCount();
    QTest::qWait(3000);
    QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.seen.isEmpty() ? QString() : boxes.seen.first().text));
    QCOMPARE(window.streamState(), int(ClStreamWidget::STATE_STREAMING));
    QVERIFY(window.mjpegStream()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(window.frameCount() >= before + 10, test_time::waitMs(10000));
}

// The camera gone: the message once the watchdog's time has passed without a picture.
void TestJpegHold::cameraGone()
{
    Streaming live;
    QVERIFY2(live.start(), qPrintable(live.camera.errorText()));
    ClStreamWidget &window = *live.window;
    BoxCloser boxes;
    QElapsedTimer sinceGone;
    QVERIFY(live.camera.kill());
    sinceGone.start();
    const quint64 last = window.frameCount();
    QTRY_VERIFY_WITH_TIMEOUT(!boxes.seen.isEmpty(), 2 * ClMJpegStream::WATCHDOG_MS);
    const qint64 took = sinceGone.elapsed();
    QVERIFY2(took >= ClMJpegStream::WATCHDOG_MS - 1000 && took <= ClMJpegStream::WATCHDOG_MS + 5000,
             qPrintable(QString::number(took)));
    QCOMPARE(boxes.seen.first().text, QStringLiteral("An error occurred. Please check the parameter"));
    QTRY_COMPARE_WITH_TIMEOUT(window.streamState(), int(ClStreamWidget::STATE_IDLE), test_time::waitMs(5000));
    QVERIFY(window.frameCount() <= last + 2);
    QVERIFY(!window.mjpegStream()->isRunning());
    QCOMPARE(boxes.seen.size(), 1);
}

int main(int argc, char *argv[])
{
    // The X server comes first: the application connects to it.
    XSession session;
    if (!session.start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    s_session = &session;
    const QProcessEnvironment env = session.environment();
    qputenv("DISPLAY", env.value(QStringLiteral("DISPLAY")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("XAUTHORITY");
    QApplication app(argc, argv);
    TestJpegHold test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_jpeg_hold.moc"
