// MorvuWiFiViewer as a program on a private X server against the simulated
// camera: live pictures over RTSP (with its sound on a null sink) and as JPEG
// pictures, in English and in Japanese; a camera that never answers ends in
// the connectivity message with the window still working; closing saves the
// window state. Screenshots go to MORVU_SHOT_DIR when it is set.
#include "common/setting_files.h"
#include "tests/gravik_window/x_session.h"
#include "tests/peers/pulse_sink.h"
#include "tests/wifi_viewer/net_camera.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <cmath>

#include "tests/peers/test_time.h"

namespace {

// The pattern is anchored only at the front, so it still matches once text is appended to the
// title. Message boxes of the viewer are looked up with it too, so the tests tell a box from the
// main window by its window id, not by its title.
const QString kWindowName = QStringLiteral("^Morvu WiFi Viewer   Ver\\.01\\.00\\.003");
// Matches a title that ends in a measured rate, such as " 30 fps ]"; a title without that ending
// means no rate is shown.
const QString kStreamingName = QStringLiteral(" [0-9]+ fps \\]$");

// A failed QVERIFY returns from the test at once, so the destructor is what ends a viewer that was
// never closed. It waits up to 5 s for the killed process to go.
class ViewerProcess : public QProcess {
public:
    ~ViewerProcess() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(5000);
        }
    }
};

// Pixels of the Start button's icon (a green triangle): its middle, or a null point.
QPoint startIconCentre(const QImage &shot)
{
    // Averages the position of all matching pixels. Only the top 120 rows are searched, and each
    // channel may be off by at most 11: red 49 to 71, green 169 to 191, blue 64 to 86. The green
    // test stream (0, 192, 0) falls outside that range, so a running picture is not taken for the
    // icon.
    qint64 x = 0, y = 0, count = 0;
    for (int row = 0; row < qMin(shot.height(), 120); ++row) {
        for (int column = 0; column < shot.width(); ++column) {
            const QColor c = shot.pixelColor(column, row);
            if (qAbs(c.red() - 0x3c) < 12 && qAbs(c.green() - 0xb4) < 12 && qAbs(c.blue() - 0x4b) < 12) {
                x += column;
                y += row;
                ++count;
            }
        }
    }
    // Fewer than 20 matches count as no icon, which also covers the null image of a failed
    // screenshot and avoids a division by zero.
    return count < 20 ? QPoint() : QPoint(int(x / count), int(y / count));
}

// Root-mean-square level of signed 16-bit samples.
double rms(const QByteArray &sound)
{
    // The samples are read in the host's byte order. An odd last byte is dropped by the halving,
    // and an empty recording gives 0. Two samples of 300 and -300 give sqrt(180000 / 2) = 300.
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData());
    const int n = sound.size() / 2;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += double(samples[i]) * samples[i];
    return n ? std::sqrt(sum / n) : 0;
}

} // namespace

class TestWifiViewerX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void liveStream_data();
    void liveStream();
    void cameraNeverAnswers();

private:
    // Holds a QVERIFY, which needs a function returning void. A failure in it returns only from
    // this helper and is recorded against the running test.
    void startViewer(ViewerProcess &viewer, const QString &language);
    QImage shoot(const QString &window, const QString &name = QString());
    bool run(const QString &program, const QStringList &args, QByteArray *out = nullptr);
    bool clickStart(const QString &window);
    bool closeWithYes(ViewerProcess &viewer, const QString &window);

    // One X session serves all test functions; initTestCase starts it, and the helpers take their
    // environment from it.
    XSession m_x;
};

void TestWifiViewerX11::initTestCase()
{
    QVERIFY2(m_x.start(), "Xvfb did not start");
    QCoreApplication::setApplicationName(QStringLiteral("Morvu WiFi Viewer"));
}

// Runs a tool to its end inside the X session's environment. A tool that can't be started, runs
// past the time limit, crashes or exits with a non-zero code gives false.
bool TestWifiViewerX11::run(const QString &program, const QStringList &args, QByteArray *out)
{
    QProcess process;
    process.setProcessEnvironment(m_x.environment());
    process.start(program, args);
    // The process is killed and waited for here, so that the local QProcess is not destroyed while
    // its program still runs.
    if (!process.waitForFinished(test_time::waitMs(10000))) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    // The output is handed over before the exit code is judged, so a caller may hold output even
    // when the result is false.
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QImage TestWifiViewerX11::shoot(const QString &window, const QString &name)
{
    // "png:-" makes import write the picture to its standard output. The same bytes are saved and
    // decoded, so a stored screenshot is exactly what the test judged.
    QByteArray png;
    if (!run(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")}, &png))
        return QImage();
    const QString shots = qEnvironmentVariable("MORVU_SHOT_DIR");
    // Only shots with a name are kept, and only when the directory is set; the unnamed ones taken
    // while polling for the icon leave no files.
    if (!name.isEmpty() && !shots.isEmpty()) {
        QDir().mkpath(shots);
        QFile file(QDir(shots).filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(png);
    }
    return QImage::fromData(png, "PNG");
}

void TestWifiViewerX11::startViewer(ViewerProcess &viewer, const QString &language)
{
    // LC_ALL overrides LANG and the single LC_ variables, so the language of the machine running
    // the test has no effect. Any language other than "ja" runs in English.
    QProcessEnvironment env = m_x.environment();
    env.insert(QStringLiteral("LC_ALL"), language == QLatin1String("ja") ? QStringLiteral("ja_JP.UTF-8")
                                                                       : QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("LANG"), env.value(QStringLiteral("LC_ALL")));
    viewer.setProcessEnvironment(env);
    // The viewer's error output goes straight to the test's own, where it can be read next to a
    // failure.
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viewer.start(QDir(qEnvironmentVariable("MORVU_BIN_DIR")).filePath(QStringLiteral("MorvuWiFiViewer")), QStringList());
    QVERIFY(viewer.waitForStarted(test_time::waitMs(5000)));
}

bool TestWifiViewerX11::clickStart(const QString &window)
{
    // The screenshot covers just this window and xdotool's --window option takes positions
    // relative to it, so the pixel found can be used unchanged. A null point means the icon is not
    // showing, and nothing is clicked.
    const QPoint at = startIconCentre(shoot(window));
    if (at.isNull())
        return false;
    // xdotool runs chained commands in order: the pointer is moved first, then button 1 is clicked
    // where it stands.
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                           QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                                           QStringLiteral("1")});
}

// The close question's default button is Yes; the X event is repeated now and then (see the setting tool's test).
bool TestWifiViewerX11::closeWithYes(ViewerProcess &viewer, const QString &window)
{
    // Each of the four rounds asks the window to close, looks up to about 6 s for the question,
    // answers it and gives the process 5 s to end.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!m_x.closeWindow(window))
            return false;
        const QStringList boxes = [&] {
            QStringList found;
            // Two windows under the title pattern mean the main window and the question, so the
            // search stops as soon as both are there.
            for (int i = 0; i < 60 && found.size() < 2; ++i) {
                found = m_x.findWindows(viewer.processId(), kWindowName);
                QThread::msleep(100);
            }
            return found;
        }();
        // If no box came up, no key is sent and the next round repeats the close request.
        for (const QString &box : boxes)
            if (box != window)
                m_x.sendKey(box, QStringLiteral("Return"));
        if (viewer.waitForFinished(5000))
            return true;
    }
    return false;
}

void TestWifiViewerX11::liveStream_data()
{
    // The colour is kept without its "#", since the camera takes it in that form and the test adds
    // the sign for QColor. The two rows differ in colour as well as in stream type and language.
    QTest::addColumn<int>("streamType");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("colour");
    QTest::newRow("RTSP, English") << 0 << "en" << "00c000";
    QTest::newRow("MJPEG, Japanese") << 1 << "ja" << "2040e0";
}

void TestWifiViewerX11::liveStream()
{
    QFETCH(int, streamType);
    QFETCH(QString, language);
    QFETCH(QString, colour);
    // Sound is checked in the RTSP row only, and only where the sink is available; elsewhere that
    // part is left out and the pictures are still tested. The sink and the camera are declared
    // before the viewer, so on an early return the viewer is destroyed first.
    PulseSink pulse;
    const bool sound = streamType == 0 && PulseSink::available();
    if (sound)
        QVERIFY(pulse.start());

    NetCamera camera;
    QVERIFY2(camera.start({{"wifi_width", 320}, {"wifi_height", 240}, {"wifi_fps", 30}, {"wifi_gop", 5},
                           {"stream_type", streamType}},
                          {"--picture-color", colour}),
             qPrintable(camera.errorText()));
    // Starting from no file keeps values of an earlier run out, above all the window state that is
    // checked at the end.
    QFile::remove(userSettingFilePath());
    {
        // The inner block matters: the QSettings destructor writes the file out, so the values are
        // on disk before the viewer starts.
        QSettings settings(userSettingFilePath(), QSettings::IniFormat);
        settings.setValue("AUTO_UPDATE", false);
        settings.setValue("LAST_IPADDRESS", NetCamera::address());
        settings.setValue("LAST_RESOLUTION_STRING", "320x240");
        settings.setValue("LAST_FRAMERATE", 6);
        settings.setValue("LAST_STREAMTYPE", streamType);
    }

    ViewerProcess viewer;
    startViewer(viewer, language);
    const QString window = m_x.waitForWindow(viewer.processId(), kWindowName, 20000);
    QVERIFY2(!window.isEmpty(), "no window");
    // clickStart takes a single screenshot and does not retry, so the window gets a moment to
    // paint its icon first.
    QTest::qWait(300);
    QVERIFY2(clickStart(window), "no Start button seen");
    // The title shows the measured rate once the first pictures are in.
    QVERIFY2(!m_x.waitForWindow(viewer.processId(), kStreamingName, 20000).isEmpty(), "no stream");
    // The list is compared whole and in order, so an extra, missing or reordered camera request
    // fails the test.
    QCOMPARE(camera.methods(), (QStringList{"getWiFiStreamType", "getStreamFormat", "getEncodeConfig"}));

    const QImage shot = shoot(window, QStringLiteral("viewer-%1-%2.png").arg(language, streamType ? "mjpeg" : "rtsp"));
    QVERIFY(!shot.isNull());
    // One pixel near the middle stands for the picture, which has a single colour. Each channel
    // may be off by up to 23, since JPEG coding is lossy: for 00c000 a green of 169 to 215 passes.
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2 + 30);
    const QColor expected(QStringLiteral("#") + colour);
    QVERIFY2(qAbs(centre.red() - expected.red()) < 24 && qAbs(centre.green() - expected.green()) < 24
                 && qAbs(centre.blue() - expected.blue()) < 24,
             qPrintable(centre.name()));

    if (sound) {
        // Recording the monitor of the null sink yields what is being played into it, so no sound
        // hardware is needed.
        QProcess recorder;
        recorder.start(QStringLiteral("parec"), {"-d", "nullsink.monitor", "--raw", "--format=s16le", "--rate=48000",
                                                  "--channels=2"});
        QVERIFY(recorder.waitForStarted(test_time::waitMs(5000)));
        // The tone within 15 s: half a second of it (48000 frames of 2 channels a second).
        const int span = 48000 * 2 * 2 / 2;
        QByteArray recorded;
        double level = 0;
        QDeadlineTimer deadline(test_time::waitMs(15000));
        // The level is taken over the newest 96000 bytes (48000 * 2 * 2 / 2), so silence from
        // before the tone drops out of the measure. The loop ends at the first level above 300 or
        // when the time is up.
        while (!deadline.hasExpired() && level <= 300) {
            recorder.waitForReadyRead(100);
            recorded += recorder.readAllStandardOutput();
            if (recorded.size() >= span)
                level = rms(recorded.right(span));
        }
        recorder.terminate();
        recorder.waitForFinished(3000);
        QVERIFY2(level > 300, qPrintable(QString::number(level)));
    }

    // The viewer has to be gone before the settings file is read below, because the window state
    // is stored on closing.
    QVERIFY2(closeWithYes(viewer, window), "the window did not close");
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viewer.exitCode(), 0);
    // A fresh object reads what the viewer wrote. The key's spelling is part of the stored format
    // and must match the program's.
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    QVERIFY(!settings.value("GEOMETORY").toByteArray().isEmpty());
}

// The request is taken and never answered: after the client's cut-off the message box, over a window that still
// paints and closes.
void TestWifiViewerX11::cameraNeverAnswers()
{
    NetCamera camera;
    // The fault leaves the first of the viewer's three camera requests pending, so no later one
    // can follow from its answer.
    QVERIFY2(camera.start({}, {"--fault", "getWiFiStreamType:pending"}), qPrintable(camera.errorText()));
    QFile::remove(userSettingFilePath());
    {
        QSettings settings(userSettingFilePath(), QSettings::IniFormat);
        settings.setValue("AUTO_UPDATE", false);
        settings.setValue("LAST_IPADDRESS", NetCamera::address());
    }
    ViewerProcess viewer;
    startViewer(viewer, QStringLiteral("en"));
    const QString window = m_x.waitForWindow(viewer.processId(), kWindowName, 20000);
    QVERIFY2(!window.isEmpty(), "no window");
    QTest::qWait(300);
    QVERIFY2(clickStart(window), "no Start button seen");
    // Proves that the click reached the button and the request got to the camera, so the message
    // awaited below follows an unanswered request and not a missed click.
    QVERIFY(camera.waitForRequests(1));

    QString box;
    QDeadlineTimer deadline(test_time::waitMs(10000));
    // The box matches the same title pattern, so whichever window is not the main one is taken as
    // the message.
    while (box.isEmpty() && !deadline.hasExpired()) {
        for (const QString &found : m_x.findWindows(viewer.processId(), kWindowName))
            if (found != window)
                box = found;
        QThread::msleep(100);
    }
    QVERIFY2(!box.isEmpty(), "no message");
    QVERIFY(!shoot(box, QStringLiteral("viewer-en-no-answer.png")).isNull());
    QVERIFY(m_x.sendKey(box, QStringLiteral("Return")));
    // Exactly one window left means the box has closed and the main window has stayed.
    QVERIFY(QTest::qWaitFor([&] { return m_x.findWindows(viewer.processId(), kWindowName).size() == 1; }, test_time::waitMs(5000)));
    // Idle again: the Start button shows its icon once more.
    QVERIFY(QTest::qWaitFor([&] { return !startIconCentre(shoot(window)).isNull(); }, test_time::waitMs(5000)));
    QVERIFY2(closeWithYes(viewer, window), "the window did not close");
    QCOMPARE(viewer.exitCode(), 0);
}

QTEST_MAIN(TestWifiViewerX11)
#include "test_wifi_viewer_x11.moc"
