// Decoding the camera's 1920x1080 H.264 RTSP stream, beside ffmpeg on the same stream and transport (UDP, as
// the decoder uses), ffmpeg tuned the same way (no input buffering, low delay, one decoding thread) and making
// the same RGB24 pictures:
// - CPU per picture: the decoder thread's CPU time over its pictures, ffmpeg's process CPU time (less what
//   starting ffmpeg costs) over its pictures, one after the other;
// - time to first picture: the decoder and ffmpeg started at the same moment, so that both join the running
//   stream at the same point between two key frames and wait for the same key frame. The decoder hands out
//   each picture when two more follow (its two-picture queue): its goal is ffmpeg's time plus two intervals.
//
// Usage: bench_rtsp_decode [--url URL] [--pictures N] [--runs N]
// Without --url it starts the simulated camera (morvu-camsim beside this program) at 1920x1080, 30 fps, a key
// frame every second, video only; its encoder runs from the start, and every client joins it mid-interval.
#include "wifi_viewer/cl_stream_decoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

extern char **environ;

namespace {

struct Result {
    double firstPictureMs = -1;
    double cpuPerPictureMs = -1;
    int pictures = 0;
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Result runDecoder(const QString &url, int pictures)
{
    Result result;
    std::atomic<int> count{0};
    std::atomic<double> cpuAtLast{0};
    std::atomic<double> firstMs{-1};
    QElapsedTimer clock;

    ClStreamDecoder decoder;
    // Direct: runs on the decoder thread, so the thread's own CPU clock is read.
    QObject::connect(&decoder, &ClStreamDecoder::sigImage, &decoder, [&](const ClAvImage &) {
        const int n = ++count;
        if (n == 1)
            firstMs = clock.nsecsElapsed() / 1e6;
        if (n == pictures)
            cpuAtLast = threadCpuMs();
    }, Qt::DirectConnection);
    clock.start();
    decoder.startDecoder(url);
    QElapsedTimer limit;
    limit.start();
    while (count < pictures && decoder.isRunning() && limit.elapsed() < 60000)
        QThread::msleep(5);
    decoder.stopDecoder();
    decoder.wait();
    result.pictures = count;
    result.firstPictureMs = firstMs;
    if (count >= pictures)
        result.cpuPerPictureMs = cpuAtLast / pictures;
    return result;
}

// Runs a program with its standard output on a pipe; calls onLine for each line with the milliseconds since the
// spawn. onLine returning false stops the program (SIGTERM to this child). Returns the child's CPU time in ms.
template <typename OnLine>
double runProgram(const std::vector<std::string> &arguments, OnLine onLine, int timeoutMs)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1;
    }
    std::string buffer;
    bool stopped = false;
    for (;;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        const int remaining = int(timeoutMs - clock.elapsed());
        if (remaining <= 0) {
            kill(pid, SIGTERM);
            break;
        }
        if (poll(&p, 1, remaining) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        buffer.append(chunk, size_t(n));
        size_t end;
        while (!stopped && (end = buffer.find('\n')) != std::string::npos) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (!onLine(line, clock.nsecsElapsed() / 1e6)) {
                kill(pid, SIGTERM);
                stopped = true;
            }
        }
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    // Bounded: a program that does not end within three seconds of its time is killed.
    QElapsedTimer grace;
    grace.start();
    pid_t ended = 0;
    while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 || (ended < 0 && errno == EINTR)) {
        if (grace.elapsed() > 3000 || clock.elapsed() > timeoutMs + 3000) {
            kill(pid, SIGKILL);
            while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
            }
            break;
        }
        QThread::msleep(5);
    }
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// What starting ffmpeg costs before it opens anything (medians of five, wall and CPU ms), taken off its figures.
std::pair<double, double> spawnOverhead()
{
    std::vector<double> times, cpus;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        cpus.push_back(runProgram({"ffmpeg", "-hide_banner", "-loglevel", "quiet", "-version"},
                                  [](const std::string &, double) { return true; }, 10000));
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return {median(times), median(cpus)};
}

std::vector<std::string> ffmpegCommand(const QString &url, int pictures)
{
    return {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-rtsp_transport", "udp", "-fflags", "nobuffer",
            "-flags", "low_delay", "-threads", "1", "-i", url.toStdString(), "-an", "-filter_threads", "1",
            "-progress", "pipe:1", "-stats_period", "0.01", "-frames:v", std::to_string(pictures), "-pix_fmt",
            "rgb24", "-f", "null", "-"};
}

// ffmpeg's pictures and CPU time to its end; firstPictureMs from its progress lines, less the start-up time.
Result runFfmpeg(const QString &url, int pictures, double overheadMs, double overheadCpuMs, bool stopAtFirst)
{
    Result result;
    const double cpu = runProgram(
        ffmpegCommand(url, pictures),
        [&](const std::string &line, double ms) {
            if (line.rfind("frame=", 0) == 0) {
                const int frames = std::atoi(line.c_str() + 6);
                if (frames > 0 && result.firstPictureMs < 0)
                    result.firstPictureMs = ms - overheadMs;
                result.pictures = std::max(result.pictures, frames);
            }
            return !(stopAtFirst && result.pictures > 0);
        },
        60000);
    if (result.pictures >= pictures)
        result.cpuPerPictureMs = (cpu - overheadCpuMs) / result.pictures;
    return result;
}

// The decoder and ffmpeg started together: both times to first picture.
std::pair<double, double> firstPictures(const QString &url, double overheadMs)
{
    std::atomic<double> decoderFirst{-1};
    QElapsedTimer clock;
    ClStreamDecoder decoder;
    QObject::connect(&decoder, &ClStreamDecoder::sigImage, &decoder, [&](const ClAvImage &) {
        if (decoderFirst.load() < 0)
            decoderFirst = clock.nsecsElapsed() / 1e6;
    }, Qt::DirectConnection);
    clock.start();
    decoder.startDecoder(url);
    const Result ff = runFfmpeg(url, 1000, overheadMs, 0, true);
    QElapsedTimer limit;
    limit.start();
    while (decoderFirst.load() < 0 && decoder.isRunning() && limit.elapsed() < 30000)
        QThread::msleep(2);
    decoder.stopDecoder();
    decoder.wait();
    return {decoderFirst.load(), ff.firstPictureMs};
}

// Starts the simulated camera at 1920x1080; returns its RTSP address.
QString startCamera(QProcess &camera, const QTemporaryDir &dir)
{
    const QString state = dir.filePath(QStringLiteral("state.json"));
    QFile file(state);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(R"({"wifi_width":1920,"wifi_height":1080,"wifi_fps":30,"wifi_gop":30})");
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
        const int at = out.indexOf("rtsp://");
        const int end = out.indexOf('\n', at);
        if (at >= 0 && end > at)
            return QString::fromLatin1(out.mid(at, end - at)).trimmed();
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString url;
    int pictures = 300;
    int runs = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--url") && i + 1 < args.size())
            url = args[++i];
        else if (args[i] == QLatin1String("--pictures") && i + 1 < args.size())
            pictures = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
    }
    qputenv("PULSE_SERVER", "unix:/nonexistent"); // no sound output: the decoder's work only

    QTemporaryDir dir;
    QProcess camera;
    if (url.isEmpty()) {
        url = startCamera(camera, dir);
        if (url.isEmpty()) {
            std::fprintf(stderr, "the simulated camera did not start\n");
            return 1;
        }
    }
    ClStreamDecoder::initFfmpeg();
    av_log_set_level(AV_LOG_QUIET);

    const auto [overhead, overheadCpu] = spawnOverhead();
    // Let the camera's encoder run a while: clients join it between two key frames.
    QThread::msleep(1500);
    std::vector<double> ourFirst, ourCpu, ffFirst, ffCpu;
    for (int run = 0; run < runs; ++run) {
        const Result ours = runDecoder(url, pictures);
        const Result ff = runFfmpeg(url, pictures, overhead, overheadCpu, false);
        const auto [decoderFirst, ffmpegFirst] = firstPictures(url, overhead);
        std::printf("run %d: CPU/picture decoder %.2f ms (%d pictures), ffmpeg %.2f ms (%d); first picture together: "
                    "decoder %.0f ms, ffmpeg %.0f ms\n",
                    run + 1, ours.cpuPerPictureMs, ours.pictures, ff.cpuPerPictureMs, ff.pictures, decoderFirst,
                    ffmpegFirst);
        ourCpu.push_back(ours.cpuPerPictureMs);
        ffCpu.push_back(ff.cpuPerPictureMs);
        ourFirst.push_back(decoderFirst);
        ffFirst.push_back(ffmpegFirst);
    }
    std::string peer;
    for (const std::string &word : ffmpegCommand(url, pictures))
        peer += word + ' ';
    const double interval = 1000.0 / 30;
    std::printf("frames: %s, 1920x1080 H.264 at 30 fps, a key frame a second, joined mid-interval; %d pictures per "
                "CPU run, %d runs (medians); ffmpeg start-up (%.0f ms, %.0f ms CPU) taken off its figures\n",
                qPrintable(url), pictures, runs, overhead, overheadCpu);
    std::printf("peer: %s\n", peer.c_str());
    std::printf("per picture: decoder thread %.2f ms CPU, ffmpeg %.2f ms CPU; first picture: decoder %.0f ms, "
                "ffmpeg %.0f ms\n", median(ourCpu), median(ffCpu), median(ourFirst), median(ffFirst));
    const double cpuRatio = median(ourCpu) / median(ffCpu);
    std::printf("CPU per picture / ffmpeg's: %.2f (goal <= 1.00): %s\n", cpuRatio, cpuRatio <= 1.0 ? "met" : "missed");
    std::vector<double> firstRatios;
    for (std::size_t i = 0; i < ourFirst.size(); ++i)
        firstRatios.push_back(ourFirst[i] / (ffFirst[i] + 2 * interval));
    const double firstRatio = median(firstRatios);
    std::printf("first picture / (ffmpeg's + two frame intervals): %.2f (goal <= 1.00): %s\n", firstRatio,
                firstRatio <= 1.0 ? "met" : "missed");
    if (camera.state() != QProcess::NotRunning) {
        camera.terminate();
        camera.waitForFinished(3000);
    }
    return 0;
}
