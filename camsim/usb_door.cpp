/*
 * Serves one simulated camera to local clients. plug() opens the server, onConnection() gives each
 * client an empty buffer, and onReadyRead() gathers bytes until a message is complete, passes it
 * to handle() and writes the reply to the same socket. Property requests go on to the engine,
 * which is held by plain pointer and must outlive its use here. Requests and replies share a
 * header of three little-endian words: magic, operation or result, payload length.
 */
#include "camsim/usb_door.h"

#include "platform/ks/sim_wire.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

QByteArray replyMessage(KsResult result, const QByteArray &payload)
{
    QByteArray message(int(KS_SIM_HEADER_SIZE), '\0');
    auto *p = reinterpret_cast<uint8_t *>(message.data());
    ks_put_le32(p, KS_SIM_MAGIC);
    ks_put_le32(p + 4, uint32_t(result));
    ks_put_le32(p + 8, uint32_t(payload.size()));
    return message + payload;
}

} // namespace

UsbDoor::UsbDoor(XuEngine *engine, QJsonObject identity, QObject *parent)
    : QObject(parent), m_engine(engine), m_identity(std::move(identity))
{
}

UsbDoor::~UsbDoor()
{
    // Drops the clients while m_pending still exists; does nothing when the camera is not plugged
    // in.
    unplug();
}

bool UsbDoor::plug(const QString &folder, const QString &name, QString *error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    // Applied on each plug, so a folder that already existed is set to owner-only access too.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = QDir(folder).filePath(name + QLatin1String(KS_SIM_SOCKET_SUFFIX));

    // A socket left behind by a camera that was killed is stale; a live one is not ours to take.
    QLocalSocket probe;
    // The probe has to come before removeServer(), which would take the path away from a camera
    // that still answers. One that does not accept within 200 ms counts as gone.
    probe.connectToServer(path);
    if (probe.waitForConnected(200)) {
        *error = QStringLiteral("a camera is already plugged in at %1").arg(path);
        return false;
    }
    QLocalServer::removeServer(path);

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(path, m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // Set only once listening has succeeded, because unplug() removes the file at this path.
    m_path = path;
    connect(m_server, &QLocalServer::newConnection, this, &UsbDoor::onConnection);
    return true;
}

void UsbDoor::unplug()
{
    if (!m_server)
        return;
    // Works on a copy of the keys. Each socket is disconnected from the door before abort(), since
    // abort() would otherwise run the disconnected handler, which changes m_pending as well.
    const auto sockets = m_pending.keys();
    for (QLocalSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_pending.clear();
    m_server->close();
    delete m_server;
    m_server = nullptr;
    QFile::remove(m_path);
}

void UsbDoor::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        m_pending.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void UsbDoor::onReadyRead(QLocalSocket *socket)
{
    // A read may bring part of a message or several at once, so bytes collect per socket and the
    // loop answers each complete message in order.
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    while (buffer.size() >= int(KS_SIM_HEADER_SIZE)) {
        const auto *p = reinterpret_cast<const uint8_t *>(buffer.constData());
        const uint32_t magic = ks_get_le32(p);
        const uint32_t op = ks_get_le32(p + 4);
        const uint32_t length = ks_get_le32(p + 8);
        // After a bad header there is no telling where the next message starts, so the whole
        // connection goes. Removing the entry ends the life of `buffer`, hence the immediate
        // return.
        if (magic != KS_SIM_MAGIC || length > KS_SIM_MAX_PAYLOAD) {
            qWarning("usb: dropping a connection that sent a malformed message");
            m_pending.remove(socket);
            socket->abort();
            socket->deleteLater();
            return;
        }
        // The header stays in the buffer and is parsed again when more bytes arrive.
        if (uint32_t(buffer.size()) < KS_SIM_HEADER_SIZE + length)
            return;
        const QByteArray payload = buffer.mid(int(KS_SIM_HEADER_SIZE), int(length));
        buffer.remove(0, int(KS_SIM_HEADER_SIZE + length));
        socket->write(handle(op, payload));
    }
}

QByteArray UsbDoor::handle(uint32_t op, const QByteArray &payload)
{
    switch (op) {
    case KS_SIM_OP_TOPOLOGY: {
        const QVector<KsGuid> nodes = XuEngine::topology();
        // A count word, then 16 bytes per node: the engine's five nodes give 4 + 16 * 5 = 84
        // bytes.
        QByteArray out(4 + 16 * nodes.size(), '\0');
        auto *p = reinterpret_cast<uint8_t *>(out.data());
        ks_put_le32(p, uint32_t(nodes.size()));
        for (int i = 0; i < nodes.size(); ++i)
            ks_guid_to_bytes(&nodes[i], p + 4 + 16 * i);
        return replyMessage(KS_OK, out);
    }
    case KS_SIM_OP_PROPERTY: {
        KsNodeProperty prop;
        // The payload is the node property, a 4-byte data length, then the data of a set.
        if (payload.size() < int(KS_NODE_PROPERTY_SIZE + 4)
            || !ks_parse_node_property(payload.constData(), KS_NODE_PROPERTY_SIZE, &prop))
            return replyMessage(KS_E_FAIL, {});
        const uint32_t dataLength =
            ks_get_le32(reinterpret_cast<const uint8_t *>(payload.constData()) + KS_NODE_PROPERTY_SIZE);
        const QByteArray data = payload.mid(int(KS_NODE_PROPERTY_SIZE + 4));
        // For a set the length must match the bytes that follow; for a get it is the room the
        // caller offers, and the reply is cut to it.
        if ((prop.flags & KS_PROPERTY_TYPE_SET) && uint32_t(data.size()) != dataLength)
            return replyMessage(KS_E_FAIL, {});
        QByteArray out;
        const KsResult result = m_engine->property(prop, dataLength, data, &out);
        return replyMessage(result, out.left(int(dataLength)));
    }
    case KS_SIM_OP_IDENTITY:
        return replyMessage(KS_OK, QJsonDocument(m_identity).toJson(QJsonDocument::Compact));
    default:
        return replyMessage(KS_E_FAIL, {});
    }
}
