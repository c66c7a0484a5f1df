// The setting tool's main window: the eight pages in a stack, the flow's
// page-state record, and the switching between pages.
#pragma once

#include "gravik_tool/app_info.h"
#include "gravik_tool/cl_main_base_widget.h"

class QStackedLayout;
class ClBaseWidget;
class ClMenuWidget;
class ClSettingWidget;
class ClNetworkWidget;
class ClWifiModeWidget;
class ClSdCardWidget;
class ClWiFiStreamWidget;
class ClOtherSettingWidget;
class ClBTPairingWidget;

class ClMainWidget : public ClMainBaseWidget {
    Q_OBJECT
public:
    // Page indices in the stack.
    enum Page {
        PageMenu = 0,
        PageSetting = 1,
        PageNetwork = 2,
        PageWifiMode = 3,
        PageSdCard = 4,
        PageWiFiStream = 5,
        PageOther = 6,
        PageBTPairing = 7,
    };

    // The product's delays; tests pass shorter ones.
    struct Timings {
        int pageSwitchMs = 500;   // opening a page from the menu or the overview
        int menuSwitchMs = 100;   // returning to the menu
        int attachWaitMs = 4000;  // the menu's wait after the camera is attached
    };

    explicit ClMainWidget(QWidget *parent = nullptr);
    ClMainWidget(QWidget *parent, const Timings &timings);

    bool initialize() override;
    virtual void resetAppInfo(stAppInfo &appInfo);

    int currentIndex() const;
    ClBaseWidget *page(int index) const;

signals:
    void sigCommand(EL_CMD cmd);
    void sigUsbCommunication(bool bIsCom);

public slots:
    void slotSendCommand(EL_CMD cmd);
    void slotRecvCommand(EL_CMD cmd) override;
    void slotMenuWidget(stAppInfo appInfo);
    void slotMenuNetwork(stAppInfo appInfo);
    void slotMenuSetting();
    void slotChengeWidget();
    void slotMenuWiFiMode(stAppInfo appInfo);
    void slotMenuSDCard(stAppInfo appInfo);
    void slotMenuWiFiStream(stAppInfo appInfo);
    void slotMenuOther(stAppInfo appInfo);
    void slotMenuBTPairing(stAppInfo appInfo);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void connectPageBackNext(ClBaseWidget *pPage);
    ClBaseWidget *currentPage() const;
    void openPage(const stAppInfo &appInfo, int index);
    void leaveChosenPage();

    QStackedLayout *m_pLayout;
    stAppInfo m_stAppInfo;
    int m_lChosenIndex = PageMenu;

    Timings m_timings;
    ClMenuWidget *m_pMenu;
    ClSettingWidget *m_pSetting;
    ClNetworkWidget *m_pNetwork;
    ClWifiModeWidget *m_pWifiMode;
    ClSdCardWidget *m_pSdCard;
    ClWiFiStreamWidget *m_pWiFiStream;
    ClOtherSettingWidget *m_pOther;
    ClBTPairingWidget *m_pBTPairing;
};
