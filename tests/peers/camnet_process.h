// Starts morvu-camsim with its network doors (HTTP and RTSP) for a test, on
// ports the camera picks itself, and stops it again. Every wait is bounded and
// none needs a running event loop.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class CamnetProcess {
public:
    enum Door { Http = 1, Rtsp = 2 };
    using Doors = int;

    ~CamnetProcess() { stop(); }

    // Starts the camera with `--http 0 --rtsp 0` (the doors asked for) and
    // `extraOptions`; true once every asked-for door listens.
    bool start(const QStringList &extraOptions = {}, Doors doors = Http | Rtsp);
    // SIGTERM and a bounded wait; true when the camera exited cleanly.
    bool stop();

    QString host() const { return m_host; }
    quint16 httpPort() const { return m_httpPort; }
    QString rtspUrl() const;   // "rtsp://HOST:PORT/stream1"

    // POSTs one JSON-RPC request text to "/system" and returns the reply body
    // (empty on failure or when nothing came within `timeoutMs`).
    QByteArray post(const QByteArray &request, int timeoutMs = 3000);
    // "setStreamFormat" for the Wi-Fi stream; true when the camera accepted it.
    bool setWifiFormat(int width, int height, int fps);

    // What the camera wrote on standard error so far.
    QString errorText();
    QProcess &process() { return m_process; }

private:
    bool readDoorLines(Doors doors);

    QProcess m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
    QString m_host;
    quint16 m_httpPort = 0;
    quint16 m_rtspPort = 0;
};
