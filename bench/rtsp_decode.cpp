// Decoding the camera's 1920x1080 H.264 RTSP stream: the stream decoder's thread CPU time per picture and
// its time from open to first picture, beside ffmpeg (`-rtsp_transport tcp -i URL -f null -`) and
// ffprobe's time to first frame on the same stream in the same run, printed as ratios.
//
// Usage: bench_rtsp_decode [--url URL] [--pictures N] [--runs N]
// Without --url it starts the simulated camera (morvu-camsim beside this program) at 1920x1080, 30 fps.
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
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// What starting ffmpeg costs before it opens anything (median of five), taken off its times to first picture.
double spawnOverheadMs()
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        runProgram({"ffmpeg", "-hide_banner", "-loglevel", "quiet", "-version"}, [](const std::string &, double) {
            return true;
        }, 10000);
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(times);
}

Result runFfmpeg(const QString &url, int pictures, double overheadMs)
{
    Result result;
    const double cpu = runProgram(
        {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-rtsp_transport", "tcp", "-i",
         url.toStdString(), "-progress", "pipe:1", "-stats_period", "0.01", "-frames:v", std::to_string(pictures),
         "-f", "null", "-"},
        [&](const std::string &line, double ms) {
            if (line.rfind("frame=", 0) == 0) {
                const int frames = std::atoi(line.c_str() + 6);
                if (frames > 0 && result.firstPictureMs < 0)
                    result.firstPictureMs = ms - overheadMs;
                result.pictures = std::max(result.pictures, frames);
            }
            return true;
        },
        60000);
    if (result.pictures >= pictures)
        result.cpuPerPictureMs = cpu / result.pictures;
    return result;
}

double runFfprobe(const QString &url, double overheadMs)
{
    double first = -1;
    runProgram({"ffprobe", "-hide_banner", "-loglevel", "error", "-rtsp_transport", "tcp", "-select_streams", "v:0",
                "-show_entries", "frame=pts", "-of", "csv=p=0", url.toStdString()},
               [&](const std::string &, double ms) {
                   first = ms - overheadMs;
                   return false;
               },
               30000);
    return first;
}

// Starts the simulated camera at 1920x1080; returns its RTSP address.
QString startCamera(QProcess &camera, const QTemporaryDir &dir)
{
    const QString state = dir.filePath(QStringLiteral("state.json"));
    QFile file(state);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(R"({"wifi_width":1920,"wifi_height":1080,"wifi_fps":30})");
    file.close();
    camera.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    camera.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("morvu-camsim")),
                 {"--rtsp", "0", "--bind", "127.0.0.2", "--state", state});
    QElapsedTimer limit;
    limit.start();
    QByteArray out;
    while (limit.elapsed() < 15000 && camera.waitForReadyRead(1000)) {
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

    const double overhead = spawnOverheadMs();
    std::vector<double> ourFirst, ourCpu, ffFirst, ffCpu, probeFirst;
    for (int run = 0; run < runs; ++run) {
        const Result ours = runDecoder(url, pictures);
        const Result ff = runFfmpeg(url, pictures, overhead);
        const double probe = runFfprobe(url, overhead);
        std::printf("run %d: decoder first %.0f ms, %.2f ms CPU/picture (%d) | ffmpeg first %.0f ms, %.2f ms "
                    "CPU/picture (%d) | ffprobe first %.0f ms\n",
                    run + 1, ours.firstPictureMs, ours.cpuPerPictureMs, ours.pictures, ff.firstPictureMs,
                    ff.cpuPerPictureMs, ff.pictures, probe);
        ourFirst.push_back(ours.firstPictureMs);
        ourCpu.push_back(ours.cpuPerPictureMs);
        ffFirst.push_back(ff.firstPictureMs);
        ffCpu.push_back(ff.cpuPerPictureMs);
        probeFirst.push_back(probe);
    }
    std::printf("stream %s, %d pictures per run, %d runs (medians); process start-up %.0f ms taken off the "
                "ffmpeg/ffprobe times\n", qPrintable(url), pictures, runs, overhead);
    std::printf("CPU per picture:  decoder thread %.2f ms, ffmpeg %.2f ms, ratio %.2f (goal <= 1.10)\n",
                median(ourCpu), median(ffCpu), median(ourCpu) / median(ffCpu));
    std::printf("first picture:    decoder %.0f ms, ffmpeg %.0f ms, ffprobe %.0f ms, ratio to ffmpeg %.2f, "
                "to ffprobe %.2f (goal <= 1.00)\n",
                median(ourFirst), median(ffFirst), median(probeFirst), median(ourFirst) / median(ffFirst),
                median(ourFirst) / median(probeFirst));
    if (camera.state() != QProcess::NotRunning) {
        camera.terminate();
        camera.waitForFinished(3000);
    }
    return 0;
}
