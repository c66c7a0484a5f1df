// The whole Wi-Fi viewer on a private X server beside ffplay (`-fflags nobuffer -flags low_delay`) on the same
// RTSP stream of the simulated camera, one after the other in one run and in windows of the same size:
// process CPU time per shown picture, time from Start (ffplay: from launch) to the first shown picture, and
// pictures shown per second; then the viewer alone in JPEG mode. Printed as `NAME: RATIO (goal <= G): met|missed`.
//
// Usage: tests/peers/isolated build/bin/bench_wifi_viewer [--seconds N]
// The camera needs ports 80 and 554 of 127.0.0.2: run the program in a private network namespace (the test
// wrapper makes one), never beside a running camera.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

QString g_display;
QString g_binDir;
QTemporaryDir g_root;

double monotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// User and system CPU time of a process and all its threads, in ms.
double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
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
    server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"});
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
    camera.start(QDir(g_binDir).filePath("morvu-camsim"), {"--net", "--state", path});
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

struct Figures {
    double firstPictureMs = -1;
    double cpuPerPictureMs = -1;
    double picturesPerSecond = -1;
};

// The viewer: Start pressed, first picture, then `seconds` of the title's measured rate and the process's CPU.
Figures runViewer(const QString &resolution, int frameRateIndex, int streamType, int seconds)
{
    Figures f;
    const QString settingsPath = g_root.filePath("data/Morvu WiFi Viewer/setting.ini");
    QFile::remove(settingsPath);
    {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue("AUTO_UPDATE", false);
        settings.setValue("LAST_IPADDRESS", "127.0.0.2");
        settings.setValue("LAST_RESOLUTION_STRING", resolution);
        settings.setValue("LAST_FRAMERATE", frameRateIndex);
        settings.setValue("LAST_STREAMTYPE", streamType);
    }
    QProcess viewer;
    viewer.setProcessEnvironment(environment());
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viewer.start(QDir(g_binDir).filePath("MorvuWiFiViewer"), QStringList());
    const QString window = windowOf(viewer.processId(), "^Morvu WiFi Viewer");
    if (window.isEmpty())
        return f;
    run("xdotool", {"windowsize", window, "1280", "800"});
    QThread::msleep(500);
    const QPoint start = startButton(window);
    if (start.isNull())
        return f;

    QProcess poller;
    poller.setProcessEnvironment(environment());
    poller.start("/usr/bin/python3", {QCoreApplication::applicationDirPath() + "/first_picture.py",
                                      QString::number(viewer.processId()), "30", "30"});
    poller.waitForStarted(5000);
    QThread::msleep(300);
    const double pressed = monotonicSeconds();
    run("xdotool", {"mousemove", "--window", window, QString::number(start.x()), QString::number(start.y()),
                    "click", "1"});
    poller.waitForFinished(35000);
    const double shown = poller.readAllStandardOutput().trimmed().toDouble();
    if (shown > 0)
        f.firstPictureMs = (shown - pressed) * 1000.0;

    // Settle (the start's backlog drained), then measure: the title carries the pictures shown in the last
    // full second.
    QThread::sleep(4);
    const QRegularExpression rate(QStringLiteral(" (\\d+) fps \\]$"));
    double cpu0 = processCpuMs(viewer.processId());
    int pictures = 0;
    for (int s = 0; s < seconds; ++s) {
        QThread::msleep(1000);
        const auto match = rate.match(QString::fromUtf8(run("xdotool", {"getwindowname", window}).trimmed()));
        pictures += match.hasMatch() ? match.captured(1).toInt() : 0;
    }
    const double cpu = processCpuMs(viewer.processId()) - cpu0;
    f.picturesPerSecond = double(pictures) / seconds;
    f.cpuPerPictureMs = pictures > 0 ? cpu / pictures : -1;
    viewer.kill();
    viewer.waitForFinished(5000);
    return f;
}

// ffplay on the camera's stream at `fps`: time from launch to its first picture; CPU over `seconds`; shown
// pictures counted as the stream's pictures less the ones it reports dropped.
Figures runFfplay(int fps, int seconds)
{
    Figures f;
    QProcess ffplay;
    ffplay.setProcessEnvironment(environment());
    QProcess poller;
    poller.setProcessEnvironment(environment());
    const double launched = monotonicSeconds();
    ffplay.start("ffplay", {"-hide_banner", "-fflags", "nobuffer", "-flags", "low_delay", "-x", "1280", "-y", "760",
                            "-window_title", "ffplay-bench", "rtsp://127.0.0.2/stream1"});
    if (!ffplay.waitForStarted(5000))
        return f;
    poller.start("/usr/bin/python3", {QCoreApplication::applicationDirPath() + "/first_picture.py",
                                      QString::number(ffplay.processId()), "0", "30"});
    poller.waitForFinished(35000);
    const double shown = poller.readAllStandardOutput().trimmed().toDouble();
    if (shown > 0)
        f.firstPictureMs = (shown - launched) * 1000.0;

    QThread::sleep(4);
    ffplay.readAllStandardError();
    const double cpu0 = processCpuMs(ffplay.processId());
    QThread::sleep(seconds);
    const double cpu = processCpuMs(ffplay.processId()) - cpu0;
    const QString stats = QString::fromLatin1(ffplay.readAllStandardError());
    const QRegularExpression dropped(QStringLiteral("fd=\\s*(\\d+)"));
    int firstDrop = -1, lastDrop = 0;
    for (auto it = dropped.globalMatch(stats); it.hasNext();) {
        const int d = it.next().captured(1).toInt();
        if (firstDrop < 0)
            firstDrop = d;
        lastDrop = d;
    }
    const double pictures = double(fps) * seconds - qMax(0, lastDrop - qMax(0, firstDrop));
    f.picturesPerSecond = pictures / seconds;
    f.cpuPerPictureMs = cpu / pictures;
    ffplay.kill();
    ffplay.waitForFinished(5000);
    return f;
}

void report(const char *name, double ratio, double goal)
{
    printf("%s: %.2f (goal <= %.2f): %s\n", name, ratio, goal, ratio >= 0 && ratio <= goal ? "met" : "missed");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int seconds = 10;
    const QStringList args = app.arguments();
    if (args.indexOf("--seconds") > 0)
        seconds = args.value(args.indexOf("--seconds") + 1).toInt();
    g_binDir = app.applicationDirPath();
    for (const char *folder : {"home", "data", "config"})
        QDir(g_root.path()).mkpath(folder);

    QProcess xvfb;
    if (!startXvfb(xvfb)) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }

    // RTSP, 1920x1080: the viewer offers at most 15 fps there and sets the camera to it; ffplay then plays the
    // same stream. Key frames every 30 pictures.
    QProcess camera;
    if (!startCamera(camera, {{"wifi_width", 1920}, {"wifi_height", 1080}, {"wifi_fps", 30}, {"wifi_gop", 30},
                              {"stream_type", 0}}))
        return 1;
    const Figures viewer1080 = runViewer("1920x1080", 5, 0, seconds);
    const Figures ffplay1080 = runFfplay(15, seconds);
    camera.kill();
    camera.waitForFinished(5000);

    // RTSP, 1280x720 at 30 fps (the highest rate the viewer offers).
    if (!startCamera(camera, {{"wifi_width", 1280}, {"wifi_height", 720}, {"wifi_fps", 30}, {"wifi_gop", 30},
                              {"stream_type", 0}}))
        return 1;
    const Figures viewer720 = runViewer("1280x720", 6, 0, seconds);
    const Figures ffplay720 = runFfplay(30, seconds);
    camera.kill();
    camera.waitForFinished(5000);

    // JPEG pictures, 1280x720, 30 fps.
    if (!startCamera(camera, {{"wifi_width", 1280}, {"wifi_height", 720}, {"wifi_fps", 30}, {"stream_type", 1}}))
        return 1;
    const Figures jpeg = runViewer("1280x720", 6, 1, seconds);
    camera.kill();
    camera.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);

    auto line = [](const char *what, const Figures &f) {
        printf("%-22s first picture %7.0f ms, CPU %6.2f ms per picture, %5.1f pictures/s\n", what, f.firstPictureMs,
               f.cpuPerPictureMs, f.picturesPerSecond);
    };
    line("viewer RTSP 1080p15", viewer1080);
    line("ffplay RTSP 1080p15", ffplay1080);
    line("viewer RTSP 720p30", viewer720);
    line("ffplay RTSP 720p30", ffplay720);
    line("viewer JPEG 720p30", jpeg);

    // One key-frame interval: 30 pictures at the stream's rate.
    report("rtsp1080_cpu_per_picture_vs_ffplay", viewer1080.cpuPerPictureMs / ffplay1080.cpuPerPictureMs, 1.0);
    report("rtsp1080_first_picture_vs_ffplay_plus_keyint",
           viewer1080.firstPictureMs / (ffplay1080.firstPictureMs + 2000.0), 1.0);
    report("rtsp1080_30fps_per_shown_rate", 30.0 / qMax(0.01, viewer1080.picturesPerSecond), 1.0);
    report("rtsp720_cpu_per_picture_vs_ffplay", viewer720.cpuPerPictureMs / ffplay720.cpuPerPictureMs, 1.0);
    report("rtsp720_first_picture_vs_ffplay_plus_keyint",
           viewer720.firstPictureMs / (ffplay720.firstPictureMs + 1000.0), 1.0);
    report("rtsp720_30fps_per_shown_rate", 30.0 / qMax(0.01, viewer720.picturesPerSecond), 1.0);
    report("jpeg720_29fps_per_shown_rate", 29.0 / qMax(0.01, jpeg.picturesPerSecond), 1.0);
    return 0;
}
