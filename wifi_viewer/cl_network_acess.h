// Posts the viewer's JSON-RPC request texts to the camera over HTTP and hands
// each reply body back with the method name of its request. One request at a
// time: the window sends the next one from the handler of the previous reply.
#pragma once

#include <QBasicTimer>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// One reply as the window sees it.
struct stFcgiParam {
    QString url;       // where the request was posted
    QByteArray body;   // the whole reply body; empty after a failure or a cut-off
    QString method;    // the JSON-RPC method of the request
};
Q_DECLARE_METATYPE(stFcgiParam)

// A reply body as the window reads it.
struct stRpcReply {
    bool bError = false;    // the reply object names an "error"
    bool bEmpty = true;     // the body is no JSON object, or an empty one
    QJsonObject result;     // the first element of "result"; empty when there is none
};

// Reads a reply body; text that is no JSON object reads as empty.
stRpcReply readRpcReply(const QByteArray &body);

// Closes its parent reply when the reply is still running after the given time.
class ReplyTimeout : public QObject {
public:
    ReplyTimeout(QNetworkReply *reply, int timeoutMs);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer m_timer;
};

class ClNetworkAcess : public QObject {
    Q_OBJECT
public:
    static constexpr int REPLY_TIMEOUT_MS = 3000;
    // A reply body longer than this is cut off and passed on empty.
    static constexpr qint64 MAX_REPLY_BYTES = 64 * 1024;

    explicit ClNetworkAcess(QObject *parent = nullptr);

    void createManager();
    void postRequest(QByteArray body, QString url, QString method);
    static void armReplyTimeout(QNetworkReply *reply, int timeoutMs);

    // The request text: {"id", "jsonrpc": "2.0", "method", "params"} in the
    // toolkit's indented JSON form.
    static QByteArray requestText(int id, const QString &method, const QJsonArray &params = QJsonArray());

    int replyTimeoutMs() const { return m_replyTimeoutMs; }
    QNetworkAccessManager *manager() const { return m_manager; }

signals:
    void sigRecvServer(stFcgiParam qRecvData);

public slots:
    void slotPostFin(QNetworkReply *pclReply);

private:
    QNetworkAccessManager *m_manager = nullptr;
    QString m_url;
    QString m_method;
    QNetworkReply *m_lastReply = nullptr;
    int m_replyTimeoutMs = REPLY_TIMEOUT_MS;
};
