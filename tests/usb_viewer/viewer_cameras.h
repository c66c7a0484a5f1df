// Simulated cameras for the USB viewer's tests: each one a real morvu-camsim
// plugged into the test's private camera folder, with its own state and a log
// of the request texts it received.
#pragma once

#include "tests/peers/camsim_process.h"

#include <QJsonObject>
#include <QStringList>

#include <memory>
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

private:
    std::vector<Camera> m_cameras;
};

// Waits (bounded) until `count` video inputs are seen.
bool waitForInputs(int count, int timeoutMs = 5000);
