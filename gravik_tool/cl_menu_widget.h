// Page 0 of the main window: the start page shown while no camera is attached.
// It opens the settings overview once a camera is attached.
#pragma once

#include "gravik_tool/cl_base_widget.h"

class QLabel;
class QPushButton;

class ClMenuWidget : public ClBaseWidget {
    Q_OBJECT
public:
    // attachWaitMs: how long the page holds the GUI thread after an attach
    // before it opens the overview (tests pass a shorter time).
    explicit ClMenuWidget(QWidget *parent = nullptr, int attachWaitMs = 4000);

    QPushButton *infoButton() const { return m_pInfoButton; }

signals:
    void sigBtnSetting();

public slots:
    void slotRecvCommand(EL_CMD cmd) override;
    void slotUsbCommunication(bool bIsUsbCom);
    void slotUpdateEnabled(bool bEnabled);

private:
    int m_lAttachWaitMs;
    QPushButton *m_pInfoButton;
};
