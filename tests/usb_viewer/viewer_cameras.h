// Simulated cameras for the USB viewer's tests: each one a real morvu-camsim
// plugged into the test's private camera folder, with its own state and a log
// of the request texts it received.
#pragma once

#include "tests/peers/camsim_process.h"

#include <QJsonObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class ViewerCameras {
public:
    struct Camera {
        std::unique_ptr<CamsimProcess> process;
        QString logPath;
    };

    // A camera with Wi-Fi off (so the viewer lists it) unless `state` says
    // otherwise, answering at once (no pending polls) unless `options` say so.
    // Returns its index, or -1 when it did not come up.
    int plug(const QString &name, const QJsonObject &state, const QStringList &options = {});
    bool unplug(int index);

    // The request texts camera `index` received, oldest first.
    QStringList requests(int index) const;
    // Their method names.
    QStringList methods(int index) const;
    // The DevicePath under which the viewer sees camera `index`.
    QString devicePath(int index) const;
    // Camera `index`'s process id and request log.
    qint64 processId(int index) const;
    QString logPath(int index) const { return m_cameras.at(size_t(index)).logPath; }
    // The method names of the requests in a camera's log, oldest first.
    static QStringList methodsIn(const QString &logPath);

private:
    std::vector<Camera> m_cameras;
};

// Stalls a camera in the middle of an exchange: from a thread of its own,
// stops it (SIGSTOP) as soon as it received one more request of `method` than
// it had when this was made. It resumes the camera (SIGCONT) at resume(), at
// the latest `holdMs` after the stop (so that a window held by the stall gets
// free again and the test can report how long it was held), and when it goes.
class StallOnRequest {
public:
    StallOnRequest(ViewerCameras &cameras, int index, const QString &method, int holdMs = 30000);
    ~StallOnRequest();
    bool stalled() const { return m_stalled; }
    void resume();

private:
    qint64 m_pid;
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_resume{false};
    std::thread m_thread;
};

// Waits (bounded) until `count` video inputs are seen.
bool waitForInputs(int count, int timeoutMs = 5000);
