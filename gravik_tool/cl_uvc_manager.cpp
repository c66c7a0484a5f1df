#include "gravik_tool/cl_uvc_manager.h"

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
    m_pending.append(
        Pending{m_lastMethod, clCommand.value(QStringLiteral("ID")), clCommand.value(QStringLiteral("PAGE"))});
    m_controller.enqueueRequest(clCommand.value(QStringLiteral("JSON")).toByteArray());
}
