/*
 * Serves the camera over plain HTTP, one request per connection. A socket's entry in m_buffers
 * marks it as still waiting for its request: onReadyRead() collects bytes there, parse() judges
 * them afresh after each arrival, and handle() passes a complete request to the RPC or picture
 * callback. The entry goes as soon as the request is complete or refused, and respond() closes the
 * connection.
 */
#include "camsim/http_door.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

// The value of header `name` (lower case) in the header block, or null.
QByteArray header(const QList<QByteArray> &lines, const QByteArray &name)
{
    // The first match wins. Trimming also removes the "\r" left by splitting at "\n".
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

HttpDoor::HttpDoor(Rpc rpc, Picture picture, QObject *parent)
    : QObject(parent), m_rpc(std::move(rpc)), m_picture(std::move(picture)), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpDoor::onConnection);
}

HttpDoor::~HttpDoor() = default;

bool HttpDoor::listen(const QHostAddress &address, quint16 port, QString *error)
{
    // Port 0 lets the system choose a free port, which port() then reports.
    if (m_server->listen(address, port))
        return true;
    *error = QStringLiteral("cannot open the HTTP door on %1 port %2: %3")
                 .arg(address.toString())
                 .arg(port)
                 .arg(m_server->errorString());
    return false;
}

quint16 HttpDoor::port() const
{
    return m_server->serverPort();
}

void HttpDoor::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // Deletion is deferred because the socket is still emitting this signal.
            socket->deleteLater();
        });
    }
}

void HttpDoor::onReadyRead(QTcpSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end()) {   // answered already: nothing more is read
        socket->readAll();
        return;
    }
    it->append(socket->readAll());
    Request request;
    switch (parse(socket, *it, &request)) {
    case Parse::More:
        return;
    case Parse::Failed:
        // Removed by key, not through the iterator: respond() may already have closed the socket
        // and so run the disconnected handler, which erases the entry.
        m_buffers.remove(socket);
        return;
    case Parse::Done:
        // The entry goes before handle() runs, so later bytes are discarded, also on a connection
        // left unanswered. The request holds its own copy of the body.
        m_buffers.remove(socket);
        handle(socket, request);
        return;
    }
}

// Failed means that the error reply has been sent already; More leaves the buffer as it is for the
// next arrival.
HttpDoor::Parse HttpDoor::parse(QTcpSocket *socket, QByteArray &buffer, Request *request)
{
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffer.size() <= kMaxHeaderBytes)
            return Parse::More;
        respond(socket, 431);
        return Parse::Failed;
    }
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) {
        respond(socket, 400);
        return Parse::Failed;
    }
    request->method = first[0];
    // The query is dropped, so "/mjpeg/image.jpg?t=1" matches the picture path.
    request->path = first[1].left(first[1].indexOf('?') < 0 ? first[1].size() : first[1].indexOf('?'));

    // Only Content-Length tells where a body ends here, so a transfer coding is refused.
    if (!header(lines, "transfer-encoding").isNull()) {
        respond(socket, 411);
        return Parse::Failed;
    }
    const QByteArray lengthText = header(lines, "content-length");
    bool ok = true;
    // Without the header the body counts as empty. The 64-bit value is held against the limit
    // before it is narrowed to int below.
    const qlonglong length = lengthText.isNull() ? 0 : lengthText.toLongLong(&ok);
    if (!ok || length < 0) {
        respond(socket, 400);
        return Parse::Failed;
    }
    if (length > kMaxBodyBytes) {
        respond(socket, 413);
        return Parse::Failed;
    }
    const int bodyStart = headEnd + 4;
    if (buffer.size() - bodyStart < length) {
        // Clients that ask before sending a larger body.
        if (header(lines, "expect").toLower() == "100-continue" && buffer.size() == bodyStart) {
            // The size test limits this to the time when the headers are in and no body byte has
            // come.
            socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return Parse::More;
    }
    request->body = buffer.mid(bodyStart, int(length));
    return Parse::Done;
}

void HttpDoor::handle(QTcpSocket *socket, const Request &request)
{
    if (request.path == "/system") {
        if (request.method != "POST")
            return respond(socket, 405, {}, {}, "Allow: POST\r\n");
        const Answer answer = m_rpc(request.body);
        switch (answer.kind) {
        case Answer::Reply:
            // An empty text still gives a 200, with Content-Length 0.
            return respond(socket, 200, "application/json", answer.text);
        case Answer::Rejected:
            return respond(socket, 400);
        case Answer::Failed:
            return respond(socket, 500);
        case Answer::Never:
            return;   // the connection stays open, unanswered
        }
        return;
    }
    if (request.path == "/mjpeg/image.jpg") {
        if (request.method != "GET" && request.method != "HEAD")
            return respond(socket, 405, {}, {}, "Allow: GET, HEAD\r\n");
        const QByteArray picture = m_picture();
        if (picture.isEmpty())
            return respond(socket, 503);
        // The picture's length goes in as an extra header, as respond() would otherwise count the
        // missing body and announce 0.
        if (request.method == "HEAD")
            return respond(socket, 200, "image/jpeg", {}, "Content-Length: " + QByteArray::number(picture.size()) +
                                                              "\r\n");
        return respond(socket, 200, "image/jpeg", picture);
    }
    respond(socket, 404);
}

void HttpDoor::respond(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body,
                       const QByteArray &extraHeaders)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    head += "Server: morvu-camsim\r\nConnection: close\r\nCache-Control: no-cache\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    if (!extraHeaders.contains("Content-Length"))
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Each extra header must bring its own line end; the "\r\n" added here is the blank line that
    // ends the block.
    head += extraHeaders + "\r\n";
    socket->write(head + body);
    // Qt sends what is still queued before it closes, so the reply is not cut off.
    socket->disconnectFromHost();
}
