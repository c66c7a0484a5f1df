/*
 * postRequest sends a body and remembers its URL and method, and slotPostFin emits them with the
 * reply body through sigRecvServer. They are kept once, not per reply, so a second post before the
 * first reply would mislabel both. A reply that fails, runs out of time or is too large is still
 * reported, so the receiver is not left waiting. createManager must run before the first post.
 */
#include "wifi_viewer/cl_network_acess.h"

#include "common/json_text.h"
#include "common/jsonrpc_request.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimerEvent>
#include <QUrl>

namespace {

const char OVERSIZED_PROPERTY[] = "morvuOversized";

} // namespace

stRpcReply readRpcReply(const QByteArray &body)
{
    const QJsonDocument document = json_text::parse(body);
    const QJsonObject reply = document.isObject() ? document.object() : QJsonObject();
    stRpcReply out;
    out.bError = reply.contains(QLatin1String("error"));
    out.bEmpty = reply.isEmpty();
    // A missing "result", one that is no array and an empty array all end as an empty object,
    // since at(0) past the end gives an undefined value.
    out.result = reply.value(QLatin1String("result")).toArray().at(0).toObject();
    return out;
}

ReplyTimeout::ReplyTimeout(QNetworkReply *reply, int timeoutMs)
    : QObject(reply)
{
    // The time counts from here and arriving data does not extend it: a reply still loading after
    // 3000 ms is closed.
    if (reply->isRunning())
        m_timer.start(timeoutMs, this);
}

void ReplyTimeout::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return;
    auto *reply = static_cast<QNetworkReply *>(parent());
    if (reply->isRunning())
        reply->close();
    m_timer.stop();
}

ClNetworkAcess::ClNetworkAcess(QObject *parent)
    : QObject(parent)
{
    // Needed for sigRecvServer to carry this type over a queued connection.
    qRegisterMetaType<stFcgiParam>("stFcgiParam");
}

void ClNetworkAcess::createManager()
{
    m_manager = new QNetworkAccessManager(this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &ClNetworkAcess::slotPostFin);
}

QByteArray ClNetworkAcess::requestText(int id, const QString &method, const QJsonArray &params)
{
    return QJsonDocument(jsonRpcRequest(id, method, params)).toJson(QJsonDocument::Indented);
}

void ClNetworkAcess::postRequest(QByteArray body, QString url, QString method)
{
    if (!m_manager)
        return;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    m_url = url;
    m_method = method;
    QNetworkReply *reply = m_manager->post(request, body);
    m_lastReply = reply;
    // A camera's reply is small; anything larger is not read to its end.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MAX_REPLY_BYTES && reply->isRunning()) {
            // Marks the reply before abort(), which can run slotPostFin at once.
            reply->setProperty(OVERSIZED_PROPERTY, true);
            reply->abort();
        }
    });
    armReplyTimeout(reply, m_replyTimeoutMs);
}

void ClNetworkAcess::armReplyTimeout(QNetworkReply *reply, int timeoutMs)
{
    // Not a leak: the object becomes a child of the reply and is deleted with it.
    new ReplyTimeout(reply, timeoutMs);
}

void ClNetworkAcess::slotPostFin(QNetworkReply *pclReply)
{
    stFcgiParam param;
    // A reply cut off by its time-out is closed and has nothing to read.
    if (pclReply->isOpen() && !pclReply->property(OVERSIZED_PROPERTY).toBool()) {
        // One byte over the limit is asked for, so that 65536 bytes pass and 65537 are recognised
        // as too many.
        param.body = pclReply->read(MAX_REPLY_BYTES + 1);
        if (param.body.size() > MAX_REPLY_BYTES)
            param.body.clear();
    }
    param.url = m_url;
    param.method = m_method;
    // Cleared before the emit, because its handler may post the next request, which sets both
    // anew.
    m_url.clear();
    m_method.clear();
    if (m_lastReply == pclReply)
        m_lastReply = nullptr;
    pclReply->deleteLater();
    emit sigRecvServer(param);
}
