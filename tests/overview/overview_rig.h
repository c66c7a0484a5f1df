// The settings overview wired to a real simulated camera over the USB link,
// as the main window wires it, with short link polls. Each rig starts its own
// morvu-camsim with a state file, injected faults and a request log.
#pragma once

#include "gravik_tool/cl_uvc_manager.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "tests/peers/box_closer.h"
#include "tests/peers/camsim_process.h"

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// "1-13 17 18" -> the methods of the chain's steps (1 to 21), in that order.
QStringList stepMethods(const QString &steps);

class OverviewRig {
public:
    // pollCount bounds how long the link waits for a pending reply before it
    // answers TIMEOUT (polls are 5 ms apart here).
    explicit OverviewRig(int retryDelayMs = 1000, int pollCount = 200);
    ~OverviewRig();

    // Starts the camera with the state (JSON object text) and faults, and
    // finds it. The page receives the link's replies from then on.
    bool start(const QString &stateJson, const QStringList &faults = {});
    // Enters the page with the record and waits until it is idle again.
    bool runChain(const stAppInfo &entry = stAppInfo(), int timeoutMs = 20000);

    // What the camera received, in order.
    QList<QJsonObject> loggedRequests() const;
    QStringList loggedMethods() const;

    ClSettingWidget &page() { return *m_page; }
    BoxCloser &boxes() { return *m_boxes; }

private:
    QTemporaryDir m_dir;
    CamsimProcess m_camera;
    std::unique_ptr<ClUvcManager> m_manager;
    std::unique_ptr<ClSettingWidget> m_page;
    std::unique_ptr<BoxCloser> m_boxes;
};
