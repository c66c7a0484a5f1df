/*
 * Gives the viewer's tests their settings, a record of client replies and a local HTTP server with
 * one fixed answer. The server gathers each connection's bytes until a request is complete,
 * records it, then answers and closes, or stays quiet when silent. Everything runs on the event
 * loop, so a test has to keep it turning while it waits.
 */
#include "tests/wifi_viewer/viewer_testing.h"

#include "common/setting_files.h"
#include "wifi_viewer/wifi_settings.h"

#include <QTcpSocket>
#include <QTest>

void switchOffAutoUpdate()
{
    writeAutoUpdate(false);
}

void initViewerResources()
{
    // The macro declares a function, so it must be used outside any namespace.
    Q_INIT_RESOURCE(wifi_viewer);
}

ReplyCollector::ReplyCollector(ClNetworkAcess *client)
{
    connect(client, &ClNetworkAcess::sigRecvServer, this, [this](stFcgiParam reply) { replies << reply; });
}

bool ReplyCollector::waitForReplies(int count, int timeoutMs)
{
    // Counts all replies since construction, not just new ones; a second wait needs the higher
    // total.
    return QTest::qWaitFor([&] { return replies.size() >= count; }, timeoutMs);
}

CannedHttpServer::CannedHttpServer(QByteArray statusLine, QByteArray body, bool silent)
    : m_statusLine(std::move(statusLine))
    , m_body(std::move(body))
    , m_silent(silent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto *buffer = new QByteArray();
            // The buffer lives exactly as long as its socket.
            connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] { serve(socket, buffer); });
        }
    });
}

bool CannedHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost);
}

QString CannedHttpServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
}

void CannedHttpServer::serve(QTcpSocket *socket, QByteArray *buffer)
{
    *buffer += socket->readAll();
    // A request may arrive in pieces; until the blank line is in, the bytes are just kept.
    const int headerEnd = buffer->indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Without a Content-Length header the body counts as empty. With headers ending at 100 and a
    // length of 20, 124 bytes are needed.
    int length = 0;
    for (const QByteArray &line : buffer->left(headerEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toInt();
    }
    if (buffer->size() < headerEnd + 4 + length)
        return;
    requests << *buffer;
    buffer->clear();
    if (m_silent)
        return;
    socket->write(m_statusLine + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                  + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
    // Qt sends the pending bytes before it closes.
    socket->disconnectFromHost();
}

void storeChoice(const QString &resolution, int frameRateIndex, int streamType, const QString &address)
{
    LastStreamChoice choice;
    choice.ipAddress = address;
    choice.resolutionText = resolution;
    choice.frameRate = frameRateIndex;
    choice.streamType = streamType;
    writeLastStreamChoice(choice);
}
