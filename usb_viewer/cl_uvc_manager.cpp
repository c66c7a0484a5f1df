/*
 * Finds cameras by their ids and exchanges one request and reply with the addressed one. A request
 * opens a handle under a deadline, writes until the library accepts the text, polls until a reply
 * is ready, and then gives the handle back. An exchange that used up its time marks the camera as
 * not answering, which blocks later requests until a device path is set again. Device changes
 * reach the widget through one process-wide watcher, which reports to the newest manager.
 */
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
// Not an owning pointer; the manager's destructor clears it, so a late device change finds null
// instead of a destroyed object.
ClUvcManager *s_manager = nullptr;

void notifyWindowProc()
{
    if (s_manager)
        emit s_manager->sigChangedDevice();
}

// The pause before the next try of an exchange; false, with no pause, when
// that try would start after the exchange's deadline.
bool pauseBeforeRetry(const QDeadlineTimer &deadline)
{
    // With 80 ms left, for example, a 100 ms pause would overrun, so the exchange gives up at
    // once.
    if (deadline.remainingTime() < ClUvcManager::kPauseMs)
        return false;
    QThread::msleep(ClUvcManager::kPauseMs);
    return true;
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
    // Cleared only by the manager that is registered; a newer one may have taken the place already
    // and must keep it.
    if (s_manager == this)
        s_manager = nullptr;
}

bool ClUvcManager::createNotifyWindow()
{
    if (s_notifyWindow)
        return true;
    // Owned by the application object. The QPointer turns null when the watcher is destroyed, so
    // the test above stays valid.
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

// True with an empty list means that video inputs exist but none carries the ids; false means
// there are no inputs at all.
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
    return openControl(devicePath, QDeadlineTimer(QDeadlineTimer::Forever));
}

PemrolHandle *ClUvcManager::openControl(const QString &devicePath, const QDeadlineTimer &deadline)
{
    if (devicePath.isEmpty())
        return nullptr;
    const QList<platform::VideoInput> inputs = platform::videoInputs();
    for (const platform::VideoInput &input : inputs) {
        if (input.devicePath != devicePath)
            continue;
        KsCaptureFilter *filter = platform::bindCaptureFilter(input);
        // A failed bind moves on to the next input with the same path, as does a handle that
        // cannot be made further down.
        if (!filter)
            continue;
        // The handle shares the filter's device, so the bound holds for all of its calls.
        if (!deadline.isForever())
            platform::limitCalls(filter, int(deadline.remainingTime()));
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
    if (!m_answering)
        return QByteArray();
    const QDeadlineTimer deadline(kExchangeMs);
    QByteArray reply;
    if (PemrolHandle *handle = openControl(m_devicePath, deadline)) {
        reply = exchange(handle, request, deadline);
        Pemrol_PutCtrl(handle);
    }
    // An empty reply alone is not enough: a refusal with time left keeps the camera usable for the
    // next request.
    if (reply.isEmpty() && deadline.hasExpired())
        m_answering = false;
    return reply;
}

QByteArray ClUvcManager::exchange(PemrolHandle *handle, const QByteArray &request, const QDeadlineTimer &deadline)
{
    bool written = false;
    // Twenty writes and twenty polls with 100 ms pauses add up to 4000 ms, the same as
    // kExchangeMs, so the deadline can end the loops before their counts do.
    for (int write = 0; write < kMaxWrites && !written; ++write) {
        written = Pemrol_Request(handle, request.constData(), request.size(), nullptr) == PEMROL_OK;
        if (!written && !pauseBeforeRetry(deadline))
            return QByteArray();
    }
    if (!written)
        return QByteArray();

    QByteArray buffer(kReplyCapacity, '\0');
    // Goes in as the buffer's capacity and comes back as the reply's length, which cuts the buffer
    // below.
    int length = kReplyCapacity;
    for (int poll = 0; poll < kMaxPolls; ++poll) {
        const int result = Pemrol_Result(handle, buffer.data(), &length, nullptr);
        if (result == PEMROL_OK)
            return buffer.left(length);
        // Only a pending result is worth another poll; any other code ends the exchange without a
        // reply.
        if (result != PEMROL_PENDING || !pauseBeforeRetry(deadline))
            return QByteArray();
    }
    return QByteArray();
}
