// The command record: every JSON-RPC request, every reply and every camera
// attach or detach event travels between the pages, the main window and the
// USB command link as one of these, always by value.
//
// Keys: "CMD" (QUuid, the tag), "JSON" (QByteArray, the request text),
// "METHOD" (QString, the JSON-RPC method name) and "RESULT" (QByteArray, the
// reply bytes). Readers look keys up with an empty default, so a record
// without "CMD" reads as the null UUID and matches no tag.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUuid>
#include <QVariant>

typedef QMap<QString, QVariant> EL_CMD;

// The command tags, each built from its text whenever it is needed.
inline QUuid CMD_JSONRPC()
{
    return QUuid(QStringLiteral("{FEA34DDA-2519-48fd-BBC6-B5A34F3033DA}"));
}

inline QUuid CMD_DEVICE_CONNECTED()
{
    return QUuid(QStringLiteral("{E48B12ED-BAC5-49e9-8CA4-1C2EA0F30C70}"));
}

inline QUuid CMD_DEVICE_DISCONNECTED()
{
    return QUuid(QStringLiteral("{474438A5-90F6-4c46-8619-69087A3A24FB}"));
}

// The tag of a record; the null UUID when it has none.
inline QUuid commandTag(const EL_CMD &cmd)
{
    return cmd.value(QStringLiteral("CMD")).toUuid();
}

// A record carrying only a tag (the device events).
inline EL_CMD makeTagCommand(const QUuid &tag)
{
    EL_CMD cmd;
    cmd.insert(QStringLiteral("CMD"), QVariant::fromValue(tag));
    return cmd;
}
