// The USB viewer's window streaming 1920x1080 at 30 fps from a simulated
// camera on an X display, in MJPG and in YUYV: the process's CPU time per
// shown picture divided by a fixed reference, the conversion (YUYV) or
// decoding (MJPG) of the camera's own frames plus one upright copy, measured
// in the same run (as the capture path benchmark measures it: the upright
// copies rotate through as many picture buffers as the program's path used);
// also the pictures shown per second beside those the capture path delivered
// in the same time, and the capture path's own cost on the streaming thread.
//
// The window runs in the program's own event loop (QApplication::exec, as the
// viewer's main runs it), never in a test helper's waiting loop, which costs
// CPU time of its own.
// The simulated camera makes its pictures on the streaming thread (a real
// camera does that in its own hardware): that work is timed in the same run,
// as it happens, and taken out of both sides.
// Each run measures both formats; each goal line is the median of the runs'
// ratios.
//
// Usage: xvfb-run -a bench_usb_viewer_stream [seconds] [runs]   (default 10, 3)
//        xvfb-run -a bench_usb_viewer_stream --hold SECONDS   (one run of each format: the process's utime+stime
//        from /proc over that time, no goal lines)
#include "bench/bench_figures.h"
#include "common/cl_widget_draw_image.h"
#include "common/setting_files.h"
#include "platform/capture/capture.h"
#include "platform/capture/graph.h"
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
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <libyuv/convert_argb.h>
#include <turbojpeg.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unistd.h>
#include <set>
#include <vector>

using namespace platform::capture;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

constexpr int kKeptFrames = 4;      // camera frames kept for the reference, served to it in turn
constexpr int kReferenceWarmUp = 10;
constexpr int kReferencePictures = 150;

// The camera's work so far: CPU time of the streaming thread inside the simulated camera's source.
std::atomic<double> g_cameraMs{0};

// Frames as the camera sent them, for the reference.
struct KeptFrame {
    Subtype subtype = Subtype::Unknown;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    std::vector<uchar> bytes;
};
std::mutex g_keptMutex;
std::vector<KeptFrame> g_kept;   // the current stream's first frames

// The simulated camera's source, its work timed on the streaming thread as it happens.
class TimedSource : public FrameSource {
public:
    explicit TimedSource(std::unique_ptr<FrameSource> inner) : m_inner(std::move(inner)) {}
    Next next(RawFrame *frame, int timeoutMs, HResult *error) override
    {
        const double start = bench::cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const Next result = m_inner->next(frame, timeoutMs, error);
        g_cameraMs = g_cameraMs + (bench::cpuMs(CLOCK_THREAD_CPUTIME_ID) - start);
        if (result == Next::Frame && m_kept < kKeptFrames) {   // in the warm-up only
            ++m_kept;
            KeptFrame kept{frame->subtype, frame->width, frame->height, frame->stride,
                           std::vector<uchar>(frame->data, frame->data + frame->bytes)};
            std::lock_guard<std::mutex> lock(g_keptMutex);
            g_kept.push_back(std::move(kept));
        }
        return result;
    }
    void release(const RawFrame &frame) override { m_inner->release(frame); }

private:
    std::unique_ptr<FrameSource> m_inner;
    int m_kept = 0;
};

// The simulated camera's filter with its stream timed and, when asked, its YUYV capabilities listed first, so
// that the window (which takes the first capability's format) streams YUYV.
class BenchFilter : public StreamingFilter {
public:
    BenchFilter(std::shared_ptr<StreamingFilter> inner, bool yuyvFirst) : m_inner(std::move(inner))
    {
        int count = 0, size = 0;
        m_inner->GetNumberOfCapabilities(&count, &size);
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < count; ++i) {
                StreamCaps caps;
                const bool yuyv = m_inner->GetStreamCaps(i, &caps) >= 0 && caps.mediaType.subtype == Subtype::YUYV;
                if (!yuyvFirst ? pass == 0 : yuyv == (pass == 0))
                    m_order << i;
            }
        }
    }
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
    HResult openStream(std::unique_ptr<FrameSource> *source) override
    {
        std::unique_ptr<FrameSource> inner;
        const HResult result = m_inner->openStream(&inner);
        if (result >= 0 && inner)
            *source = std::make_unique<TimedSource>(std::move(inner));
        return result;
    }
    void setStreaming(bool streaming) override { m_inner->setStreaming(streaming); }

private:
    std::shared_ptr<StreamingFilter> m_inner;
    QList<int> m_order;
};

// The simulated backend with the filter above; the graph is the one every backend builds.
class BenchBackend : public Backend {
public:
    explicit BenchBackend(Backend &inner) : m_inner(inner) {}
    bool yuyvFirst = false;
    QList<platform::VideoInput> videoInputs() override { return m_inner.videoInputs(); }
    std::shared_ptr<CaptureFilter> bindFilter(const platform::VideoInput &input) override
    {
        auto filter = std::dynamic_pointer_cast<StreamingFilter>(m_inner.bindFilter(input));
        return filter ? std::make_shared<BenchFilter>(filter, yuyvFirst) : nullptr;
    }
    std::unique_ptr<FilterGraph> createGraph(std::shared_ptr<CaptureFilter> filter) override
    {
        return makeStreamingGraph(std::dynamic_pointer_cast<StreamingFilter>(filter),
                                  dynamic_cast<AudioBackend *>(&m_inner));
    }
    QList<AudioInput> audioInputs() override { return m_inner.audioInputs(); }
    quint32 waveInDeviceInterface(int waveInId, QString *path) override
    {
        return m_inner.waveInDeviceInterface(waveInId, path);
    }

private:
    Backend &m_inner;
};

// Runs the program's own event loop for ms milliseconds.
void runEventLoop(int ms)
{
    QTimer::singleShot(ms, qApp, [] { QCoreApplication::exit(0); });
    QApplication::exec();
}

// What the streaming thread has done: read there, at each delivered picture.
struct StreamClock {
    qint64 delivered = 0;
    double cpuMs = 0;       // the streaming thread's CPU time
    double cameraMs = 0;    // of it, the camera's work
};

struct Figures {
    QString format;
    double shownPerSecond = NAN;
    double deliveredPerSecond = NAN;
    double processMsPerShown = NAN;   // less the camera's work
    double pathMsPerPicture = NAN;    // the streaming thread's, less the camera's work
    double cameraMsPerPicture = NAN;
    double guiMsPerShown = NAN;       // of the process's, the window's thread (this one)
    QSize pictureSize;                // of the pictures the window got
    int pathBuffers = 0;              // distinct picture buffers the path's measured pictures came in
    double referenceMs = NAN;         // conversion or decoding plus one upright copy, per picture
    double procCpuSeconds = NAN;      // the process's utime+stime from /proc over the measured time (camera's work in)
    double elapsedSeconds = NAN;
};

// utime+stime of this process from /proc/self/stat, in seconds.
double procCpuSeconds()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return NAN;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return NAN;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks;
}

// The rows of a bottom-up picture copied upright into dst: the reference's one upright copy.
void flipRows(const uchar *src, uchar *dst, int width, int height)
{
    const std::size_t line = std::size_t(width) * 4;
    for (int row = 0; row < height; ++row)
        std::memcpy(dst + row * line, src + std::size_t(height - 1 - row) * line, line);
}

// The reference per picture, this thread's CPU time: the kept frames in turn, each converted (or decoded) into
// one picture and copied upright into the next of `buffers` pictures.
double referenceMs(const std::vector<KeptFrame> &frames, int buffers)
{
    if (frames.empty())
        return NAN;
    const int width = frames.front().width;
    const int height = frames.front().height;
    std::vector<uchar> out(std::size_t(width) * height * 4);
    std::vector<std::vector<uchar>> upright(std::size_t(qMax(1, buffers)), std::vector<uchar>(out.size(), 0));
    tjhandle decoder = tjInitDecompress();
    bool ok = decoder != nullptr;
    double start = 0;
    for (int i = 0; i < kReferenceWarmUp + kReferencePictures && ok; ++i) {
        if (i == kReferenceWarmUp)
            start = bench::cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const KeptFrame &frame = frames[std::size_t(i) % frames.size()];
        if (frame.subtype == Subtype::MJPG) {
            ok = tjDecompress2(decoder, frame.bytes.data(), static_cast<unsigned long>(frame.bytes.size()),
                               out.data(), width, width * 4, height, TJPF_BGRX, 0) == 0;
        } else {
            const int stride = int(frame.stride ? frame.stride : std::size_t(width) * 2);
            ok = libyuv::YUY2ToARGB(frame.bytes.data(), stride, out.data(), width * 4, width, height) == 0;
        }
        flipRows(out.data(), upright[std::size_t(i) % upright.size()].data(), width, height);
    }
    const double perPicture = (bench::cpuMs(CLOCK_THREAD_CPUTIME_ID) - start) / kReferencePictures;
    if (decoder)
        tjDestroy(decoder);
    return ok ? perPicture : NAN;
}

bool measure(int seconds, Figures *figures)
{
    ClUvcStreamWidget window;
    window.setWindowTitle(usbViewerPlainTitle());
    window.initialize();
    prepareUsbViewerWindow(&window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || window.cameraBox()->count() != 1)
        return false;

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

    std::mutex streamMutex;
    StreamClock stream;
    bool counting = false;
    std::set<const uchar *> buffers;
    const QPointer<ClCaptureCallBack> callback = window.driver()->sampleCallback();
    QObject::connect(callback, &ClCaptureCallBack::sigImage, callback, [&](QImage img, double) {
        const double cpu = bench::cpuMs(CLOCK_THREAD_CPUTIME_ID);
        std::lock_guard<std::mutex> lock(streamMutex);
        ++stream.delivered;
        stream.cpuMs = cpu;
        stream.cameraMs = g_cameraMs;
        figures->pictureSize = img.size();
        if (counting)
            buffers.insert(img.constBits());
    }, Qt::DirectConnection);
    const auto streamNow = [&] {
        std::lock_guard<std::mutex> lock(streamMutex);
        return stream;
    };

    runEventLoop(2000);   // warm-up
    {
        std::lock_guard<std::mutex> lock(streamMutex);
        counting = true;
    }
    const StreamClock stream0 = streamNow();
    const quint64 shown0 = window.frameCounter();
    const double process0 = bench::cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const double camera0 = g_cameraMs;
    const double gui0 = bench::cpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double procCpu0 = procCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runEventLoop(seconds * 1000);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    figures->procCpuSeconds = procCpuSeconds() - procCpu0;
    figures->elapsedSeconds = elapsed;
    const double process1 = bench::cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const double gui1 = bench::cpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double camera1 = g_cameraMs;
    const StreamClock stream1 = streamNow();
    const quint64 shown = window.frameCounter() - shown0;
    {
        std::lock_guard<std::mutex> lock(streamMutex);
        counting = false;
        figures->pathBuffers = int(buffers.size());
    }

    QTest::mouseClick(window.startStopButton(), Qt::LeftButton);
    QDeadlineTimer stopped(5000);
    while (window.streamState() != ClUvcStreamWidget::StateStopped && !stopped.hasExpired())
        QTest::qWait(10);
    if (callback)   // stopping deletes it, and with it the connection
        QObject::disconnect(callback, &ClCaptureCallBack::sigImage, callback, nullptr);

    const qint64 delivered = stream1.delivered - stream0.delivered;
    if (shown == 0 || delivered == 0)
        return false;
    figures->shownPerSecond = shown / elapsed;
    figures->deliveredPerSecond = delivered / elapsed;
    figures->processMsPerShown = (process1 - process0 - (camera1 - camera0)) / double(shown);
    figures->pathMsPerPicture = (stream1.cpuMs - stream0.cpuMs - (stream1.cameraMs - stream0.cameraMs)) / delivered;
    figures->cameraMsPerPicture = (stream1.cameraMs - stream0.cameraMs) / delivered;
    figures->guiMsPerShown = (gui1 - gui0) / double(shown);
    std::vector<KeptFrame> kept;
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        kept.swap(g_kept);
    }
    figures->referenceMs = referenceMs(kept, figures->pathBuffers);
    return !std::isnan(figures->referenceMs);
}

void print(int run, const Figures &f)
{
    std::printf("run %d, %s: shown %.1f/s of %.1f/s delivered at %dx%d; camera's work %.2f ms/picture (taken out); "
                "process %.2f ms per shown picture (window's thread %.2f ms), capture path %.2f ms per picture "
                "(%d picture buffers); reference (%s + one upright copy) %.2f ms per picture\n",
                run, qPrintable(f.format), f.shownPerSecond, f.deliveredPerSecond, f.pictureSize.width(),
                f.pictureSize.height(), f.cameraMsPerPicture, f.processMsPerShown, f.guiMsPerShown,
                f.pathMsPerPicture, f.pathBuffers, f.format == QLatin1String("MJPG") ? "decoding" : "conversion",
                f.referenceMs);
    std::fflush(stdout);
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
    app.setQuitOnLastWindowClosed(false);
    const bool hold = argc > 2 && qstrcmp(argv[1], "--hold") == 0;
    const int seconds = hold ? qMax(1, atoi(argv[2])) : argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    const int runs = hold ? 1 : argc > 2 ? qMax(bench::kRuns, atoi(argv[2])) : bench::kRuns;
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

    BenchBackend bench(backend());
    setBackendForTesting(&bench);
    std::printf("frames: 1920x1080 at 30 fps from the simulated camera, %d s per format and run, %d runs; "
                "process and streaming-thread CPU time less the camera's work\n",
                seconds, runs);
    std::vector<double> ratios[2];
    for (int run = 1; run <= runs; ++run) {
        for (int format = 0; format < 2; ++format) {
            bench.yuyvFirst = format == 1;
            Figures f;
            const bool measured = measure(seconds, &f) && f.format == QLatin1String(format ? "YUYV" : "MJPG");
            if (!measured)
                std::printf("run %d, %s: the stream did not run\n", run, format ? "YUYV" : "MJPG");
            else
                print(run, f);
            if (measured && hold)
                std::printf("hold, %s: the process's utime+stime from /proc: %.2f s over %.1f s (%.1f%% of one core; "
                            "the simulated camera's work included)\n",
                            qPrintable(f.format), f.procCpuSeconds, f.elapsedSeconds,
                            100.0 * f.procCpuSeconds / f.elapsedSeconds);
            ratios[format].push_back(measured ? bench::ratio(f.processMsPerShown, f.referenceMs) : NAN);
        }
    }
    setBackendForTesting(nullptr);
    if (hold) {
        camera.terminate();
        camera.waitForFinished(5000);
        return 0;
    }
    bool measured = bench::reportGoal("usb_viewer_mjpg_cpu_per_shown_picture_vs_decoding_and_upright_copy",
                                      ratios[0], 1.3);
    measured = bench::reportGoal("usb_viewer_yuyv_cpu_per_shown_picture_vs_conversion_and_upright_copy", ratios[1],
                                 1.6) && measured;

    camera.terminate();
    camera.waitForFinished(5000);
    return measured ? 0 : 1;
}
