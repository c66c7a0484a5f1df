// Page 0 of the main window: the start page shown while no camera is attached.
// It opens the settings overview once a camera is attached.
#pragma once

#include "gravik_tool/cl_base_widget.h"

class ClAboutWidget;
class ClIMDownload;
class QLabel;
class QPushButton;

class ClMenuWidget : public ClBaseWidget {
    Q_OBJECT
public:
    // attachWaitMs: how long the page holds the GUI thread after an attach
    // before it opens the overview (tests pass a shorter time).
    explicit ClMenuWidget(QWidget *parent = nullptr, int attachWaitMs = 4000);
    ~ClMenuWidget() override;

    QPushButton *infoButton() const { return m_pInfoButton; }
    ClIMDownload *updater() const { return m_pUpdater; }
    ClAboutWidget *aboutWidget() const { return m_pAboutWidget; }

signals:
    void sigBtnSetting();

public slots:
    void slotRecvCommand(EL_CMD cmd) override;
    void slotUsbCommunication(bool bIsUsbCom);
    void slotPushedUpdateBtn();
    void slotUpdateError(QString strError);
    void slotUpdateEnabled(bool bEnabled);

private:
    // Starts a check of the update server; bAuto: the automatic check at start.
    void startUpdate(int lNoDefaultPath, bool bAuto);

    int m_lAttachWaitMs;
    QPushButton *m_pInfoButton;
    // Never shown: the manual check has no visible button.
    QPushButton *m_pUpdateButton = nullptr;
    ClIMDownload *m_pUpdater = nullptr;
    // Created without parent; the page deletes it.
    ClAboutWidget *m_pAboutWidget = nullptr;
};
