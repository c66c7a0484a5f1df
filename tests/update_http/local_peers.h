// Real peers for the HTTP client tests, all on 127.0.0.1 and all started by
// the test: a small HTTP server (optionally behind TLS with a certificate made
// at test time) whose routes the test writes, and a forwarding HTTP proxy that
// records the requests it carries.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

struct PeerRequest {
    QByteArray method;
    QByteArray target; // as written on the request line
    QHash<QByteArray, QByteArray> headers; // names in lower case
};

using PeerHeaders = QList<QPair<QByteArray, QByteArray>>;

// Writes a status line with an explicit reason phrase and the headers; a
// Content-Length is added unless lContentLength is negative.
void writeHead(QTcpSocket *socket, int status, const QByteArray &reason, qint64 lContentLength,
               const PeerHeaders &extra = {});
// A whole response; the connection is closed once it is written.
void writeResponse(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &body,
                   const PeerHeaders &extra = {});

// Answers 200 with a head (a Content-Length of lClaimedLength unless that is
// negative) and then body bytes, lChunkBytes every lIntervalMs, until the
// client goes away or lLimitBytes were sent; then the connection is closed.
// A body "until cut off" that never really sends gigabytes.
void streamBody(QTcpSocket *socket, qint64 lClaimedLength, int lChunkBytes, int lIntervalMs, qint64 lLimitBytes);

// Writes the prefix, then the filler again and again, one every lIntervalMs,
// until the client goes away or lLimitBytes were sent; then the connection is
// closed. A head or a chunk-size line that never ends.
void streamBytes(QTcpSocket *socket, const QByteArray &prefix, const QByteArray &filler, int lIntervalMs,
                 qint64 lLimitBytes);

// A gzip body that inflates to about llInflatedBytes zero bytes, about 160
// times smaller: one fixed-code deflate block of back-references. Its trailer
// is left zero, since a client that stops in time never reads it.
QByteArray gzipOfZeros(qint64 llInflatedBytes);

class LocalHttpServer : public QTcpServer {
    Q_OBJECT
public:
    using Handler = std::function<void(QTcpSocket *, const PeerRequest &)>;

    explicit LocalHttpServer(QObject *parent = nullptr);

    // Serves TLS with this certificate and key from now on.
    void setTls(const QSslCertificate &certificate, const QSslKey &key);
    bool start(); // listens on 127.0.0.1, any free port

    // A route for an exact target; targets without one get 404 Not Found.
    void route(const QByteArray &target, Handler handler);
    // Handles every request whatever its target (the proxy uses it).
    void fallback(Handler handler) { m_fallback = std::move(handler); }

    QString baseUrl() const; // "http://127.0.0.1:<port>" or "https://..."
    const QList<PeerRequest> &requests() const { return m_requests; }
    int tlsFailures() const { return m_tlsFailures; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void serve(QTcpSocket *socket);
    void readRequests(QTcpSocket *socket);

    QHash<QByteArray, Handler> m_routes;
    Handler m_fallback;
    QList<PeerRequest> m_requests;
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_tls = false;
    int m_tlsFailures = 0;
};

// Forwards each absolute-URL GET to its origin and pipes the answer back. With
// credentials set, a request without the matching Basic proxy credentials is
// answered 407 Proxy Authentication Required.
class LocalHttpProxy : public QObject {
    Q_OBJECT
public:
    explicit LocalHttpProxy(QObject *parent = nullptr);

    bool start();
    quint16 port() const { return m_server.serverPort(); }
    void requireCredentials(const QByteArray &user, const QByteArray &password);
    const QList<PeerRequest> &requests() const { return m_server.requests(); }

private:
    void forward(QTcpSocket *client, const PeerRequest &request);

    LocalHttpServer m_server;
    QByteArray m_credentials; // "user:password", empty when none are asked
};

// Makes a self-signed certificate for 127.0.0.1 with openssl in the folder.
bool makeSelfSignedCertificate(const QString &folder, QSslCertificate *certificate, QSslKey *key,
                               QString *failure);
