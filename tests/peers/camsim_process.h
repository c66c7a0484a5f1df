// Starts morvu-camsim as a real process for a test and stops it again.
#pragma once

#include <QProcess>
#include <QStringList>

class CamsimProcess {
public:
    ~CamsimProcess() { stop(); }

    // Starts the camera with --usb and the given options; true once it is plugged in.
    bool start(const QStringList &options, const QString &name = QStringLiteral("cam1"));
    // SIGTERM, bounded wait: the camera unplugs itself.
    bool stop();
    QString socketPath() const { return m_socketPath; }
    // Sends a signal to the camera's own process; false, and nothing sent, when
    // it is not running (a process id of 0 would reach the whole process group).
    bool sendSignal(int signal);
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QString m_socketPath;
};

// Shows in the test's log how a peer process ended and what it wrote to its
// error output (a sanitizer report, a refused option), when it did not end cleanly.
void reportPeerExit(const QProcess &process, const QByteArray &errorOutput);
