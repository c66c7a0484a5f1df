// The JSON-RPC 2.0 request object the programs send the camera: members id,
// jsonrpc "2.0", method and params (an array holding the method's one
// parameter object, or an empty one), and the senders' request counter.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <climits>

// The request object; a null parameter value gives an empty params array.
inline QJsonObject jsonRpcRequest(int id, const QString &method, const QJsonValue &param)
{
    QJsonArray params;
    if (!param.isNull())
        params.append(param);
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("method"), method},
                       {QStringLiteral("params"), params},
                       {QStringLiteral("id"), id}};
}

// The id after the previous one: the previous value modulo 2147483647, plus 1.
inline int nextRequestId(int previous)
{
    return previous % INT_MAX + 1;
}
