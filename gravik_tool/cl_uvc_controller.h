// The worker side of the setting tool's USB command link: finds the camera
// among the video input devices, follows device changes, and carries the
// pages' request texts through the extension-unit library one at a time on
// its own thread, handing each reply back by a signal.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class QThread;
struct PemrolHandle;

class ClUvcController : public QObject {
    Q_OBJECT
public:
    // How long the worker waits. The defaults are the link's; tests may shorten them.
    struct Timing {
        unsigned long turnMicroseconds = 10000;  // pause after every turn of the worker loop
        unsigned long pollMilliseconds = 100;    // pause after a pending reply
        int pollCount = 600;                     // pending replies before the timeout reply
    };

    ClUvcController();
    explicit ClUvcController(const Timing &timing);
    ~ClUvcController() override;

    // 0 when the device watch runs and the camera was found; 5 otherwise.
    virtual int initialize();

    // Appends a request text to the queue, meant for the camera attached now.
    // GUI thread.
    bool enqueueRequest(const QByteArray &request);
    // Looks for the camera; emits sigChangedDevice with the result. GUI thread.
    // While a camera is attached, the search keeps to it as long as it is
    // there, whichever device comes first in the list; when another camera
    // stands in its place, that is a detach (false) followed by an attach
    // (true). Only a search without an attached camera takes the first
    // device that opens.
    bool searchCamera();
    // The camera attached now is to be taken as another one (its serial
    // number changed under the same device): requests queued for it are
    // dropped; the caller reports the detach and the attach. GUI thread.
    void renewCamera();
    // Changes whenever the link stops talking to the camera it talked to;
    // requests queued before are never sent to another. GUI thread.
    quint64 cameraGeneration() const { return m_generation; }
    // Starts the process-wide device watch (once per process); true when it runs.
    bool createNotifyWindow();

    // The reply sent when the camera answers pending for the whole poll count.
    static QByteArray timeoutReply();

signals:
    void sigChangedDevice(bool bIsConnect);
    void sigRecvCommand(QByteArray qRecvData);

public slots:
    // The worker loop; runs in the worker thread until the controller is destroyed.
    void run();

private:
    // One request and its reply; false when the camera refused the request
    // (nothing emitted) or the controller is stopping. Worker thread.
    bool exchangeRequest(const QByteArray &request, PemrolHandle *handle);
    // Sleeps in short steps; false when told to stop meanwhile.
    bool pause(unsigned long microseconds);

    struct Request {
        QByteArray text;
        quint64 generation;   // the camera it is meant for
    };
    QList<Request> m_requests;      // oldest first
    QMutex m_queueMutex;            // guards m_requests
    QThread *m_thread;              // the worker thread, never parented
    const Timing m_timing;
    std::atomic<bool> m_stop{false};
    QString m_devicePath;           // the attached camera's device; empty when none. GUI thread
    quint64 m_generation = 1;       // GUI thread's view of the camera generation
};

// Runs a camera search on the controller singleton, as every device change does.
void notifyWindowProc();
