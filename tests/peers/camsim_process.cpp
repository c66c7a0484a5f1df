#include "tests/peers/camsim_process.h"

#include <QDeadlineTimer>
#include <QDir>

bool CamsimProcess::start(const QStringList &options, const QString &name)
{
    const QString program = QDir(qEnvironmentVariable("MORVU_BIN_DIR")).filePath(QStringLiteral("morvu-camsim"));
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(program, QStringList{QStringLiteral("--usb"), QStringLiteral("--usb-name"), name} + options);
    if (!m_process.waitForStarted(5000))
        return false;
    const QByteArray marker("usb plugged in at ");
    QByteArray out;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running)
            return false;
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
        const int at = out.indexOf(marker);
        const int end = out.indexOf('\n', at);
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
    if (m_process.waitForFinished(5000))
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_process.kill();
    m_process.waitForFinished(5000);
    return false;
}
