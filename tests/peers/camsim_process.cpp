/*
 * Runs morvu-camsim in its USB mode and learns from its output where it was plugged in. The start
 * collects standard output until the marker line is complete and keeps the socket path from it;
 * stopping and signalling then act on the same process. The exit report at the end also serves the
 * network variant of this peer.
 */
#include "tests/peers/camsim_process.h"
#include "tests/peers/test_time.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>

#include <csignal>

bool CamsimProcess::start(const QStringList &options, const QString &name)
{
    const QString program = QDir(qEnvironmentVariable("MORVU_BIN_DIR")).filePath(QStringLiteral("morvu-camsim"));
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(program, QStringList{QStringLiteral("--usb"), QStringLiteral("--usb-name"), name} + options);
    // Started and plugged in as soon as it can, however loaded the machine.
    if (!m_process.waitForStarted(test_time::waitMs()))
        return false;
    const QByteArray marker("usb plugged in at ");
    QByteArray out;
    QDeadlineTimer deadline(test_time::waitMs());
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            reportPeerExit(m_process, m_process.readAllStandardError());
            return false;
        }
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
        const int at = out.indexOf(marker);
        const int end = out.indexOf('\n', at);
        // Both tests are needed: without the marker, at is -1 and the newline search starts from
        // the last byte, so end alone proves nothing. For "usb plugged in at /tmp/s\n" at is 0,
        // end is 24 and the 18-byte marker leaves the 6 bytes "/tmp/s".
        if (at >= 0 && end > at) {
            m_socketPath = QString::fromLocal8Bit(out.mid(at + marker.size(), end - at - marker.size()));
            return true;
        }
    }
    return false;
}

bool CamsimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.terminate();
    bool clean = m_process.waitForFinished(test_time::waitMs(5000));
    if (!clean) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // A camera that had to be killed stays unclean, whatever status it leaves.
    clean = clean && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    if (!clean)
        reportPeerExit(m_process, m_process.readAllStandardError());
    return clean;
}

bool CamsimProcess::sendSignal(int signal)
{
    const qint64 pid = m_process.processId();
    if (m_process.state() != QProcess::Running || pid <= 0)
        return false;
    return ::kill(pid_t(pid), signal) == 0;
}

void reportPeerExit(const QProcess &process, const QByteArray &errorOutput)
{
    qWarning().noquote() << process.program() << "ended"
                         << (process.exitStatus() == QProcess::NormalExit ? "with exit code" : "by signal")
                         << process.exitCode() << "; its error output:\n" + QString::fromLocal8Bit(errorOutput);
}
