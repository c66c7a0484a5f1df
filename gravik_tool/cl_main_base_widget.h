// The setting tool's main window base: the busy spinner, the front of the USB
// command link and the relay of command records between pages and the link.
#pragma once

#include <QWidget>

#include "gravik_tool/cl_uvc_manager.h"
#include "gravik_tool/el_cmd.h"

class ClProgressIndicator;

class ClMainBaseWidget : public QWidget {
    Q_OBJECT
public:
    explicit ClMainBaseWidget(QWidget *parent = nullptr);

    virtual bool initialize();
    virtual void setIndicatorHidden(bool bHidden);
    virtual QWidget *createWidget();

    // True between the link's attach and detach events.
    bool isUsbConnected() const;

signals:
    void sigSendReqCmd(EL_CMD cmd);
    void sigSendUvcCommand(EL_CMD cmd);
    void sigRecvCommand(EL_CMD cmd);

public slots:
    virtual void slotRecvCommand(EL_CMD cmd);
    void slotSendCommand(EL_CMD cmd);

    // The front of the USB command link (the window's tests watch its searches).
    ClUvcManager &uvcManager() { return m_uvcManager; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void connectManager();

    ClProgressIndicator *m_pIndicator;
    ClUvcManager m_uvcManager;
};
