#include "gravik_tool/cl_uvc_controller.h"

#include "pemrol/pemrol.h"
#include "platform/devices/devices.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

#include <mutex>
#include <vector>

namespace {

constexpr int kReplyCapacity = 254;

// Process-wide state of the link.
//
// The camera handle of the last successful search, and the generation of
// the camera it reaches: the GUI thread replaces both in a search; the worker
// reads them together when it takes a request, and sends the request only
// when it was queued for that same camera.
std::mutex s_cameraMutex;
PemrolHandle *s_cameraHandle = nullptr;
quint64 s_cameraGeneration = 1;

struct CameraNow {
    PemrolHandle *handle;
    quint64 generation;
};

CameraNow cameraNow()
{
    std::lock_guard<std::mutex> lock(s_cameraMutex);
    return CameraNow{s_cameraHandle, s_cameraGeneration};
}

// Sets the handle (when one is given) and the generation; returns the handle replaced.
PemrolHandle *setCamera(PemrolHandle *handle, quint64 generation)
{
    std::lock_guard<std::mutex> lock(s_cameraMutex);
    PemrolHandle *replaced = nullptr;
    if (handle) {
        replaced = s_cameraHandle;
        s_cameraHandle = handle;
    }
    s_cameraGeneration = generation;
    return replaced;
}

// Handles replaced by a search. An exchange in progress may still use one,
// so only the worker frees them, between exchanges.
std::mutex s_retiredMutex;
std::vector<PemrolHandle *> s_retiredHandles;

ClUvcController *s_singleton = nullptr;   // GUI thread only
QPointer<platform::DeviceWatcher> s_notifyWindow;

void retireHandle(PemrolHandle *handle)
{
    if (!handle)
        return;
    std::lock_guard<std::mutex> lock(s_retiredMutex);
    s_retiredHandles.push_back(handle);
}

void freeRetiredHandles()
{
    std::vector<PemrolHandle *> handles;
    {
        std::lock_guard<std::mutex> lock(s_retiredMutex);
        handles.swap(s_retiredHandles);
    }
    for (PemrolHandle *handle : handles)
        Pemrol_PutCtrl(handle);
}

} // namespace

ClUvcController::ClUvcController()
    : ClUvcController(Timing())
{
}

ClUvcController::ClUvcController(const Timing &timing)
    : QObject(nullptr)
    , m_thread(new QThread())
    , m_timing(timing)
    , m_generation(cameraNow().generation)
{
    s_singleton = this;
    moveToThread(m_thread);
    connect(m_thread, &QThread::started, this, &ClUvcController::run);
    m_thread->start(QThread::InheritPriority);
}

ClUvcController::~ClUvcController()
{
    m_stop = true;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    freeRetiredHandles();
    if (s_singleton == this)
        s_singleton = nullptr;
}

int ClUvcController::initialize()
{
    if (!createNotifyWindow())
        return 5;
    return searchCamera() ? 0 : 5;
}

bool ClUvcController::enqueueRequest(const QByteArray &request)
{
    QMutexLocker lock(&m_queueMutex);
    m_requests.append(Request{request, m_generation});
    return true;
}

namespace {

// A new handle on the device's extension unit, or nullptr when it does not open.
PemrolHandle *openCamera(const platform::VideoInput &input)
{
    KsCaptureFilter *filter = platform::bindCaptureFilter(input);
    if (!filter)
        return nullptr;
    PemrolHandle *handle = nullptr;
    int32_t hr = 0;
    if (Pemrol_GetCtrlByCaptureFilter(filter, &handle, &hr) != PEMROL_OK)
        handle = nullptr;
    // The handle keeps its own reference on the filter.
    filter->ops->release(filter);
    return handle;
}

} // namespace

bool ClUvcController::searchCamera()
{
    const QList<platform::VideoInput> inputs = platform::videoInputs();
    const bool hadCamera = !m_devicePath.isEmpty();

    // The camera attached now, while it is there, whatever comes before it.
    if (hadCamera) {
        for (const platform::VideoInput &input : inputs) {
            if (input.devicePath != m_devicePath)
                continue;
            if (PemrolHandle *handle = openCamera(input)) {
                retireHandle(setCamera(handle, m_generation));
                emit sigChangedDevice(true);
                return true;
            }
            break;
        }
    }

    // Otherwise the first video input whose filter opens in the library.
    PemrolHandle *handle = nullptr;
    QString devicePath;
    for (const platform::VideoInput &input : inputs) {
        if (hadCamera && input.devicePath == m_devicePath)
            continue;
        handle = openCamera(input);
        if (handle) {
            devicePath = input.devicePath;
            break;
        }
    }

    // Another camera, or none: nothing queued for the one before reaches it.
    if (hadCamera || handle)
        ++m_generation;
    retireHandle(setCamera(handle, m_generation));
    m_devicePath = devicePath;
    if (hadCamera && handle)
        emit sigChangedDevice(false);
    emit sigChangedDevice(handle != nullptr);
    return handle != nullptr;
}

void ClUvcController::renewCamera()
{
    ++m_generation;
    setCamera(nullptr, m_generation);
}

bool ClUvcController::createNotifyWindow()
{
    if (s_notifyWindow)
        return true;
    s_notifyWindow = new platform::DeviceWatcher(QCoreApplication::instance());
    QObject::connect(s_notifyWindow.data(), &platform::DeviceWatcher::devicesChanged, &notifyWindowProc);
    return !s_notifyWindow.isNull();
}

QByteArray ClUvcController::timeoutReply()
{
    const QJsonObject error{{QStringLiteral("message"), QStringLiteral("TIMEOUT")}};
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact);
}

void ClUvcController::run()
{
    while (!m_stop) {
        // No exchange is running here, so no replaced handle is in use.
        freeRetiredHandles();
        // The queue is locked only to look at and drop its head, never during
        // an exchange, so the GUI thread can always append. Only this loop
        // removes requests, so the head stays the same meanwhile.
        Request request;
        bool pending = false;
        {
            QMutexLocker lock(&m_queueMutex);
            if (!m_requests.isEmpty()) {
                request = m_requests.first();
                pending = true;
            }
        }
        if (pending) {
            // One camera for the whole exchange: the one the request was
            // queued for. A request for a camera the link has left is not
            // sent; it is answered empty, as a refused one.
            const CameraNow camera = cameraNow();
            const bool current = request.generation == camera.generation;
            const bool answered = current && exchangeRequest(request.text, camera.handle);
            const bool refused = !answered && !m_stop;
            if (answered || refused) {
                QMutexLocker lock(&m_queueMutex);
                m_requests.removeFirst();
            }
            if (refused) {
                // Refused by the camera: drop it and answer empty, so the
                // page's no-reply cycle runs and later requests are served.
                emit sigRecvCommand(QByteArray());
            }
        }
        pause(m_timing.turnMicroseconds);
    }
}

bool ClUvcController::exchangeRequest(const QByteArray &request, PemrolHandle *handle)
{
    QByteArray buffer(kReplyCapacity, '\0');
    int capacity = kReplyCapacity;

    if (Pemrol_Request(handle, request.constData(), request.size(), nullptr) != PEMROL_OK)
        return false;

    QByteArray reply = timeoutReply();
    for (int poll = 0; poll < m_timing.pollCount; ++poll) {
        if (m_stop)
            return false;
        const int result = Pemrol_Result(handle, buffer.data(), &capacity, nullptr);
        if (result != PEMROL_PENDING) {
            // After an error the capacity is unchanged: the reply is all zero bytes.
            reply = buffer.left(capacity);
            break;
        }
        if (!pause(m_timing.pollMilliseconds * 1000))
            return false;
    }
    emit sigRecvCommand(reply);
    return true;
}

bool ClUvcController::pause(unsigned long microseconds)
{
    // Short steps so that destruction never waits for a whole pause.
    constexpr unsigned long kStep = 10000;
    while (microseconds > 0 && !m_stop) {
        const unsigned long step = microseconds < kStep ? microseconds : kStep;
        QThread::usleep(step);
        microseconds -= step;
    }
    return !m_stop;
}

void notifyWindowProc()
{
    if (s_singleton)
        s_singleton->searchCamera();
}
