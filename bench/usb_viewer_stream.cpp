// The USB viewer's window streaming 1920x1080 at 30 fps from a simulated
// camera on an X display, in MJPG and in YUYV:
// - pictures shown per second (the window's own count) beside the pictures
//   the capture path delivered in the same time (none may be lost on the way);
// - the process's CPU time per shown picture divided by the capture path's own
//   cost per picture, measured in the same run on the streaming thread.
// The simulated camera makes its pictures on the streaming thread (a real
// camera does that in its own hardware): that cost is measured in the same run
// and taken out of both sides.
//
// Usage: xvfb-run -a bench_usb_viewer_stream [seconds]   (default 10)
#include "common/cl_widget_draw_image.h"
#include "common/setting_files.h"
#include "platform/capture/capture.h"
#include "platform/capture/sim_frames.h"
#include "usb_viewer/cl_capture_callback.h"
#include "usb_viewer/cl_uvc_driver_morvu.h"
#include "usb_viewer/cl_uvc_stream_widget.h"
#include "usb_viewer/my_combo_box.h"
#include "usb_viewer/usb_viewer_startup.h"
#include "usb_viewer/usb_viewer_texts.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <ctime>

using namespace platform::capture;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The simulated camera's filter with its YUYV capabilities listed first, so
// that the window (which takes the first capability's format) streams YUYV.
class YuyvFirstFilter : public CaptureFilter {
public:
    explicit YuyvFirstFilter(std::shared_ptr<CaptureFilter> inner) : m_inner(std::move(inner))
    {
        int count = 0, size = 0;
        m_inner->GetNumberOfCapabilities(&count, &size);
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < count; ++i) {
                StreamCaps caps;
                if (m_inner->GetStreamCaps(i, &caps) >= 0 && (caps.mediaType.subtype == Subtype::YUYV) == (pass == 0))
                    m_order << i;
            }
        }
    }
    std::shared_ptr<CaptureFilter> inner() const { return m_inner; }
    QString devicePath() const override { return m_inner->devicePath(); }
    QString friendlyName() const override { return m_inner->friendlyName(); }
    HResult GetNumberOfCapabilities(int *count, int *size) override
    {
        return m_inner->GetNumberOfCapabilities(count, size);
    }
    HResult GetStreamCaps(int index, StreamCaps *caps) override
    {
        if (index < 0 || index >= m_order.size())
            return E_InvalidArg;
        return m_inner->GetStreamCaps(m_order.at(index), caps);
    }
    HResult SetFormat(const MediaType &type) override { return m_inner->SetFormat(type); }
    HResult GetFormat(MediaType *type) override { return m_inner->GetFormat(type); }
    bool supports(PropertySet set) const override { return m_inner->supports(set); }
    HResult GetRange(PropertySet set, long property, PropertyRange *range) override
    {
        return m_inner->GetRange(set, property, range);
    }
    HResult Get(PropertySet set, long property, qint32 *value, qint32 *flags) override
    {
        return m_inner->Get(set, property, value, flags);
    }
    HResult Set(PropertySet set, long property, qint32 value, qint32 flags) override
    {
        return m_inner->Set(set, property, value, flags);
    }
    KsCaptureFilter *ksFilter() override { return m_inner->ksFilter(); }

private:
    std::shared_ptr<CaptureFilter> m_inner;
    QList<int> m_order;
};

class YuyvFirstBackend : public Backend {
public:
    explicit YuyvFirstBackend(Backend &inner) : m_inner(inner) {}
    QList<platform::VideoInput> videoInputs() override { return m_inner.videoInputs(); }
    std::shared_ptr<CaptureFilter> bindFilter(const platform::VideoInput &input) override
    {
        auto filter = m_inner.bindFilter(input);
        return filter ? std::make_shared<YuyvFirstFilter>(filter) : nullptr;
    }
    std::unique_ptr<FilterGraph> createGraph(std::shared_ptr<CaptureFilter> filter) override
    {
        auto wrapped = std::dynamic_pointer_cast<YuyvFirstFilter>(filter);
        return m_inner.createGraph(wrapped ? wrapped->inner() : filter);
    }
    QList<AudioInput> audioInputs() override { return m_inner.audioInputs(); }
    quint32 waveInDeviceInterface(int waveInId, QString *path) override
    {
        return m_inner.waveInDeviceInterface(waveInId, path);
    }

private:
    Backend &m_inner;
};

// What the simulated camera spends making one picture (render and JPEG or packing).
double productionMs(bool mjpg)
{
    SimPicture picture(kWidth, kHeight);
    std::vector<uchar> bytes;
    constexpr int kPictures = 60;
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const double t0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < kPictures; ++i) {
            picture.render(quint64(i));
            if (mjpg)
                picture.jpeg(&bytes);
            else
                picture.packed422(&bytes);
        }
        best = qMin(best, (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0) * 1000.0 / kPictures);
    }
    return best;
}

struct Figures {
    double shownPerSecond = 0;
    double deliveredPerSecond = 0;
    double paintsPerSecond = 0;
    qint64 lost = 0;
    double processMsPerShown = 0;
    double streamMsPerPicture = 0;
    double productionMs = 0;
    QString format;
};

// Counts the picture widget's paints.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

bool measure(bool mjpg, int seconds, Figures *figures)
{
    ClUvcStreamWidget window;
    window.setWindowTitle(usbViewerPlainTitle());
    window.initialize();
    prepareUsbViewerWindow(&window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || window.cameraBox()->count() != 1)
        return false;
    PaintCounter paintCounter;
    window.picture()->installEventFilter(&paintCounter);

    // The tool bar offers at most 15 fps at 1920x1080 (the camera's load
    // rule), so the start is made as Start makes it, at 30 fps.
    const QString serial = window.cameraBox()->currentText();
    window.setStreamState(ClUvcStreamWidget::StateStarting);
    if (!window.startStream(window.devicePathOf(serial), kWidth, kHeight, 10000000 / 30))
        return false;
    QDeadlineTimer started(10000);
    while (window.streamState() != ClUvcStreamWidget::StateStreaming && !started.hasExpired())
        QTest::qWait(10);
    if (window.streamState() != ClUvcStreamWidget::StateStreaming)
        return false;
    figures->format = window.driver()->formatCode() == ClUvcDriver::FormatMJPG ? QStringLiteral("MJPG")
                                                                                : QStringLiteral("YUYV");

    // Delivered pictures and the streaming thread's CPU clock, read on that thread.
    std::atomic<qint64> delivered{0};
    std::atomic<double> streamCpu{0};
    ClCaptureCallBack *callback = window.driver()->sampleCallback();
    QObject::connect(callback, &ClCaptureCallBack::sigImage, callback, [&](QImage, double) {
        streamCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        ++delivered;
    }, Qt::DirectConnection);

    QTest::qWait(2000);   // warm-up
    const qint64 delivered0 = delivered;
    const double stream0 = streamCpu;
    const quint64 shown0 = window.frameCounter();
    const int paints0 = paintCounter.paints;
    const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const double process1 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const qint64 deliveredCount = delivered - delivered0;
    const double streamSeconds = streamCpu - stream0;
    const quint64 shown = window.frameCounter() - shown0;
    const int paints = paintCounter.paints - paints0;

    QTest::mouseClick(window.startStopButton(), Qt::LeftButton);
    QDeadlineTimer stopped(5000);
    while (window.streamState() != ClUvcStreamWidget::StateStopped && !stopped.hasExpired())
        QTest::qWait(10);

    figures->shownPerSecond = shown / elapsed;
    figures->deliveredPerSecond = deliveredCount / elapsed;
    figures->paintsPerSecond = paints / elapsed;
    // Pictures still queued at the end of the window are not lost.
    figures->lost = qMax<qint64>(0, deliveredCount - qint64(shown) - 2);
    figures->processMsPerShown = shown ? (process1 - process0) * 1000.0 / shown : 0;
    figures->streamMsPerPicture = deliveredCount ? streamSeconds * 1000.0 / deliveredCount : 0;
    figures->productionMs = productionMs(mjpg);
    return true;
}

void report(const Figures &f, double goal)
{
    const double path = f.streamMsPerPicture - f.productionMs;
    const double window = f.processMsPerShown - f.productionMs;
    const double ratio = path > 0 ? window / path : 0;
    std::printf("%s: shown %.1f/s, delivered %.1f/s, painted %.1f/s, lost %lld\n", qPrintable(f.format),
                f.shownPerSecond, f.deliveredPerSecond, f.paintsPerSecond, static_cast<long long>(f.lost));
    std::printf("%s: process %.2f ms/picture, streaming thread %.2f ms, camera's making %.2f ms: "
                "window %.2f ms, capture path %.2f ms\n",
                qPrintable(f.format), f.processMsPerShown, f.streamMsPerPicture, f.productionMs, window, path);
    std::printf("usb_viewer_%s_shown_per_second: %.1f (goal >= 30, none lost): %s\n", qPrintable(f.format.toLower()),
                f.shownPerSecond, (f.shownPerSecond >= 29.5 && f.lost == 0) ? "met" : "missed");
    std::printf("usb_viewer_%s_cpu_per_picture: %.2f (goal <= %.1f): %s\n", qPrintable(f.format.toLower()), ratio,
                goal, ratio <= goal ? "met" : "missed");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X display: xvfb-run -a %s\n", argv[0]);
        return 2;
    }
    // A private profile and camera folder: nothing of the user's is touched.
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        const QString dir = root.filePath(QString::fromLatin1(name));
        QDir().mkpath(dir);
        qputenv(name, QFile::encodeName(dir));
    }
    QDir().mkpath(root.filePath(QStringLiteral("sim")));
    qputenv("MORVU_SIM_DIR", QFile::encodeName(root.filePath(QStringLiteral("sim"))));
    qputenv("MORVU_PLATFORM", "sim");
    qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    QCoreApplication::setApplicationName(QStringLiteral("Morvu USB Viewer"));
    writeAutoUpdate(false);
    applyUsbViewerStyle(app, 1.0);

    QFile state(root.filePath(QStringLiteral("state.json")));
    if (!state.open(QIODevice::WriteOnly))
        return 1;
    state.write("{\"wifi_enable\":false,\"uvc_width\":1920,\"uvc_height\":1080,\"uvc_fps\":30,"
                "\"rec_width\":1280,\"rec_height\":720,\"rec_fps\":15}");
    state.close();
    QProcess camera;
    camera.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("morvu-camsim")),
                 {QStringLiteral("--usb"), QStringLiteral("--usb-name"), QStringLiteral("bench"),
                  QStringLiteral("--pending-polls"), QStringLiteral("0"), QStringLiteral("--state"),
                  state.fileName()});
    QDeadlineTimer plugged(10000);
    while (backend().videoInputs().isEmpty() && !plugged.hasExpired())
        QTest::qWait(20);

    int status = 0;
    Figures mjpg;
    if (measure(true, seconds, &mjpg))
        report(mjpg, 1.3);
    else
        status = 1;

    YuyvFirstBackend yuyvFirst(backend());
    setBackendForTesting(&yuyvFirst);
    Figures yuyv;
    if (measure(false, seconds, &yuyv))
        report(yuyv, 1.6);
    else
        status = 1;
    setBackendForTesting(nullptr);

    camera.terminate();
    camera.waitForFinished(5000);
    if (status)
        std::fprintf(stderr, "the stream did not start\n");
    return status;
}
