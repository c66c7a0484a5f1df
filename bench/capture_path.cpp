// Per-picture cost of the USB viewer's capture path for 1920x1080 pictures:
// the streaming graph's conversion (YUYV) or decoding (MJPG) straight into the
// sample callback's upright picture, and the queued hand-off to the GUI
// thread, measured beside a fixed reference (libyuv's conversion and one
// upright copy; libjpeg-turbo's decoding alone) and beside FFmpeg's sws_scale
// of the same frames into the same layout, and printed as ratios.
//
// The source serves four distinct frames in turn, as a V4L2 queue of four
// buffers does: each frame comes in cold from memory, never from the cache.
// The reference's upright copies rotate through as many picture buffers as the
// path's pictures did in the same run.
//
// The machine may be busy with other work: each run times the path and what
// it is compared with one right after the other, and each goal line is the
// median of the runs' ratios.
//
// Usage: bench_capture_path [pictures per run] [runs]   (default 300, 5; at least 3 runs)
#include "bench/bench_figures.h"
#include "platform/capture/graph.h"
#include "usb_viewer/cl_capture_callback.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <libyuv/convert_argb.h>
#include <turbojpeg.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <chrono>
#include <set>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

using namespace platform::capture;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kWarmUp = 20;
constexpr int kInFlight = 3;   // pictures queued to the GUI thread at most, as a paced camera would keep it
constexpr int kQueued = 4;     // distinct frames served in turn, as the driver's buffer queue holds them
using Frames = std::vector<std::vector<uchar>>;

// The pictures on their way to the GUI thread. The source waits (without
// spinning: its CPU time would count as the path's) while kInFlight are.
struct Pacing {
    std::mutex mutex;
    std::condition_variable arrived;
    int inFlight = 0;

    bool take(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return inFlight < kInFlight; }))
            return false;
        ++inFlight;
        return true;
    }
    void give()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            --inFlight;
        }
        arrived.notify_one();
    }
};

// A camera-like picture: gradients, colour bars and some fine texture, so the
// JPEG carries a realistic amount of detail.
std::vector<uchar> makeYuyv(quint32 seed)
{
    std::vector<uchar> yuyv(std::size_t(kWidth) * kHeight * 2);
    quint32 noise = 12345 + seed * 7919;
    for (int y = 0; y < kHeight; ++y) {
        uchar *line = yuyv.data() + std::size_t(y) * kWidth * 2;
        for (int x = 0; x < kWidth; x += 2) {
            noise = noise * 1664525u + 1013904223u;
            const int bar = x * 8 / kWidth;
            const int luma = 40 + (x + y + int(seed) * 37) * 160 / (kWidth + kHeight + 200) + int((noise >> 28) & 7);
            line[x * 2 + 0] = uchar(luma);
            line[x * 2 + 1] = uchar(128 + (bar - 4) * 12);
            line[x * 2 + 2] = uchar(luma + int((noise >> 24) & 3));
            line[x * 2 + 3] = uchar(128 + (3 - bar) * 10 + y * 20 / kHeight);
        }
    }
    return yuyv;
}

std::vector<uchar> makeMjpg(const std::vector<uchar> &yuyv)
{
    std::vector<uchar> bgrx(std::size_t(kWidth) * kHeight * 4);
    libyuv::YUY2ToARGB(yuyv.data(), kWidth * 2, bgrx.data(), kWidth * 4, kWidth, kHeight);
    tjhandle encoder = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(encoder, bgrx.data(), kWidth, kWidth * 4, kHeight, TJPF_BGRX, &jpeg, &size, TJSAMP_422, 80,
                TJFLAG_FASTDCT);
    std::vector<uchar> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return out;
}

struct Cost {
    double wallMs = 0;   // per picture
    double cpuMs = 0;    // per picture, all threads
    int buffers = 0;     // the path's: distinct picture buffers its measured pictures came in
};

template <typename F>
Cost timeLoop(int pictures, F &&once)
{
    for (int i = 0; i < kWarmUp; ++i)
        once();
    QElapsedTimer wall;
    const double cpu0 = bench::cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    wall.start();
    for (int i = 0; i < pictures; ++i)
        once();
    return {wall.nsecsElapsed() / 1e6 / pictures, (bench::cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / pictures};
}

// Serves the stored frames in turn, as fast as the graph takes them.
class MemorySource : public FrameSource {
public:
    MemorySource(Subtype subtype, const Frames &bytes, Pacing *inFlight)
        : m_subtype(subtype), m_bytes(bytes), m_inFlight(inFlight)
    {
    }
    Next next(RawFrame *frame, int timeoutMs, HResult *) override
    {
        if (!m_inFlight->take(timeoutMs))
            return Next::Timeout;
        frame->subtype = m_subtype;
        frame->width = kWidth;
        frame->height = kHeight;
        const std::vector<uchar> &bytes = m_bytes[std::size_t(m_index % qint64(m_bytes.size()))];
        frame->data = bytes.data();
        frame->bytes = bytes.size();
        frame->timestampUs = m_index++ * 33333;
        return Next::Frame;
    }
    void release(const RawFrame &) override {}

private:
    Subtype m_subtype;
    const Frames &m_bytes;
    Pacing *m_inFlight;
    qint64 m_index = 0;
};

class MemoryFilter : public StreamingFilter {
public:
    MemoryFilter(Subtype subtype, const Frames &bytes, Pacing *inFlight)
        : m_subtype(subtype), m_bytes(bytes), m_inFlight(inFlight)
    {
    }
    QString devicePath() const override { return QStringLiteral("bench"); }
    QString friendlyName() const override { return QStringLiteral("bench"); }
    HResult GetNumberOfCapabilities(int *count, int *size) override
    {
        *count = 0;
        *size = kStreamCapsSize;
        return S_Ok;
    }
    HResult GetStreamCaps(int, StreamCaps *) override { return E_InvalidArg; }
    HResult SetFormat(const MediaType &) override { return S_Ok; }
    HResult GetFormat(MediaType *type) override
    {
        *type = MediaType{};
        type->subtype = m_subtype;
        type->width = kWidth;
        type->height = kHeight;
        type->avgTimePerFrame = 333333;
        return S_Ok;
    }
    bool supports(PropertySet) const override { return false; }
    HResult GetRange(PropertySet, long, PropertyRange *) override { return E_NotFound; }
    HResult Get(PropertySet, long, qint32 *, qint32 *) override { return E_NotFound; }
    HResult Set(PropertySet, long, qint32, qint32) override { return E_NotFound; }
    KsCaptureFilter *ksFilter() override { return nullptr; }
    HResult openStream(std::unique_ptr<FrameSource> *source) override
    {
        *source = std::make_unique<MemorySource>(m_subtype, m_bytes, m_inFlight);
        return S_Ok;
    }
    void setStreaming(bool) override {}

private:
    Subtype m_subtype;
    const Frames &m_bytes;
    Pacing *m_inFlight;
};

// The whole path: graph (convert or decode into the callback's picture) -> queued to this thread.
Cost timePath(Subtype subtype, const Frames &bytes, int pictures)
{
    Pacing inFlight;
    auto filter = std::make_shared<MemoryFilter>(subtype, bytes, &inFlight);
    std::unique_ptr<FilterGraph> graph = makeStreamingGraph(filter, nullptr);
    MediaType rgb;
    rgb.subtype = Subtype::RGB32;
    graph->SetMediaType(rgb);
    ClCaptureCallBack callback(graph.get());
    graph->SetCallback(&callback, 0);

    QObject receiver;
    int arrived = 0;
    QElapsedTimer wall;
    double cpu0 = 0;
    Cost cost{NAN, NAN, 0};
    std::set<const uchar *> buffers;
    QObject::connect(&callback, &ClCaptureCallBack::sigImage, &receiver, [&](QImage img, double) {
        inFlight.give();
        ++arrived;
        if (img.width() != kWidth || img.height() != kHeight)
            qFatal("wrong picture size");
        if (arrived > kWarmUp)
            buffers.insert(img.constBits());
        if (arrived == kWarmUp) {
            wall.start();
            cpu0 = bench::cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        } else if (arrived == kWarmUp + pictures) {
            cost = {wall.nsecsElapsed() / 1e6 / pictures, (bench::cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / pictures,
                    int(buffers.size())};
            QCoreApplication::quit();
        }
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        std::fprintf(stderr, "capture path: no end after 120 s\n");
        QCoreApplication::exit(1);
    });
    watchdog.start(120000);
    if (graph->Run() < 0)
        qFatal("the graph did not run");
    QCoreApplication::exec();
    graph->Stop();
    return cost;
}

// The rows of a bottom-up picture copied upright into dst: the reference's one upright copy.
void flipRows(const uchar *src, uchar *dst)
{
    const std::size_t line = std::size_t(kWidth) * 4;
    for (int row = 0; row < kHeight; ++row)
        std::memcpy(dst + row * line, src + (kHeight - 1 - row) * line, line);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pictures = argc > 1 ? qMax(1, atoi(argv[1])) : 300;
    const int runs = argc > 2 ? qMax(bench::kRuns, atoi(argv[2])) : 5;

    Frames yuyv, mjpg;
    for (int i = 0; i < kQueued; ++i) {
        yuyv.push_back(makeYuyv(quint32(i)));
        mjpg.push_back(makeMjpg(yuyv.back()));
    }
    std::vector<uchar> out(std::size_t(kWidth) * kHeight * 4);
    std::vector<std::vector<uchar>> upright;
    std::size_t nextUpright = 0;
    // The picture buffers the reference's upright copies go to: as many as the path used, each written once.
    const auto uprightBuffers = [&](int count) {
        upright.resize(std::size_t(qMax(1, count)));
        for (std::vector<uchar> &buffer : upright)
            buffer.assign(out.size(), 0);
    };
    const auto nextUprightBuffer = [&]() -> uchar * {
        nextUpright = (nextUpright + 1) % upright.size();
        return upright[nextUpright].data();
    };
    std::printf("frames: %d distinct 1920x1080 camera-like pictures served in turn (YUYV %zu bytes each, MJPG "
                "about %zu bytes each); %d runs of %d pictures, process CPU time\n",
                kQueued, yuyv[0].size(), mjpg[0].size(), runs, pictures);
    std::printf("peer: sws_scale(sws_getContext(1920, 1080, AV_PIX_FMT_YUYV422, 1920, 1080, AV_PIX_FMT_BGR0, "
                "SWS_BILINEAR)) into the last row with a negative stride (RGB32 bottom-up)\n");

    tjhandle decoder = tjInitDecompress();
    SwsContext *sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUYV422, kWidth, kHeight, AV_PIX_FMT_BGR0,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!decoder || !sws)
        qFatal("no decoder or scaler");
    int next = 0;
    const auto frame = [&](const Frames &frames) -> const std::vector<uchar> & {
        next = (next + 1) % kQueued;
        return frames[std::size_t(next)];
    };
    // CPU time of the whole process (every thread of the path): on a busy machine wall time mostly measures the
    // other work.
    std::vector<double> yuyvFloorRatios, yuyvPeerRatios, mjpgRatios;
    for (int run = 0; run < runs; ++run) {
        const Cost yuyvPath = timePath(Subtype::YUYV, yuyv, pictures);
        uprightBuffers(yuyvPath.buffers);
        const Cost yuyvFloor = timeLoop(pictures, [&] {
            libyuv::YUY2ToARGB(frame(yuyv).data(), kWidth * 2, out.data(), kWidth * 4, kWidth, kHeight);
            flipRows(out.data(), nextUprightBuffer());
        });
        const Cost yuyvPeer = timeLoop(pictures, [&] {
            const uint8_t *src[4] = {frame(yuyv).data(), nullptr, nullptr, nullptr};
            const int srcStride[4] = {kWidth * 2, 0, 0, 0};
            uint8_t *dst[4] = {out.data() + std::size_t(kHeight - 1) * kWidth * 4, nullptr, nullptr, nullptr};
            const int dstStride[4] = {-kWidth * 4, 0, 0, 0};
            sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride);
        });
        const Cost mjpgAlone = timeLoop(pictures, [&] {
            const std::vector<uchar> &jpeg = frame(mjpg);
            tjDecompress2(decoder, jpeg.data(), jpeg.size(), out.data(), kWidth, kWidth * 4, kHeight, TJPF_BGRX, 0);
        });
        const Cost mjpgPath = timePath(Subtype::MJPG, mjpg, pictures);
        std::printf("run %d, per picture (wall, cpu ms): YUYV conversion + upright copy (into %zu buffers in turn) "
                    "%.3f/%.3f, sws_scale %.3f/%.3f, YUYV path (%d picture buffers) %.3f/%.3f; MJPG decoding "
                    "%.3f/%.3f, MJPG path %.3f/%.3f\n",
                    run + 1, upright.size(), yuyvFloor.wallMs, yuyvFloor.cpuMs, yuyvPeer.wallMs, yuyvPeer.cpuMs,
                    yuyvPath.buffers, yuyvPath.wallMs, yuyvPath.cpuMs, mjpgAlone.wallMs, mjpgAlone.cpuMs,
                    mjpgPath.wallMs, mjpgPath.cpuMs);
        std::fflush(stdout);
        yuyvFloorRatios.push_back(bench::ratio(yuyvPath.cpuMs, yuyvFloor.cpuMs));
        yuyvPeerRatios.push_back(bench::ratio(yuyvPath.cpuMs, yuyvPeer.cpuMs));
        mjpgRatios.push_back(bench::ratio(mjpgPath.cpuMs, mjpgAlone.cpuMs));
    }
    sws_freeContext(sws);
    tjDestroy(decoder);

    bool measured = bench::reportGoal("capture_yuyv_path_vs_conversion_and_upright_copy", yuyvFloorRatios, 1.15);
    measured = bench::reportGoal("capture_yuyv_path_vs_sws_scale", yuyvPeerRatios, 0.5) && measured;
    measured = bench::reportGoal("capture_mjpg_path_vs_decoding", mjpgRatios, 1.15) && measured;
    return measured ? 0 : 1;
}
