// The JSON-RPC 2.0 request the programs send the camera: members id, jsonrpc
// "2.0", method and params (an array holding the method's one parameter
// object, or an empty one), the senders' request counter, and the request
// text as the USB link carries it.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <climits>

// The request object with the params array as given.
inline QJsonObject jsonRpcRequest(int id, const QString &method, const QJsonArray &params)
{
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("method"), method},
                       {QStringLiteral("params"), params},
                       {QStringLiteral("id"), id}};
}

// The request object for one parameter value; a null value gives an empty params array.
inline QJsonObject jsonRpcRequest(int id, const QString &method, const QJsonValue &param)
{
    QJsonArray params;
    if (!param.isNull())
        params.append(param);
    return jsonRpcRequest(id, method, params);
}

// The id after the previous one: the previous value modulo 2147483647, plus 1.
inline int nextRequestId(int previous)
{
    return previous % INT_MAX + 1;
}

// The compact request text (members in name order) the USB link carries.
inline QByteArray jsonRpcRequestText(int id, const QString &method, const QJsonValue &param)
{
    return QJsonDocument(jsonRpcRequest(id, method, param)).toJson(QJsonDocument::Compact);
}
