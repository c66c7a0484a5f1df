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
// The camera handle of the last successful search. The GUI thread replaces
// it; the worker reads it afresh before each library call.
std::atomic<PemrolHandle *> s_cameraHandle{nullptr};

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
    m_requests.append(request);
    return true;
}

bool ClUvcController::searchCamera()
{
    bool found = false;
    const QList<platform::VideoInput> inputs = platform::videoInputs();
    for (const platform::VideoInput &input : inputs) {
        if (found)
            break;
        KsCaptureFilter *filter = platform::bindCaptureFilter(input);
        if (!filter)
            continue;
        PemrolHandle *handle = nullptr;
        int32_t hr = 0;
        if (Pemrol_GetCtrlByCaptureFilter(filter, &handle, &hr) == PEMROL_OK && handle) {
            found = true;
            retireHandle(s_cameraHandle.exchange(handle));
        }
        // The handle keeps its own reference on the filter.
        filter->ops->release(filter);
    }
    emit sigChangedDevice(found);
    return found;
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
        QByteArray request;
        bool pending = false;
        {
            QMutexLocker lock(&m_queueMutex);
            if (!m_requests.isEmpty()) {
                request = m_requests.first();
                pending = true;
            }
        }
        if (pending) {
            const bool answered = exchangeRequest(request);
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

bool ClUvcController::exchangeRequest(const QByteArray &request)
{
    QByteArray buffer(kReplyCapacity, '\0');
    int capacity = kReplyCapacity;

    if (Pemrol_Request(s_cameraHandle.load(), request.constData(), request.size(), nullptr) != PEMROL_OK)
        return false;

    QByteArray reply = timeoutReply();
    for (int poll = 0; poll < m_timing.pollCount; ++poll) {
        if (m_stop)
            return false;
        const int result = Pemrol_Result(s_cameraHandle.load(), buffer.data(), &capacity, nullptr);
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
