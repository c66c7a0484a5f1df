// Network set-up wizard (main window page 2): five sub-pages in a stack, the
// first chosen by the camera's Wi-Fi mode. It moves between them on their back
// and next signals, passes their requests up to the main window and the
// camera's replies down to the sub-page shown, and hands the final record back
// to the main window when the user leaves it. It sends nothing of its own.
#pragma once

#include "gravik_tool/cl_base_widget.h"

class QStackedLayout;
class ClWifiSelectWidget;
class ClWifiSettingWidget;
class ClNetworkSettingWidget;
class ClWiFiStreamWidget;
class ClWiFiApSettingWidget;

class ClNetworkWidget : public ClBaseWidget {
    Q_OBJECT
public:
    // Sub-page indices in the stack.
    enum SubPage {
        SubPageSelect = 0,     // access-point scan
        SubPageCredentials = 1,
        SubPageAddressing = 2,
        SubPageStream = 3,     // Wi-Fi stream format, the last step
        SubPageAccessPoint = 4
    };

    explicit ClNetworkWidget(QWidget *parent = nullptr);
    // For tests: the wizard over sub-pages built elsewhere (with shorter
    // delays); the wizard takes them over. Same order as SubPage.
    ClNetworkWidget(QWidget *parent, const QList<ClBaseWidget *> &subPages);

    bool setAppInfo(stAppInfo appInfo) override;

    int currentIndex() const;
    ClBaseWidget *subPage(int index) const;
    // The sub-page that receives the camera's replies now, or none.
    ClBaseWidget *relayTarget() const { return m_pRelayTarget; }

signals:
    void sigRecvCommand(EL_CMD cmd);

public slots:
    void slotRecvCommand(EL_CMD cmd) override;
    void slotBtnClicked(stAppInfo stAppInfom);
    void slotBackBtnClicked(stAppInfo stAppInf);

protected:
    bool acceptsReply(const EL_CMD &cmd) override;
    // Leaving the wizard (stopPendingRequests) stops the sub-pages as well.
    void setControlsEnabled(bool on) override;

private:
    void wireSubPages();
    void showSubPage(int index);
    void dropRelay();

    QStackedLayout *m_pStack;
    QList<ClBaseWidget *> m_subPages;
    ClBaseWidget *m_pRelayTarget = nullptr;
};
