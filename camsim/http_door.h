// The camera's HTTP door: JSON-RPC requests POSTed to "/system" and single
// JPEG pictures from GET "/mjpeg/image.jpg". One request per connection
// ("Connection: close"); a request the firmware never answers keeps its
// connection open until the client gives up.
#pragma once

#include "camsim/firmware.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;

class HttpDoor : public QObject {
    Q_OBJECT
public:
    using Rpc = std::function<Answer(const QByteArray &request)>;
    using Picture = std::function<QByteArray()>;   // one JPEG; empty when there is none

    static constexpr int kMaxHeaderBytes = 16 * 1024;
    static constexpr int kMaxBodyBytes = 64 * 1024;

    HttpDoor(Rpc rpc, Picture picture, QObject *parent = nullptr);
    ~HttpDoor() override;

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;

private:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray body;
    };
    enum class Parse { More, Done, Failed };

    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    Parse parse(QTcpSocket *socket, QByteArray &buffer, Request *request);
    void handle(QTcpSocket *socket, const Request &request);
    void respond(QTcpSocket *socket, int status, const QByteArray &contentType = {}, const QByteArray &body = {},
                 const QByteArray &extraHeaders = {});

    Rpc m_rpc;
    Picture m_picture;
    QTcpServer *m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
