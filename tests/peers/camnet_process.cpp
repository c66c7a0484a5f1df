/*
 * Runs morvu-camsim as a child process and talks to it over its network doors. A start clears the
 * output of the run before, then collects standard output until the requested doors have reported
 * host and port; the RTSP address and the HTTP posts are built from these, so they need a
 * successful start first. Standard error gathers in one buffer that the exit reports and the error
 * text share.
 */
#include "tests/peers/camnet_process.h"
#include "tests/peers/camsim_process.h"
#include "tests/peers/test_time.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

namespace {

// "ADDR:PORT" of a door line, e.g. "rtsp listening at rtsp://127.0.0.2:5544/stream1".
bool doorAddress(const QByteArray &out, const char *door, QString *host, quint16 *port)
{
    // The closing newline is part of the pattern, so a half-arrived line does not match: after
    // "...:55" the search fails, and once "44\n" follows it yields port 5544.
    const QRegularExpression line(QStringLiteral("morvu-camsim: %1 listening at (\\S+)\\n").arg(QLatin1String(door)));
    const QRegularExpressionMatch match = line.match(QString::fromLocal8Bit(out));
    if (!match.hasMatch())
        return false;
    const QUrl url(match.captured(1));
    *host = url.host();
    *port = quint16(url.port());
    return true;
}

} // namespace

bool CamnetProcess::start(const QStringList &extraOptions, Doors doors)
{
    QStringList args;
    if (doors & Http)
        args << QStringLiteral("--http") << QStringLiteral("0");
    if (doors & Rtsp)
        args << QStringLiteral("--rtsp") << QStringLiteral("0");
    const QString program = QDir(qEnvironmentVariable("MORVU_BIN_DIR")).filePath(QStringLiteral("morvu-camsim"));
    // Old door lines left in the buffer would satisfy readDoorLines() at once, with the ports of a
    // camera that is gone.
    m_stdout.clear();
    m_stderr.clear();
    m_httpPort = m_rtspPort = 0;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(program, args + extraOptions);
    if (!m_process.waitForStarted(test_time::waitMs()))
        return false;
    return readDoorLines(doors);
}

bool CamnetProcess::readDoorLines(Doors doors)
{
    // The doors open as soon as they can, however loaded the machine.
    QDeadlineTimer deadline(test_time::waitMs(15000));
    while (!deadline.hasExpired()) {
        // Short slices let the loop notice a camera that exits early; the result is ignored
        // because the reads below decide.
        m_process.waitForReadyRead(100);
        m_stdout += m_process.readAllStandardOutput();
        m_stderr += m_process.readAllStandardError();
        // A door that was not asked for counts as open: with doors = 1 (Http) the Rtsp test is
        // true at once.
        const bool http = !(doors & Http) || doorAddress(m_stdout, "http", &m_host, &m_httpPort);
        const bool rtsp = !(doors & Rtsp) || doorAddress(m_stdout, "rtsp", &m_host, &m_rtspPort);
        if (http && rtsp)
            return true;
        if (m_process.state() != QProcess::Running) {
            reportPeerExit(m_process, m_stderr);
            return false;
        }
    }
    return false;
}

bool CamnetProcess::stop()
{
    // A repeated call, such as the destructor's after an explicit stop, ends here and answers from
    // the recorded exit.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_process.terminate();
    bool clean = m_process.waitForFinished(test_time::waitMs());
    if (!clean) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_stderr += m_process.readAllStandardError();
    clean = clean && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    if (!clean)
        reportPeerExit(m_process, m_stderr);
    return clean;
}

QString CamnetProcess::rtspUrl() const
{
    return QStringLiteral("rtsp://%1:%2/stream1").arg(m_host).arg(m_rtspPort);
}

QByteArray CamnetProcess::post(const QByteArray &request, int timeoutMs)
{
    // One budget covers connecting and reading: if connecting takes 1000 of 3000 ms, 2000 remain
    // for the reply.
    QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(m_host, m_httpPort);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return {};
    socket.write("POST /system HTTP/1.1\r\nHost: " + m_host.toLatin1() +
                 "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(request.size()) + "\r\n\r\n" + request);
    QByteArray reply;
    // The request asks for "Connection: close", so the camera's hang-up marks the end of the
    // reply; its own length header is not consulted.
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        reply += socket.readAll();
    }
    reply += socket.readAll();
    const int bodyAt = reply.indexOf("\r\n\r\n");
    if (!reply.startsWith("HTTP/1.1 200") || bodyAt < 0)
        return {};
    // Skips the four bytes of the blank line: in "HTTP/1.1 200 OK\r\n\r\n{}" bodyAt is 15 and the
    // body starts at 19.
    return reply.mid(bodyAt + 4);
}

bool CamnetProcess::setWifiFormat(int width, int height, int fps)
{
    const QByteArray request = QStringLiteral("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"setStreamFormat\",\"params\":"
                                              "[{\"wifi_width\":%1,\"wifi_height\":%2,\"wifi_fps\":%3}]}")
                                   .arg(width)
                                   .arg(height)
                                   .arg(fps)
                                   .toLatin1();
    // A plain text search, so the reply must have no space after the colon; a failed post is empty
    // and gives false.
    return post(request).contains("\"res\":0");
}

QString CamnetProcess::errorText()
{
    // Reading empties the process's own buffer, hence the appending: earlier text stays available
    // for later calls.
    m_stderr += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_stderr);
}
