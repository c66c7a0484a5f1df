/*
 * Runs HTTP peers inside the test process: a loopback server, plain or TLS, a forwarding proxy
 * built on it, writers for raw and paced responses, a compact gzip stream and a throwaway
 * certificate. An accepted socket collects bytes until a request head is complete; the head is
 * parsed, recorded and handed to the fallback, or else to the route for its target, and the
 * handler writes its answer straight to that socket. Everything after the accept is driven by
 * socket signals and timers, so the server's thread must run an event loop. TLS has to be set
 * before the base URL is read or a client connects.
 */
#include "local_peers.h"
#include "tests/peers/test_time.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// As long as the test's time-out allows: on a loaded machine making a key is slow.
const int OPENSSL_WAIT_MS = test_time::waitMs(30000);

// Splits one request head (without the blank line) into its parts.
PeerRequest parseHead(const QByteArray &head)
{
    PeerRequest request;
    const QList<QByteArray> lines = head.split('\n');
    // Cutting at "\n" leaves a "\r" that the trim removes. "GET /a HTTP/1.1" gives the method
    // "GET" and the target "/a"; a missing part comes out empty instead of failing.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    return request;
}

} // namespace

void writeHead(QTcpSocket *socket, int status, const QByteArray &reason, qint64 lContentLength,
               const PeerHeaders &extra)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    // A negative length leaves the header out, so only the close of the connection ends the body;
    // zero is still announced.
    if (lContentLength >= 0)
        head += "Content-Length: " + QByteArray::number(lContentLength) + "\r\n";
    for (const auto &header : extra)
        head += header.first + ": " + header.second + "\r\n";
    head += "\r\n";
    socket->write(head);
}

void writeResponse(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &body,
                   const PeerHeaders &extra)
{
    PeerHeaders headers = extra;
    headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    writeHead(socket, status, reason, body.size(), headers);
    socket->write(body);
    // The close waits until the queued bytes are written, so the body is not cut short.
    socket->disconnectFromHost();
}

// The claimed length and the limit are independent: the body may end before the announced length
// or run past it.
void streamBody(QTcpSocket *socket, qint64 lClaimedLength, int lChunkBytes, int lIntervalMs, qint64 lLimitBytes)
{
    writeHead(socket, 200, "OK", lClaimedLength, {{"Connection", "close"}});
    streamBytes(socket, QByteArray(), QByteArray(lChunkBytes, 'z'), lIntervalMs, lLimitBytes);
}

void streamBytes(QTcpSocket *socket, const QByteArray &prefix, const QByteArray &filler, int lIntervalMs,
                 qint64 lLimitBytes)
{
    socket->write(prefix);
    // The timer belongs to the socket and goes away with it. The byte count is shared because the
    // callback outlives this call.
    auto *pace = new QTimer(socket);
    auto sent = std::make_shared<qint64>(0);
    QObject::connect(pace, &QTimer::timeout, socket, [socket, pace, filler, sent, lLimitBytes]() {
        // The limit is checked before a write and does not count the prefix, so the last chunk may
        // overshoot: with a limit of 10 and a filler of 4, 12 filler bytes go out.
        if (socket->state() != QAbstractSocket::ConnectedState || *sent >= lLimitBytes) {
            pace->stop();
            socket->disconnectFromHost();
            return;
        }
        // Only as much as the peer takes: the server never queues gigabytes.
        if (socket->bytesToWrite() > 4 * filler.size())
            return;
        socket->write(filler);
        *sent += filler.size();
    });
    pace->start(lIntervalMs);
}

// Assembles the compressed stream by hand, repeating one short byte pattern, so a huge body of
// zeros costs neither the time nor the memory of compressing it.
QByteArray gzipOfZeros(qint64 llInflatedBytes)
{
    // Deflate fills each byte from its lowest bit; a Huffman code goes in
    // from its highest bit.
    QByteArray bytes;
    quint32 pending = 0;
    int count = 0;
    auto put = [&](quint32 value, int width, bool huffman) {
        for (int i = 0; i < width; ++i) {
            // A Huffman code is read from its top bit down, any other value from its bottom bit
            // up; both land in the next free bit of the pending byte.
            const quint32 bit = huffman ? (value >> (width - 1 - i)) & 1 : (value >> i) & 1;
            pending |= bit << count;
            if (++count == 8) {
                bytes.append(char(pending));
                pending = 0;
                count = 0;
            }
        }
    };
    // 258 bytes copied from distance 1: length code 285, distance code 0.
    auto copy = [&put]() {
        put(0xc5, 8, true);
        put(0, 5, true);
    };
    put(1, 1, false);   // the last block
    put(1, 2, false);   // fixed codes
    put(0x30, 8, true); // the literal 0
    copy();             // 24 bits so far: a byte boundary
    // No bits are pending here, so the head is complete and the unit built next starts on a byte
    // boundary.
    const QByteArray head = bytes;
    bytes.clear();
    for (int i = 0; i < 8; ++i)
        copy(); // 104 bits: 13 bytes that repeat as they are
    const QByteArray unit = bytes;
    // A unit is 13 bytes and inflates to 8 * 258 = 2064 zeros. For 1048576 bytes that makes 508
    // units, or 6604 bytes, inflating to 1048512 zeros besides the 259 from the head. The lower
    // bound keeps one unit for small requests; the upper one keeps the count and the array size
    // within an int.
    const int units = int(qBound<qint64>(1, llInflatedBytes / (8 * 258), 64 * 1024 * 1024));
    // The end-of-block code is seven zero bits; the CRC and the size after it
    // are never reached by a client that stops in time.
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + head + unit.repeated(units)
           + QByteArray(1 + 8, '\0');
}

LocalHttpServer::LocalHttpServer(QObject *parent)
    : QTcpServer(parent)
{
}

void LocalHttpServer::setTls(const QSslCertificate &certificate, const QSslKey &key)
{
    m_certificate = certificate;
    m_key = key;
    m_tls = true;
}

bool LocalHttpServer::start()
{
    // Port 0 lets the system pick a free port, so the base URL is usable only after this succeeds.
    return listen(QHostAddress::LocalHost, 0);
}

void LocalHttpServer::route(const QByteArray &target, Handler handler)
{
    m_routes.insert(target, std::move(handler));
}

QString LocalHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(serverPort());
}

// Takes the descriptor over directly, so connections never enter the pending queue of QTcpServer.
void LocalHttpServer::incomingConnection(qintptr descriptor)
{
    if (!m_tls) {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        serve(socket);
        return;
    }
    auto *socket = new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
            [this](const QList<QSslError> &) { ++m_tlsFailures; });
    // Errors count only until encryption is up; a client that drops an established connection is
    // no TLS failure. The counter follows signals, so one connection can add more than one.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        if (!socket->isEncrypted())
            ++m_tlsFailures;
    });
    // The signals are connected before the handshake starts, so none of its events is missed.
    serve(socket);
    socket->startServerEncryption();
}

void LocalHttpServer::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { readRequests(socket); });
    // Deleting the socket also deletes its children, such as a pacing timer or the proxy's origin
    // socket.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void LocalHttpServer::readRequests(QTcpSocket *socket)
{
    // A head may arrive in pieces; the unfinished rest is kept on the socket itself until more
    // bytes come.
    QByteArray buffer = socket->property("peerBuffer").toByteArray() + socket->readAll();
    int end;
    // One read can hold several heads, each answered in turn. Bodies are not skipped, so requests
    // must come without one.
    while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
        const PeerRequest request = parseHead(buffer.left(end));
        buffer.remove(0, end + 4);
        // Recorded before the answer, so a client that has its response finds its request in the
        // list.
        m_requests.append(request);
        if (m_fallback)
            m_fallback(socket, request);
        else if (m_routes.contains(request.target))
            m_routes.value(request.target)(socket, request);
        else
            writeResponse(socket, 404, "Not Found", "no such file");
    }
    socket->setProperty("peerBuffer", buffer);
}

LocalHttpProxy::LocalHttpProxy(QObject *parent)
    : QObject(parent)
{
    m_server.fallback([this](QTcpSocket *client, const PeerRequest &request) { forward(client, request); });
}

bool LocalHttpProxy::start()
{
    return m_server.start();
}

void LocalHttpProxy::requireCredentials(const QByteArray &user, const QByteArray &password)
{
    // Even an empty user and password leave ":" here, which turns the check on. For "u" and "p"
    // the proxy expects "Basic dTpw".
    m_credentials = user + ':' + password;
}

void LocalHttpProxy::forward(QTcpSocket *client, const PeerRequest &request)
{
    if (!m_credentials.isEmpty()
        && request.headers.value("proxy-authorization") != "Basic " + m_credentials.toBase64()) {
        writeResponse(client, 407, "Proxy Authentication Required", QByteArray(),
                      {{"Proxy-Authenticate", "Basic realm=\"morvu\""}});
        return;
    }
    const QUrl url(QString::fromLatin1(request.target));
    // A proxy request names its target as an absolute URL. CONNECT is refused here too, so the
    // proxy carries plain HTTP only.
    if (request.method != "GET" || !url.isValid() || url.host().isEmpty()) {
        writeResponse(client, 400, "Bad Request", "absolute URL expected");
        return;
    }
    // Owned by the client socket, so a client that leaves takes its origin connection along.
    auto *origin = new QTcpSocket(client);
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    const QByteArray head = "GET " + (path.isEmpty() ? QByteArray("/") : path) + " HTTP/1.1\r\nHost: "
                            + url.authority().toLatin1() + "\r\nConnection: close\r\n\r\n";
    connect(origin, &QTcpSocket::connected, origin, [origin, head]() { origin->write(head); });
    connect(origin, &QTcpSocket::readyRead, client, [origin, client]() { client->write(origin->readAll()); });
    // The origin was asked to close after its response, so its disconnect marks the end: pass on
    // what is left, then close the client.
    connect(origin, &QTcpSocket::disconnected, client, [origin, client]() {
        client->write(origin->readAll());
        client->disconnectFromHost();
    });
    connect(origin, &QAbstractSocket::errorOccurred, client, [origin, client](QAbstractSocket::SocketError) {
        // An origin that closes normally also raises an error, but while still connected; only a
        // failed connection attempt gets the 502.
        if (origin->state() != QAbstractSocket::ConnectedState)
            writeResponse(client, 502, "Bad Gateway", "origin unreachable");
    });
    origin->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
}

// Has the openssl tool write both files into the folder, which must exist, then loads them. The
// output pointers must not be null; the failure text is set only when the result is false.
bool makeSelfSignedCertificate(const QString &folder, QSslCertificate *certificate, QSslKey *key,
                               QString *failure)
{
    const QString keyPath = folder + QStringLiteral("/key.pem");
    const QString certPath = folder + QStringLiteral("/cert.pem");
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // The key stays unencrypted so that it loads without a passphrase, and the alternative name
    // matches the address in the server's base URL.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                   "-keyout", keyPath, "-out", certPath});
    if (!openssl.waitForFinished(OPENSSL_WAIT_MS) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        // After a time-out the tool may still run: end it and wait, so that its output is complete
        // and no live process is destroyed.
        openssl.kill();
        openssl.waitForFinished(OPENSSL_WAIT_MS);
        *failure = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *failure = QStringLiteral("certificate files missing");
        return false;
    }
    *certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    *key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    // Unreadable PEM data yields null objects, not an error, hence this check.
    if (certificate->isNull() || key->isNull()) {
        *failure = QStringLiteral("certificate or key unreadable");
        return false;
    }
    return true;
}
