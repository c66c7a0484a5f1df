// Per-picture cost of the USB viewer's capture path for 1920x1080 pictures:
// the streaming graph's conversion (YUYV) or decoding (MJPG) into RGB32
// bottom-up, the sample callback's upright copy, and the queued hand-off to
// the GUI thread, measured beside libyuv's conversion alone and
// libjpeg-turbo's decoding alone in the same run, and printed as ratios.
//
// The machine may be busy with other work: each measurement runs in several
// rounds, alternating, and the best round of each counts.
//
// Usage: bench_capture_path [pictures per round] [rounds]   (default 100, 7)
#include "platform/capture/graph.h"
#include "usb_viewer/cl_capture_callback.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <libyuv/convert_argb.h>
#include <turbojpeg.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

using namespace platform::capture;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kWarmUp = 20;
constexpr int kInFlight = 3;   // pictures queued to the GUI thread at most, as a paced camera would keep it

// A camera-like picture: gradients, colour bars and some fine texture, so the
// JPEG carries a realistic amount of detail.
std::vector<uchar> makeYuyv()
{
    std::vector<uchar> yuyv(std::size_t(kWidth) * kHeight * 2);
    quint32 noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        uchar *line = yuyv.data() + std::size_t(y) * kWidth * 2;
        for (int x = 0; x < kWidth; x += 2) {
            noise = noise * 1664525u + 1013904223u;
            const int bar = x * 8 / kWidth;
            const int luma = 40 + (x + y) * 160 / (kWidth + kHeight) + int((noise >> 28) & 7);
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

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Cost {
    double wallMs = 0;   // per picture
    double cpuMs = 0;    // per picture, all threads
};

template <typename F>
Cost timeLoop(int pictures, F &&once)
{
    for (int i = 0; i < kWarmUp; ++i)
        once();
    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    wall.start();
    for (int i = 0; i < pictures; ++i)
        once();
    return {wall.nsecsElapsed() / 1e6 / pictures, (cpuSeconds() - cpu0) * 1000.0 / pictures};
}

// Serves one stored frame over and over, as fast as the graph takes them.
class MemorySource : public FrameSource {
public:
    MemorySource(Subtype subtype, const std::vector<uchar> &bytes, std::atomic<int> *inFlight)
        : m_subtype(subtype), m_bytes(bytes), m_inFlight(inFlight)
    {
    }
    Next next(RawFrame *frame, int timeoutMs, HResult *) override
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_inFlight->load() >= kInFlight) {
            if (std::chrono::steady_clock::now() > until)
                return Next::Timeout;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        ++*m_inFlight;
        frame->subtype = m_subtype;
        frame->width = kWidth;
        frame->height = kHeight;
        frame->data = m_bytes.data();
        frame->bytes = m_bytes.size();
        frame->timestampUs = m_index++ * 33333;
        return Next::Frame;
    }
    void release(const RawFrame &) override {}

private:
    Subtype m_subtype;
    const std::vector<uchar> &m_bytes;
    std::atomic<int> *m_inFlight;
    qint64 m_index = 0;
};

class MemoryFilter : public StreamingFilter {
public:
    MemoryFilter(Subtype subtype, const std::vector<uchar> &bytes, std::atomic<int> *inFlight)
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
    const std::vector<uchar> &m_bytes;
    std::atomic<int> *m_inFlight;
};

// The whole path: graph (convert or decode) -> callback (upright copy) -> queued to this thread.
Cost timePath(Subtype subtype, const std::vector<uchar> &bytes, int pictures)
{
    std::atomic<int> inFlight{0};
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
    Cost cost;
    QObject::connect(&callback, &ClCaptureCallBack::sigImage, &receiver, [&](QImage img, double) {
        --inFlight;
        ++arrived;
        if (img.width() != kWidth || img.height() != kHeight)
            qFatal("wrong picture size");
        if (arrived == kWarmUp) {
            wall.start();
            cpu0 = cpuSeconds();
        } else if (arrived == kWarmUp + pictures) {
            cost = {wall.nsecsElapsed() / 1e6 / pictures, (cpuSeconds() - cpu0) * 1000.0 / pictures};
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

// The rows of a bottom-up picture copied upright into dst: the one copy the path must make.
void flipRows(const uchar *src, uchar *dst)
{
    const std::size_t line = std::size_t(kWidth) * 4;
    for (int row = 0; row < kHeight; ++row)
        std::memcpy(dst + row * line, src + (kHeight - 1 - row) * line, line);
}

void report(const char *name, const Cost &alone, const Cost &floor, const Cost &path, double goal)
{
    const double ratio = path.wallMs / alone.wallMs;
    std::printf("%s: alone %.3f ms, alone + one upright copy %.3f ms (ratio %.2f), capture path %.3f ms\n", name,
                alone.wallMs, floor.wallMs, floor.wallMs / alone.wallMs, path.wallMs);
    std::printf("%s: capture path / alone = %.2f (cpu time %.2f), goal <= %.2f: %s\n", name, ratio,
                path.cpuMs / alone.cpuMs, goal, ratio <= goal ? "met" : "missed");
}

Cost best(const Cost &a, const Cost &b)
{
    return {qMin(a.wallMs, b.wallMs), qMin(a.cpuMs, b.cpuMs)};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pictures = argc > 1 ? qMax(1, atoi(argv[1])) : 100;
    const int rounds = argc > 2 ? qMax(1, atoi(argv[2])) : 7;

    const std::vector<uchar> yuyv = makeYuyv();
    const std::vector<uchar> mjpg = makeMjpg(yuyv);
    std::vector<uchar> out(std::size_t(kWidth) * kHeight * 4);
    std::printf("1920x1080, best of %d rounds of %d pictures, MJPG frame %zu bytes\n", rounds, pictures,
                mjpg.size());

    tjhandle decoder = tjInitDecompress();
    const Cost none{1e9, 1e9};
    std::vector<uchar> upright(out.size());
    Cost yuyvAlone = none, mjpgAlone = none, yuyvPath = none, mjpgPath = none, yuyvFloor = none, mjpgFloor = none;
    for (int round = 0; round < rounds; ++round) {
        yuyvAlone = best(yuyvAlone, timeLoop(pictures, [&] {
            libyuv::YUY2ToARGB(yuyv.data(), kWidth * 2, out.data(), kWidth * 4, kWidth, kHeight);
        }));
        yuyvFloor = best(yuyvFloor, timeLoop(pictures, [&] {
            libyuv::YUY2ToARGB(yuyv.data(), kWidth * 2, out.data(), kWidth * 4, kWidth, -kHeight);
            flipRows(out.data(), upright.data());
        }));
        yuyvPath = best(yuyvPath, timePath(Subtype::YUYV, yuyv, pictures));
        mjpgAlone = best(mjpgAlone, timeLoop(pictures, [&] {
            tjDecompress2(decoder, mjpg.data(), mjpg.size(), out.data(), kWidth, kWidth * 4, kHeight, TJPF_BGRX, 0);
        }));
        mjpgFloor = best(mjpgFloor, timeLoop(pictures, [&] {
            tjDecompress2(decoder, mjpg.data(), mjpg.size(), out.data(), kWidth, kWidth * 4, kHeight, TJPF_BGRX,
                          TJFLAG_BOTTOMUP);
            flipRows(out.data(), upright.data());
        }));
        mjpgPath = best(mjpgPath, timePath(Subtype::MJPG, mjpg, pictures));
    }
    tjDestroy(decoder);

    report("YUYV", yuyvAlone, yuyvFloor, yuyvPath, 2.0);
    report("MJPG", mjpgAlone, mjpgFloor, mjpgPath, 1.15);
    return 0;
}
