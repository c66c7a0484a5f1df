#include "gravik_tool/cl_uvc_manager.h"

#include "common/firmware/camera_api.h"
#include "common/json_text.h"

#include <QJsonArray>
#include <QJsonObject>

ClUvcManager::ClUvcManager(QObject *parent)
    : QObject(parent)
{
    connectController();
}

ClUvcManager::ClUvcManager(const ClUvcController::Timing &timing, QObject *parent)
    : QObject(parent)
    , m_controller(timing)
{
    connectController();
}

ClUvcManager::~ClUvcManager() = default;

void ClUvcManager::connectController()
{
    // Lets signal spies and queued connections name the record type.
    qRegisterMetaType<EL_CMD>("EL_CMD");
    // The device signal comes from the GUI thread and is delivered at once;
    // replies come from the worker thread and are queued to this one.
    connect(&m_controller, &ClUvcController::sigChangedDevice, this, &ClUvcManager::slotChangeDevice);
    connect(&m_controller, &ClUvcController::sigRecvCommand, this, &ClUvcManager::slotRecvCommand);
}

bool ClUvcManager::initialize()
{
    return m_controller.initialize() == 0;
}

void ClUvcManager::slotChangeDevice(bool bIsConnect)
{
    if (bIsConnect && !m_attached) {
        m_attached = true;
        emit sigRecvCommand(makeTagCommand(CMD_DEVICE_CONNECTED()));
    } else if (!bIsConnect && m_attached) {
        m_attached = false;
        emit sigRecvCommand(makeTagCommand(CMD_DEVICE_DISCONNECTED()));
    }
}

void ClUvcManager::slotRecvCommand(QByteArray recvData)
{
    EL_CMD cmd = makeTagCommand(CMD_JSONRPC());
    cmd.insert(QStringLiteral("RESULT"), recvData);
    if (m_pending.isEmpty()) {
        cmd.insert(QStringLiteral("METHOD"), m_lastMethod);
    } else {
        // The reply names the request it answers, not the last one queued.
        const Pending answered = m_pending.takeFirst();
        if (serialChanged(answered, recvData)) {
            // Another camera stands where the one read before was: a detach
            // and an attach, so no page goes on with the first one's values.
            // The reply belongs to a page of the camera before.
            m_controller.renewCamera();
            m_serialGeneration = m_controller.cameraGeneration();
            slotChangeDevice(false);
            slotChangeDevice(true);
            return;
        }
        cmd.insert(QStringLiteral("METHOD"), answered.method);
        if (answered.id.isValid())
            cmd.insert(QStringLiteral("ID"), answered.id);
        if (answered.page.isValid())
            cmd.insert(QStringLiteral("PAGE"), answered.page);
    }
    emit sigRecvCommand(cmd);
}

void ClUvcManager::slotSendCommand(EL_CMD clCommand)
{
    if (commandTag(clCommand) != CMD_JSONRPC())
        return;
    m_lastMethod = clCommand.value(QStringLiteral("METHOD")).toString();
    m_pending.append(Pending{m_lastMethod, clCommand.value(QStringLiteral("ID")), clCommand.value(QStringLiteral("PAGE")),
                             m_controller.cameraGeneration()});
    m_controller.enqueueRequest(clCommand.value(QStringLiteral("JSON")).toByteArray());
}

bool ClUvcManager::serialChanged(const Pending &answered, const QByteArray &reply)
{
    const quint64 generation = m_controller.cameraGeneration();
    if (answered.method != QLatin1String(METHOD_GET_PRODUCTION_NUMBER) || answered.generation != generation)
        return false;
    const QJsonObject object = json_text::parse(reply).object();
    const QJsonValue serial =
        object.value(QStringLiteral("result")).toArray().at(0).toObject().value(QStringLiteral("serial"));
    if (object.contains(QStringLiteral("error")) || !serial.isString())
        return false;
    const bool changed = m_serialGeneration == generation && serial.toString() != m_serial;
    m_serial = serial.toString();
    m_serialGeneration = generation;
    return changed;
}
