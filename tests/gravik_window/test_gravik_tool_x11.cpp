// MorvuGravikTool as a program on a private X server with the simulated
// camera: the single-instance refusal, and the window state written on close.
#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include "common/setting_files.h"
#include "tests/gravik_window/x_session.h"
#include "tests/peers/camsim_process.h"
#include "tests/peers/test_time.h"

#include <functional>

namespace {

const QString kMainWindowName = QStringLiteral("^Morvu Gravik Tool   Ver\\.01\\.04\\.000$");
const QString kRefusalBoxName = QStringLiteral("^Morvu Gravik Tool$");

// Stops a program that a failed check left running.
class ToolProcess : public QProcess {
public:
    ~ToolProcess() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(5000);
        }
    }
};

// The widget geometry inside the toolkit's saved geometry (read directly:
// restoring it needs a screen of the width it was saved on).
QRect savedWidgetGeometry(const QByteArray &saved)
{
    QDataStream stream(saved);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame, normal, geometry;
    qint32 screen = 0, screenWidth = 0;
    quint8 maximized = 0, fullScreen = 0;
    stream >> magic >> major >> minor >> frame >> normal >> screen >> maximized >> fullScreen >> screenWidth >> geometry;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || major != 3)
        return QRect();
    return geometry;
}

} // namespace

class TestGravikToolX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void secondInstanceRefused();
    void closeWritesWindowState();

private:
    void startTool(ToolProcess &tool);
    bool closeAndWait(ToolProcess &tool, const QString &window);
    bool pressOkAndWait(ToolProcess &tool, const QString &box);
    bool sendUntilEnded(ToolProcess &tool, const QString &window, int retryMs, const std::function<bool()> &send);

    XSession m_x;
};

void TestGravikToolX11::initTestCase()
{
    QVERIFY2(m_x.start(), "Xvfb did not start");
    // The program's per-user file, as the program names it.
    QCoreApplication::setApplicationName(QStringLiteral("Morvu Gravik Tool"));
}

void TestGravikToolX11::startTool(ToolProcess &tool)
{
    const QString binDir = qEnvironmentVariable("MORVU_BIN_DIR");
    QProcessEnvironment env = m_x.environment();
    env.insert(QStringLiteral("MORVU_PLATFORM"), QStringLiteral("sim"));
    tool.setProcessEnvironment(env);
    // Started beside its "Movie1" file, as installed.
    tool.setWorkingDirectory(binDir);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QDir(binDir).filePath(QStringLiteral("MorvuGravikTool")), QStringList());
    QVERIFY(tool.waitForStarted(test_time::waitMs()));
}

// Sends the X event that should end the program until the program ends, for as
// long as the test's time-out allows. While the window is there the event is
// sent again every retryMs: the toolkit's X event thread now and then leaves
// one event waiting until the next one arrives. Once the window is gone the
// program is only waited for: it may take long to end after its window closed
// (under the sanitizers on a loaded machine, many seconds).
bool TestGravikToolX11::sendUntilEnded(ToolProcess &tool, const QString &window, int retryMs,
                                       const std::function<bool()> &send)
{
    QDeadlineTimer deadline(test_time::waitMs(30000));
    bool windowShown = true;
    while (tool.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        if (windowShown && !send())
            windowShown = m_x.windowSize(window).isValid();
        tool.waitForFinished(int(qMin<qint64>(retryMs, qMax<qint64>(1, deadline.remainingTime()))));
    }
    return tool.state() == QProcess::NotRunning;
}

bool TestGravikToolX11::closeAndWait(ToolProcess &tool, const QString &window)
{
    return sendUntilEnded(tool, window, 5000, [&] { return m_x.closeWindow(window); });
}

bool TestGravikToolX11::pressOkAndWait(ToolProcess &tool, const QString &box)
{
    return sendUntilEnded(tool, box, 2500, [&] { return m_x.sendKey(box, QStringLiteral("Return")); });
}

void TestGravikToolX11::secondInstanceRefused()
{
    ToolProcess first;
    startTool(first);
    const QString mainWindow = m_x.waitForWindow(first.processId(), kMainWindowName, test_time::waitMs(60000));
    QVERIFY2(!mainWindow.isEmpty(), "the first copy showed no main window");

    ToolProcess second;
    startTool(second);
    const QString box = m_x.waitForWindow(second.processId(), kRefusalBoxName, test_time::waitMs(60000));
    QVERIFY2(!box.isEmpty(), "the second copy showed no refusal box");
    QVERIFY(m_x.findWindows(second.processId(), kMainWindowName).isEmpty());
    QCOMPARE(second.state(), QProcess::Running);

    // Ok is the box's only and default button.
    QVERIFY2(pressOkAndWait(second, box), "the refusal box did not close");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255);

    // The first copy is untouched.
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY2(closeAndWait(first, mainWindow), "the window did not close");
    QCOMPARE(first.exitCode(), 0);
}

void TestGravikToolX11::closeWritesWindowState()
{
    QFile::remove(userSettingFilePath());
    CamsimProcess camera;
    QVERIFY(camera.start({}));

    ToolProcess tool;
    startTool(tool);
    // With the camera attached the window is first shown after the menu's wait.
    const QString window = m_x.waitForWindow(tool.processId(), kMainWindowName, test_time::waitMs(60000));
    QVERIFY2(!window.isEmpty(), "no main window");
    QCOMPARE(m_x.windowSize(window), QSize(570, 660));

    QVERIFY(m_x.closeWindow(window));
    QVERIFY2(closeAndWait(tool, window), "the window did not close");
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);

    QVERIFY(QFile::exists(userSettingFilePath()));
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("ISMAXIMIZED")), QVariant(false));
    const QByteArray geometry = settings.value(QStringLiteral("GEOMETORY")).toByteArray();
    QVERIFY(!geometry.isEmpty());
    QCOMPARE(savedWidgetGeometry(geometry).size(), QSize(570, 660));
}

QTEST_MAIN(TestGravikToolX11)
#include "test_gravik_tool_x11.moc"
