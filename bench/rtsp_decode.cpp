// Decoding the camera's 1920x1080 H.264 RTSP stream beside ffmpeg on the same stream and transport (UDP, as the
// decoder uses). ffmpeg is tuned the same way: no input buffering, low delay, one decoding thread, the same RGB24
// pictures, and each picture decoded whole (`-flags2 +chunks`): the camera sends a key picture as several slices,
// which the decoder joins and which ffmpeg would otherwise output one by one, each as a picture.
//
// In each run both ask for the stream at the same moment: a gate between them and the camera holds the first
// one's request until the other has asked too, then lets both go on. From that moment:
// - time to first picture, as the decoder's picture arrives on this program's thread (as it arrives in the
//   window) and as ffmpeg's first progress line arrives (written as its first picture is out). The decoder
//   hands out each picture when two more follow (its two-picture queue): its goal is ffmpeg's time plus two
//   frame intervals;
// - CPU per picture, over the same stretch of the stream after the first key-frame interval: the decoder
//   thread's CPU clock read as its pictures arrive, ffmpeg's process CPU clock read as its progress lines
//   arrive (written after a picture, as it goes on to wait for the next packet), with the picture counts those
//   lines give. ffmpeg writes a line every 0.1 s after its first: a line after every packet would cost it
//   measurably.
// Each goal line is the median of the runs' ratios.
//
// Usage: bench_rtsp_decode [--pictures N] [--runs N]
// It starts the simulated camera (morvu-camsim beside this program) on 127.0.0.2 at 1920x1080, 30 fps, a key
// frame every second, video only; the camera's encoder runs from its start, and both clients join it mid-interval.
#include "bench/bench_figures.h"
#include "bench/rtsp_gate.h"
#include "wifi_viewer/cl_stream_decoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

extern char **environ;

namespace {

constexpr int kFps = 30;
constexpr int kSkipped = kFps;   // the first key-frame interval's pictures: no CPU counted over them
constexpr double kInterval = 1000.0 / kFps;
constexpr int kTimeoutMs = 60000;

struct Side {
    double firstMs = NAN;      // from the moment both asked
    double cpuMs[2] = {NAN, NAN};
    int pictures[2] = {0, 0};  // picture counts at which the CPU clock was read

    double cpuPerPicture() const
    {
        return pictures[1] > pictures[0] ? (cpuMs[1] - cpuMs[0]) / (pictures[1] - pictures[0]) : NAN;
    }
};

std::vector<std::string> ffmpegCommand(const QString &url, int frames)
{
    return {"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-rtsp_transport", "udp",
            "-fflags", "nobuffer", "-flags", "low_delay", "-flags2", "+chunks", "-threads", "1", "-i",
            url.toStdString(), "-an", "-filter_threads", "1", "-pix_fmt", "rgb24", "-frames:v",
            std::to_string(frames), "-progress", "pipe:1", "-stats_period", "0.1", "-f", "null", "-"};
}

// ffmpeg with its progress lines on a pipe.
class Ffmpeg {
public:
    bool start(const std::vector<std::string> &arguments)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char *> argv;
        for (const std::string &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_out = fds[0];
        if (spawned != 0) {
            m_pid = 0;
            return false;
        }
        if (clock_getcpuclockid(m_pid, &m_cpuClock) != 0)
            m_cpuClock = -1;
        return true;
    }
    ~Ffmpeg() { stop(); }

    // Waits at most timeoutMs for output; calls onFrames with each progress line's picture count. False at the
    // output's end.
    template <typename OnFrames>
    bool read(int timeoutMs, OnFrames onFrames)
    {
        pollfd p{m_out, POLLIN, 0};
        if (m_out < 0 || poll(&p, 1, timeoutMs) <= 0)
            return m_out >= 0;
        char chunk[4096];
        const ssize_t n = ::read(m_out, chunk, sizeof chunk);
        if (n <= 0)
            return false;   // its end: the descriptor stays open until stop()
        m_buffer.append(chunk, std::size_t(n));
        std::size_t end;
        while ((end = m_buffer.find('\n')) != std::string::npos) {
            if (m_buffer.compare(0, 6, "frame=") == 0)
                onFrames(std::atoi(m_buffer.c_str() + 6));
            m_buffer.erase(0, end + 1);
        }
        return true;
    }
    int output() const { return m_out; }
    double cpuMs() const { return m_cpuClock == clockid_t(-1) ? NAN : bench::cpuMs(m_cpuClock); }

    // SIGTERM, then SIGKILL after three seconds.
    void stop()
    {
        if (m_out >= 0) {
            close(m_out);
            m_out = -1;
        }
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        QElapsedTimer grace;
        grace.start();
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (grace.elapsed() > 3000) {
                kill(m_pid, SIGKILL);
                while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            QThread::msleep(5);
        }
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
    int m_out = -1;
    clockid_t m_cpuClock = clockid_t(-1);
    std::string m_buffer;
};

// One run: the decoder and ffmpeg ask together through the gate; both figures from that moment. Both are
// watched from this thread's event loop, as the window gets the decoder's pictures: each decoder picture as it
// arrives here, each ffmpeg progress line as it arrives.
void oneRun(bench::RtspGate &gate, const QString &url, int pictures, Side *decoderSide, Side *ffmpegSide)
{
    const int counts[2] = {kSkipped, kSkipped + pictures};
    gate.hold(2);

    QEventLoop loop;
    Side decoderTimes, ffmpegTimes;
    double decoderFirst = NAN, ffmpegFirst = NAN;
    int decoded = 0;
    const auto done = [&] { return decoderTimes.pictures[1] > 0 && ffmpegTimes.pictures[1] > 0; };

    Ffmpeg ffmpeg;
    // A few pictures more than counted: it is still running when its CPU clock is read at the last one.
    if (!ffmpeg.start(ffmpegCommand(url, counts[1] + kFps)))
        return;
    QSocketNotifier progress(ffmpeg.output(), QSocketNotifier::Read);
    QObject::connect(&progress, &QSocketNotifier::activated, &loop, [&] {
        const bool open = ffmpeg.read(0, [&](int frames) {
            if (frames >= 1 && std::isnan(ffmpegFirst))
                ffmpegFirst = bench::monotonicSeconds();
            for (int i = 0; i < 2; ++i) {
                if (frames >= counts[i] && ffmpegTimes.pictures[i] == 0) {
                    ffmpegTimes.cpuMs[i] = ffmpeg.cpuMs();
                    ffmpegTimes.pictures[i] = frames;
                }
            }
        });
        if (!open)
            progress.setEnabled(false);
        if (done() || !open)
            loop.quit();
    });

    ClStreamDecoder decoder;
    // The decoder thread's CPU clock, taken on that thread as it starts.
    std::atomic<clockid_t> decoderClock{clockid_t(-1)};
    QObject::connect(&decoder, &QThread::started, &decoder, [&] {
        clockid_t clock;
        if (pthread_getcpuclockid(pthread_self(), &clock) == 0)
            decoderClock = clock;
    }, Qt::DirectConnection);
    QObject::connect(&decoder, &ClStreamDecoder::sigImage, &loop, [&](const ClAvImage &) {
        const int n = ++decoded;
        if (n == 1)
            decoderFirst = bench::monotonicSeconds();
        for (int i = 0; i < 2; ++i) {
            if (n == counts[i]) {
                decoderTimes.cpuMs[i] = decoderClock == clockid_t(-1) ? NAN : bench::cpuMs(decoderClock);
                decoderTimes.pictures[i] = n;
            }
        }
        if (done())
            loop.quit();
    });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    decoder.startDecoder(url);
    loop.exec();
    decoder.stopDecoder();
    decoder.wait();
    ffmpeg.stop();

    const double asked = gate.released(0);
    if (asked < 0)
        return;
    *decoderSide = decoderTimes;
    *ffmpegSide = ffmpegTimes;
    decoderSide->firstMs = (decoderFirst - asked) * 1000.0;
    ffmpegSide->firstMs = (ffmpegFirst - asked) * 1000.0;
}

// Starts the simulated camera at 1920x1080; returns its RTSP door's port, 0 when it did not start.
quint16 startCamera(QProcess &camera, const QTemporaryDir &dir)
{
    const QString state = dir.filePath(QStringLiteral("state.json"));
    QFile file(state);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(QStringLiteral(R"({"wifi_width":1920,"wifi_height":1080,"wifi_fps":%1,"wifi_gop":%1})")
                   .arg(kFps)
                   .toLatin1());
    file.close();
    camera.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    camera.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("morvu-camsim")),
                 {"--rtsp", "0", "--bind", "127.0.0.2", "--video-only", "--state", state});
    // A loaded machine may take long to start it: wait for its door line up to a minute, while it runs.
    QElapsedTimer limit;
    limit.start();
    QByteArray out;
    while (limit.elapsed() < 60000 && camera.state() != QProcess::NotRunning) {
        camera.waitForReadyRead(500);
        out += camera.readAllStandardOutput();
        const int at = out.indexOf("rtsp://127.0.0.2:");
        const int end = out.indexOf('/', at + 17);
        if (at >= 0 && end > at)
            return quint16(out.mid(at + 17, end - at - 17).toUInt());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int pictures = 300;
    int runs = bench::kRuns;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--pictures"))
            pictures = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = qMax(bench::kRuns, args[++i].toInt());
    }
    qputenv("PULSE_SERVER", "unix:/nonexistent"); // no sound output: the decoder's work only

    QTemporaryDir dir;
    QProcess camera;
    const quint16 door = startCamera(camera, dir);
    bench::RtspGate gate;
    if (door == 0 || !gate.listen("127.0.0.2", 0, door)) {
        std::fprintf(stderr, "the simulated camera or the gate did not start\n");
        return 1;
    }
    const QString url = QStringLiteral("rtsp://127.0.0.2:%1/stream1").arg(gate.port());
    ClStreamDecoder::initFfmpeg();
    av_log_set_level(AV_LOG_QUIET);
    // Let the camera's encoder run a while: clients join it between two key frames.
    QThread::msleep(1500);

    std::string peer;
    for (const std::string &word : ffmpegCommand(url, kSkipped + pictures + kFps))
        peer += word + ' ';
    std::printf("frames: 1920x1080 H.264 at %d fps, a key frame a second, 8 slices per key picture, over UDP, "
                "joined mid-interval; both ask at the same moment through a gate; CPU over pictures %d-%d\n",
                kFps, kSkipped + 1, kSkipped + pictures);
    std::printf("peer: %s\n", peer.c_str());
    std::vector<double> cpuRatios, firstRatios;
    for (int run = 0; run < runs; ++run) {
        Side decoder, ffmpeg;
        oneRun(gate, url, pictures, &decoder, &ffmpeg);
        std::printf("run %d: first picture decoder %.0f ms, ffmpeg %.0f ms; CPU per picture decoder %.2f ms, "
                    "ffmpeg %.2f ms\n",
                    run + 1, decoder.firstMs, ffmpeg.firstMs, decoder.cpuPerPicture(), ffmpeg.cpuPerPicture());
        std::fflush(stdout);
        cpuRatios.push_back(bench::ratio(decoder.cpuPerPicture(), ffmpeg.cpuPerPicture()));
        firstRatios.push_back(bench::ratio(decoder.firstMs, ffmpeg.firstMs + 2 * kInterval));
    }
    bool measured = bench::reportGoal("rtsp_cpu_per_picture_vs_ffmpeg", cpuRatios, 1.0);
    measured = bench::reportGoal("rtsp_first_picture_vs_ffmpeg_plus_two_intervals", firstRatios, 1.0) && measured;
    camera.terminate();
    camera.waitForFinished(3000);
    return measured ? 0 : 1;
}
