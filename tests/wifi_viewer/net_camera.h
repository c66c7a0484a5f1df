// The simulated camera with both network doors on their usual ports (80 and
// 554) of 127.0.0.2, as the viewer's port-less URLs need, logging every
// JSON-RPC request it receives. Tests run in a private network namespace, so
// these ports are the test's own. Every wait is bounded.
#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>

class NetCamera {
public:
    ~NetCamera() { stop(); }

    // Starts `morvu-camsim --net --log FILE` with the state (written to a
    // state file) and the extra options; true once both doors listen.
    bool start(const QJsonObject &state = {}, const QStringList &extraOptions = {});
    bool stop();
    // SIGKILL, as a camera that vanishes; true once it is gone.
    bool kill();
    // The camera's process, for a test that stops it (SIGSTOP) and lets it go on.
    qint64 processId() const { return m_process.processId(); }

    // The request texts received so far, in order, and their method names.
    QStringList requestTexts() const;
    QStringList methods() const;
    // Waits until at least count requests arrived.
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    QString errorText();

    static QString address() { return QStringLiteral("127.0.0.2"); }

private:
    QProcess m_process;
    QString m_logPath;
    QByteArray m_output;
};

// Points the sound output at a socket where nothing listens (no sound device).
void useNoSoundServer();
// The test's private folder.
QString testRoot();
