#include "usb_viewer/cl_uvc_manager.h"

#include "pemrol/pemrol.h"
#include "platform/devices/devices.h"
#include "usb_viewer/device_path.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace {

// Process-wide: the device watch and the manager it reports to (the most
// recently constructed one). GUI thread only.
QPointer<platform::DeviceWatcher> s_notifyWindow;
ClUvcManager *s_manager = nullptr;

void notifyWindowProc()
{
    if (s_manager)
        emit s_manager->sigChangedDevice();
}

} // namespace

ClUvcManager::ClUvcManager(quint16 vendorId, quint16 productId, QObject *parent)
    : QObject(parent)
    , m_vendorId(vendorId)
    , m_productId(productId)
{
    s_manager = this;
}

ClUvcManager::~ClUvcManager()
{
    if (s_manager == this)
        s_manager = nullptr;
}

bool ClUvcManager::createNotifyWindow()
{
    if (s_notifyWindow)
        return true;
    s_notifyWindow = new platform::DeviceWatcher(QCoreApplication::instance());
    QObject::connect(s_notifyWindow.data(), &platform::DeviceWatcher::devicesChanged, &notifyWindowProc);
    return !s_notifyWindow.isNull();
}

int ClUvcManager::initialize()
{
    if (!createNotifyWindow())
        return 5;
    emit sigChangedDevice();
    return 0;
}

bool ClUvcManager::findDevicePaths(QStringList &list)
{
    list.clear();
    const QList<platform::VideoInput> inputs = platform::videoInputs();
    if (inputs.isEmpty())
        return false;
    for (const platform::VideoInput &input : inputs) {
        const auto vendor = devicepath::vendorId(input.devicePath);
        const auto product = devicepath::productId(input.devicePath);
        if (vendor && product && *vendor == m_vendorId && *product == m_productId)
            list.append(input.devicePath);
    }
    return true;
}

PemrolHandle *ClUvcManager::getControl(const QString &devicePath)
{
    if (devicePath.isEmpty())
        return nullptr;
    const QList<platform::VideoInput> inputs = platform::videoInputs();
    for (const platform::VideoInput &input : inputs) {
        if (input.devicePath != devicePath)
            continue;
        KsCaptureFilter *filter = platform::bindCaptureFilter(input);
        if (!filter)
            continue;
        PemrolHandle *handle = nullptr;
        int32_t hr = 0;
        const int result = Pemrol_GetCtrlByCaptureFilter(filter, &handle, &hr);
        // The handle keeps its own reference on the filter.
        filter->ops->release(filter);
        if (result == PEMROL_OK && handle)
            return handle;
    }
    return nullptr;
}

QByteArray ClUvcManager::sendRequest(const QByteArray &request)
{
    PemrolHandle *handle = getControl(m_devicePath);
    if (!handle)
        return QByteArray();
    const QByteArray reply = exchange(handle, request);
    Pemrol_PutCtrl(handle);
    return reply;
}

QByteArray ClUvcManager::exchange(PemrolHandle *handle, const QByteArray &request)
{
    bool written = false;
    for (int write = 0; write < kMaxWrites && !written; ++write) {
        written = Pemrol_Request(handle, request.constData(), request.size(), nullptr) == PEMROL_OK;
        if (!written)
            QThread::msleep(kPauseMs);
    }
    if (!written)
        return QByteArray();

    QByteArray buffer(kReplyCapacity, '\0');
    int length = kReplyCapacity;
    for (int poll = 0; poll < kMaxPolls; ++poll) {
        const int result = Pemrol_Result(handle, buffer.data(), &length, nullptr);
        if (result == PEMROL_OK)
            return buffer.left(length);
        if (result != PEMROL_PENDING)
            return QByteArray();
        QThread::msleep(kPauseMs);
    }
    return QByteArray();
}
