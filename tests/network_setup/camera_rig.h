// A simulated camera on its USB link for one test row: its state file, its
// request log, and the command link a page talks through.
#pragma once

#include "gravik_tool/cl_base_widget.h"
#include "gravik_tool/cl_uvc_manager.h"
#include "tests/network_setup/network_fixture.h"
#include "tests/peers/camsim_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace netsetup {

class CameraRig {
public:
    // Starts the camera with the state keys given (on top of its defaults) and
    // more options; with `link` also a command link of the rig's own (for a
    // page tested without the main window, which has its own link).
    bool start(const QJsonObject &state, const QStringList &options = {}, bool link = true)
    {
        if (!m_dir.isValid() || !writeFile(statePath(), QJsonDocument(state).toJson(QJsonDocument::Compact)))
            return false;
        if (!m_camera.start(QStringList{"--pending-polls", "0", "--state", statePath(), "--log", logPath()}
                            + options))
            return false;
        if (!link)
            return true;
        ClUvcController::Timing timing;
        timing.pollMilliseconds = 5;
        m_manager = std::make_unique<ClUvcManager>(timing);
        return m_manager->initialize();
    }

    // The page's requests go to the camera, its replies come back to the page.
    void attach(ClBaseWidget &page)
    {
        QObject::connect(&page, &ClBaseWidget::sigSendReqCmd, m_manager.get(), &ClUvcManager::slotSendCommand);
        QObject::connect(m_manager.get(), &ClUvcManager::sigRecvCommand, &page, &ClBaseWidget::slotRecvCommand);
    }

    QStringList methods() const { return loggedMethods(logPath()); }
    QStringList texts() const { return loggedTexts(logPath()); }
    ClUvcManager &manager() { return *m_manager; }
    CamsimProcess &camera() { return m_camera; }
    QString logPath() const { return m_dir.filePath("requests.log"); }

private:
    QString statePath() const { return m_dir.filePath("state.json"); }

    QTemporaryDir m_dir;
    CamsimProcess m_camera;
    std::unique_ptr<ClUvcManager> m_manager;
};

} // namespace netsetup
