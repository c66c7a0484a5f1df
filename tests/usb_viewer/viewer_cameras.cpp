/*
 * Starts camera simulators for the viewer's tests and reads back what they received. `plug` writes
 * a state file, starts a process and appends it, and the index it returns is the key for the other
 * calls. Requests are not held in memory: each query parses the process's log file again, so the
 * answer grows while the camera runs. `StallOnRequest` relies on that, polling the log from its
 * own thread to decide when to stop the process.
 */
#include "tests/usb_viewer/viewer_cameras.h"

#include "platform/devices/devices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>

#include "tests/peers/test_time.h"

int ViewerCameras::plug(const QString &name, const QJsonObject &state, const QStringList &options)
{
    const QDir root(qEnvironmentVariable("MORVU_TEST_ROOT"));
    QJsonObject full{{QStringLiteral("wifi_enable"), false}};
    // Copied over the default, so a `wifi_enable` in `state` replaces the false set above.
    for (auto it = state.begin(); it != state.end(); ++it)
        full.insert(it.key(), it.value());
    const QString statePath = root.filePath(name + QStringLiteral(".state.json"));
    QFile file(statePath);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(QJsonDocument(full).toJson());
    file.close();

    Camera camera;
    camera.process = std::make_unique<CamsimProcess>();
    camera.logPath = root.filePath(name + QStringLiteral(".log"));
    QStringList all{QStringLiteral("--state"), statePath, QStringLiteral("--log"), camera.logPath};
    if (!options.contains(QStringLiteral("--pending-polls")))
        all << QStringLiteral("--pending-polls") << QStringLiteral("0");
    all << options;
    if (!camera.process->start(all, name))
        return -1;
    m_cameras.push_back(std::move(camera));
    return int(m_cameras.size()) - 1;
}

bool ViewerCameras::unplug(int index)
{
    // The entry stays in the vector, so the indexes of later cameras do not shift and the log can
    // still be read.
    return m_cameras.at(size_t(index)).process->stop();
}

namespace {

QStringList requestsIn(const QString &logPath)
{
    QStringList texts;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    // A line still being written when it is read does not parse and yields an empty text, which
    // matches no method name; the next poll sees it whole.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            texts << QJsonDocument::fromJson(line).object().value(QStringLiteral("text")).toString();
    }
    return texts;
}

} // namespace

QStringList ViewerCameras::requests(int index) const
{
    return requestsIn(logPath(index));
}

QStringList ViewerCameras::methodsIn(const QString &logPath)
{
    QStringList names;
    for (const QString &text : requestsIn(logPath))
        names << QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("method")).toString();
    return names;
}

QStringList ViewerCameras::methods(int index) const
{
    return methodsIn(logPath(index));
}

QString ViewerCameras::devicePath(int index) const
{
    const QString socket = m_cameras.at(size_t(index)).process->socketPath();
    for (const platform::VideoInput &input : platform::videoInputs()) {
        if (input.node == socket)
            return input.devicePath;
    }
    return QString();
}

qint64 ViewerCameras::processId(int index) const
{
    return m_cameras.at(size_t(index)).process->process().processId();
}

StallOnRequest::StallOnRequest(ViewerCameras &cameras, int index, const QString &method, int holdMs)
    : m_pid(cameras.processId(index))
{
    const QString log = cameras.logPath(index);
    // Counted before the thread starts, so a request sent right after construction is already new:
    // with two in the log, the third one triggers the stop.
    const int before = ViewerCameras::methodsIn(log).count(method);
    m_thread = std::thread([this, log, method, before, holdMs] {
        QElapsedTimer waited;
        waited.start();
        // The pid check matters because `kill` with pid 0 would signal the test's own process
        // group.
        while (!m_resume && m_pid > 0 && waited.elapsed() < 60000) {
            if (ViewerCameras::methodsIn(log).count(method) > before) {
                m_stalled = ::kill(pid_t(m_pid), SIGSTOP) == 0;
                break;
            }
            QThread::msleep(2);
        }
        QElapsedTimer held;
        held.start();
        while (m_stalled && !m_resume && held.elapsed() < holdMs)
            QThread::msleep(10);
        if (m_stalled)
            ::kill(pid_t(m_pid), SIGCONT);
    });
}

StallOnRequest::~StallOnRequest()
{
    resume();
}

void StallOnRequest::resume()
{
    // Set before the join, so both loops end at their next check. A second call, as from the
    // destructor, finds nothing to join.
    m_resume = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool waitForInputs(int count, int timeoutMs)
{
    QDeadlineTimer deadline(test_time::waitMs(timeoutMs));
    while (!deadline.hasExpired()) {
        // An exact count, so this can also wait for a camera to disappear.
        if (platform::videoInputs().size() == count)
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return false;
}
