/*
 * Runs a pulseaudio child process and steers clients to it through the environment. Starting the
 * process is not enough for success: pactl is run repeatedly until the server answers it.
 */
#include "tests/peers/pulse_sink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QThread>

#include "tests/peers/test_time.h"

namespace {

// A program that cannot start, crashes, exits non-zero or takes over 2 s gives false; in the last
// case the QProcess destructor kills it.
bool runQuietly(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(2000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

bool PulseSink::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty();
}

bool PulseSink::start(int rate)
{
    const QString socket = qEnvironmentVariable("MORVU_TEST_ROOT", QDir::tempPath()) + QStringLiteral("/pulse-native");
    // Must come before pactl runs, since a child inherits the environment as it is at its start.
    qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without daemonizing, the server stays a direct child that stop() can reach; -n skips the
    // default startup script, and the idle time of -1 keeps it alive without clients.
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"),
                    QStringLiteral("--load=module-native-protocol-unix socket=") + socket,
                    QStringLiteral("--load=module-null-sink sink_name=nullsink rate=%1").arg(rate)});
    if (!m_server.waitForStarted(test_time::waitMs(5000)))
        return false;
    QDeadlineTimer ready(test_time::waitMs(10000));
    // A server that has died ends the retries early.
    while (!runQuietly(QStringLiteral("pactl"), {QStringLiteral("info")})) {
        if (ready.hasExpired() || m_server.state() != QProcess::Running)
            return false;
        QThread::msleep(50);
    }
    return true;
}

void PulseSink::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}
