// The whole Wi-Fi viewer on a private X server beside ffplay on the same RTSP stream of the simulated camera,
// both at once, in windows of the same size side by side. ffplay is tuned as the viewer decodes: no input
// buffering, low delay, one decoding thread, each picture decoded whole (`-flags2 +chunks`: the camera sends a key
// picture as several slices).
// In each run both ask for the stream at the same moment: a gate between them and the camera's RTSP door holds
// the first one's request (the viewer's comes after its JSON-RPC chain) until the other has asked too. From that
// moment: time to the first picture shown in each window; then, after a settling time, each process's CPU time
// per shown picture over the same seconds. Each goal line is the median of the runs' ratios; a run whose
// measurement failed (no picture seen, no request at the gate) gives no figure and fails the line.
//
// Usage: tests/peers/isolated build/bin/bench_wifi_viewer [--seconds N] [--runs N]
// The viewer's URLs need ports 80 and 554 of 127.0.0.2 (the camera's HTTP door and the gate): run the program
// in a private network namespace (the test wrapper makes one), never beside a running camera.
#include "bench/bench_figures.h"
#include "bench/rtsp_gate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

constexpr quint16 kDoorPort = 8554;   // the camera's RTSP door; the gate listens on 554

QString g_display;
QString g_binDir;
QTemporaryDir g_root;

// CPU time of a process and all its threads, in ms; -1 when it cannot be read.
double processCpuMs(qint64 pid)
{
    clockid_t clock;
    if (clock_getcpuclockid(pid_t(pid), &clock) != 0)
        return -1;
    const double ms = bench::cpuMs(clock);
    return std::isnan(ms) ? -1 : ms;
}

QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", g_display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", g_root.filePath("home"));
    env.insert("XDG_DATA_HOME", g_root.filePath("data"));
    env.insert("XDG_CONFIG_HOME", g_root.filePath("config"));
    env.insert("PULSE_SERVER", "unix:" + g_root.filePath("no-sound-server"));
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.remove("XAUTHORITY");
    return env;
}

QByteArray run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, args);
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(2000);
    return process.readAllStandardOutput();
}

bool startXvfb(QProcess &server)
{
    server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "2600x1000x24", "-nolisten", "tcp"});
    QByteArray out;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && server.waitForStarted(100) && !out.contains('\n')) {
        server.waitForReadyRead(100);
        out += server.readAllStandardOutput();
    }
    g_display = ":" + QString::fromLatin1(out.trimmed());
    return out.contains('\n');
}

bool startCamera(QProcess &camera, const QJsonObject &state)
{
    const QString path = g_root.filePath("state.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(state).toJson());
    file.close();
    camera.setProcessChannelMode(QProcess::MergedChannels);
    camera.start(QDir(g_binDir).filePath("morvu-camsim"), {"--http", "80", "--rtsp", QString::number(kDoorPort),
                                                           "--bind", "127.0.0.2", "--state", path});
    QByteArray out;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && camera.waitForStarted(100)) {
        camera.waitForReadyRead(100);
        out += camera.readAll();
        if (out.contains("http listening") && out.contains("rtsp listening"))
            return true;
    }
    fprintf(stderr, "camera: %s\n", out.constData());
    return false;
}

QString windowOf(qint64 pid, const QString &name)
{
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        const QString found = QString::fromLatin1(run("xdotool", {"search", "--onlyvisible", "--pid",
                                                                  QString::number(pid), "--name", name}))
                                  .section('\n', 0, 0);
        if (!found.isEmpty())
            return found;
        QThread::msleep(100);
    }
    return QString();
}

// The middle of the Start button's green icon in the window, or a null point.
QPoint startButton(const QString &window)
{
    const QImage shot = QImage::fromData(run("import", {"-window", window, "png:-"}), "PNG");
    qint64 x = 0, y = 0, n = 0;
    for (int row = 0; row < qMin(shot.height(), 120); ++row)
        for (int column = 0; column < shot.width(); ++column) {
            const QColor c = shot.pixelColor(column, row);
            if (qAbs(c.red() - 0x3c) < 12 && qAbs(c.green() - 0xb4) < 12 && qAbs(c.blue() - 0x4b) < 12) {
                x += column;
                y += row;
                ++n;
            }
        }
    return n < 20 ? QPoint() : QPoint(int(x / n), int(y / n));
}

struct Side {
    double firstPictureMs = NAN;
    double cpuPerPictureMs = NAN;
    double picturesPerSecond = NAN;
};

// Watches a program's window for its first picture (first_picture.py): the CLOCK_MONOTONIC time it was seen.
class FirstPicture {
public:
    void start(qint64 pid, int dy)
    {
        m_poller.setProcessEnvironment(environment());
        m_poller.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_poller.start("/usr/bin/python3", {QCoreApplication::applicationDirPath() + "/first_picture.py",
                                           QString::number(pid), QString::number(dy), "40"});
        m_poller.waitForStarted(5000);
    }
    // NAN when no picture was seen.
    double seenAt()
    {
        m_poller.waitForFinished(45000);
        const double seen = m_poller.readAllStandardOutput().trimmed().toDouble();
        return seen > 0 ? seen : NAN;
    }

private:
    QProcess m_poller;
};

// The viewer (streaming `resolution` at the rate of its frame-rate entry) and ffplay, both at once: their first
// pictures from the moment both asked, then their CPU time per shown picture over `seconds`.
void runBoth(bench::RtspGate &gate, const QString &resolution, int frameRateIndex, int fps, int seconds,
             Side *viewerSide, Side *ffplaySide)
{
    const QString settingsPath = g_root.filePath("data/Morvu WiFi Viewer/setting.ini");
    QFile::remove(settingsPath);
    {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue("AUTO_UPDATE", false);
        settings.setValue("LAST_IPADDRESS", "127.0.0.2");
        settings.setValue("LAST_RESOLUTION_STRING", resolution);
        settings.setValue("LAST_FRAMERATE", frameRateIndex);
        settings.setValue("LAST_STREAMTYPE", 0);
    }
    QProcess viewer;
    viewer.setProcessEnvironment(environment());
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viewer.start(QDir(g_binDir).filePath("MorvuWiFiViewer"), QStringList());
    const QString window = windowOf(viewer.processId(), "^Morvu WiFi Viewer");
    if (window.isEmpty())
        return;
    run("xdotool", {"windowsize", window, "1280", "800"});
    run("xdotool", {"windowmove", window, "0", "0"});
    QThread::msleep(500);
    const QPoint start = startButton(window);
    if (start.isNull())
        return;

    gate.hold(2);
    QProcess ffplay;
    ffplay.setProcessEnvironment(environment());
    // Its status lines (with the pictures it dropped) go to a file: nothing has to keep reading them.
    const QString ffplayLog = g_root.filePath("ffplay.log");
    ffplay.setStandardErrorFile(ffplayLog);
    ffplay.start("ffplay", {"-hide_banner", "-fflags", "nobuffer", "-flags", "low_delay", "-flags2", "+chunks",
                            "-threads", "1", "-left", "1300", "-top", "0", "-x", "1280", "-y", "760",
                            "-window_title", "ffplay-bench", "rtsp://127.0.0.2/stream1"});
    if (!ffplay.waitForStarted(5000))
        return;
    FirstPicture viewerFirst, ffplayFirst;
    viewerFirst.start(viewer.processId(), 30);
    ffplayFirst.start(ffplay.processId(), 0);
    run("xdotool", {"mousemove", "--window", window, QString::number(start.x()), QString::number(start.y()),
                    "click", "1"});
    const double asked = gate.released(30000);
    const double viewerSeen = viewerFirst.seenAt();
    const double ffplaySeen = ffplayFirst.seenAt();
    if (asked > 0) {
        viewerSide->firstPictureMs = (viewerSeen - asked) * 1000.0;
        ffplaySide->firstPictureMs = (ffplaySeen - asked) * 1000.0;
    }
    if (asked <= 0)
        fprintf(stderr, "the viewer and ffplay did not both ask for the stream within 30 s\n");
    if (std::isnan(viewerSeen))
        fprintf(stderr, "no picture seen in the viewer's window\n");
    if (std::isnan(ffplaySeen))
        fprintf(stderr, "no picture seen in ffplay's window\n");

    // Settle (the start's backlog drained), then measure both over the same seconds. The viewer's title carries
    // the pictures it showed in the last full second; ffplay shows the stream's pictures less those it reports
    // dropped.
    QThread::sleep(4);
    const qint64 logStart = QFileInfo(ffplayLog).size();
    const QRegularExpression rate(QStringLiteral(" (\\d+) fps \\]$"));
    const double viewerCpu0 = processCpuMs(viewer.processId());
    const double ffplayCpu0 = processCpuMs(ffplay.processId());
    int viewerPictures = 0;
    bool titled = true;
    for (int s = 0; s < seconds; ++s) {
        QThread::msleep(1000);
        const auto match = rate.match(QString::fromUtf8(run("xdotool", {"getwindowname", window}).trimmed()));
        titled = titled && match.hasMatch();
        viewerPictures += match.hasMatch() ? match.captured(1).toInt() : 0;
    }
    const double viewerCpu = processCpuMs(viewer.processId()) - viewerCpu0;
    const double ffplayCpu = processCpuMs(ffplay.processId()) - ffplayCpu0;
    QFile log(ffplayLog);
    const QString stats = log.open(QIODevice::ReadOnly) && log.seek(logStart) ? QString::fromLatin1(log.readAll())
                                                                              : QString();
    const QRegularExpression dropped(QStringLiteral("fd=\\s*(\\d+)"));
    int firstDrop = -1, lastDrop = -1;
    for (auto it = dropped.globalMatch(stats); it.hasNext();) {
        const int d = it.next().captured(1).toInt();
        if (firstDrop < 0)
            firstDrop = d;
        lastDrop = d;
    }
    if (titled && viewerPictures > 0 && viewerCpu0 >= 0) {
        viewerSide->picturesPerSecond = double(viewerPictures) / seconds;
        viewerSide->cpuPerPictureMs = viewerCpu / viewerPictures;
    }
    const double ffplayPictures = double(fps) * seconds - (lastDrop - firstDrop);
    if (firstDrop >= 0 && ffplayPictures > 0 && ffplayCpu0 >= 0 && ffplay.state() == QProcess::Running) {
        ffplaySide->picturesPerSecond = ffplayPictures / seconds;
        ffplaySide->cpuPerPictureMs = ffplayCpu / ffplayPictures;
    }
    for (QProcess *process : {&viewer, &ffplay}) {
        process->kill();
        process->waitForFinished(5000);
    }
}

// The runs of one stream format: the goal lines of its CPU per picture and its first picture.
bool measureFormat(bench::RtspGate &gate, const char *name, const QString &resolution, int frameRateIndex, int fps,
                   int seconds, int runs)
{
    QProcess camera;
    const int width = resolution.section('x', 0, 0).toInt();
    const int height = resolution.section('x', 1, 1).toInt();
    // The camera streams the format the viewer asks for already: its chain reads three values and starts.
    if (!startCamera(camera, {{"wifi_width", width}, {"wifi_height", height}, {"wifi_fps", fps}, {"wifi_gop", 30},
                              {"stream_type", 0}}))
        return false;
    QThread::msleep(1500);   // the camera's encoder runs a while: both join it between two key frames
    const double keyInterval = 30 * 1000.0 / fps;
    std::vector<double> cpuRatios, firstRatios;
    for (int r = 1; r <= runs; ++r) {
        Side viewer, ffplay;
        runBoth(gate, resolution, frameRateIndex, fps, seconds, &viewer, &ffplay);
        printf("%s run %d: first picture viewer %.0f ms, ffplay %.0f ms; CPU per shown picture viewer %.2f ms "
               "(%.1f pictures/s), ffplay %.2f ms (%.1f pictures/s)\n",
               name, r, viewer.firstPictureMs, ffplay.firstPictureMs, viewer.cpuPerPictureMs,
               viewer.picturesPerSecond, ffplay.cpuPerPictureMs, ffplay.picturesPerSecond);
        fflush(stdout);
        cpuRatios.push_back(bench::ratio(viewer.cpuPerPictureMs, ffplay.cpuPerPictureMs));
        firstRatios.push_back(bench::ratio(viewer.firstPictureMs, ffplay.firstPictureMs + keyInterval));
    }
    camera.kill();
    camera.waitForFinished(5000);
    const QByteArray cpuName = QByteArray(name) + "_cpu_per_picture_vs_ffplay";
    const QByteArray firstName = QByteArray(name) + "_first_picture_vs_ffplay_plus_keyint";
    bool measured = bench::reportGoal(cpuName.constData(), cpuRatios, 1.0);
    measured = bench::reportGoal(firstName.constData(), firstRatios, 1.0) && measured;
    return measured;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.indexOf("--seconds") > 0 ? qMax(1, args.value(args.indexOf("--seconds") + 1).toInt())
                                                      : 10;
    const int runs = args.indexOf("--runs") > 0
                         ? qMax(bench::kRuns, args.value(args.indexOf("--runs") + 1).toInt())
                         : bench::kRuns;
    g_binDir = app.applicationDirPath();
    for (const char *folder : {"home", "data", "config"})
        QDir(g_root.path()).mkpath(folder);

    QProcess xvfb;
    bench::RtspGate gate;
    if (!startXvfb(xvfb) || !gate.listen("127.0.0.2", 554, kDoorPort)) {
        fprintf(stderr, "Xvfb or the gate on 127.0.0.2:554 did not start\n");
        return 1;
    }
    printf("frames: the simulated camera's RTSP stream (H.264, key frame every 30 pictures, AAC sound) over UDP; "
           "viewer and ffplay at once, windows 1280 wide, asking together through a gate; %d s of CPU per run, "
           "%d runs\n", seconds, runs);
    printf("peer: ffplay -fflags nobuffer -flags low_delay -flags2 +chunks -threads 1 -x 1280 -y 760 "
           "rtsp://127.0.0.2/stream1\n");
    fflush(stdout);
    // 1920x1080: the viewer offers at most 15 fps there. 1280x720 at 30 fps, the highest rate it offers.
    bool measured = measureFormat(gate, "rtsp1080p15", "1920x1080", 5, 15, seconds, runs);
    measured = measureFormat(gate, "rtsp720p30", "1280x720", 6, 30, seconds, runs) && measured;
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return measured ? 0 : 1;
}
