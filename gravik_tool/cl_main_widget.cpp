/*
 * Keeps the pages in a stack, carries the shared m_stAppInfo record from one to the next and
 * relays command records between them and the USB link. Opening a page happens in two steps: its
 * reply connection, its visit and its record are set up at once and m_lChosenIndex notes the
 * choice, then a timer runs slotChengeWidget to show it. Until that timer fires, the chosen page
 * and the page on screen differ, and the leaving code has to deal with both. Back and Next both
 * lead to slotMenuWidget, which goes on to the overview by itself while a camera is attached.
 */
#include "gravik_tool/cl_main_widget.h"

#include <QCloseEvent>
#include <QStackedLayout>
#include <QTimer>

#include "common/setting_files.h"
#include "gravik_tool/cl_menu_widget.h"
#include "gravik_tool/pages_device/cl_bt_pairing_widget.h"
#include "gravik_tool/pages_device/cl_other_setting_widget.h"
#include "gravik_tool/pages_device/cl_sd_card_widget.h"
#include "gravik_tool/pages_device/cl_setting_widget.h"
#include "gravik_tool/pages_device/cl_wifi_stream_widget.h"
#include "gravik_tool/pages_network/cl_network_widget.h"
#include "gravik_tool/pages_network/cl_wifi_mode_widget.h"

ClMainWidget::ClMainWidget(QWidget *parent)
    : ClMainWidget(parent, Timings())
{
}

ClMainWidget::ClMainWidget(QWidget *parent, const Timings &timings)
    : ClMainBaseWidget(parent)
    , m_pLayout(new QStackedLayout())
    , m_timings(timings)
    , m_pMenu(new ClMenuWidget(nullptr, timings.attachWaitMs))
    , m_pSetting(new ClSettingWidget())
    , m_pNetwork(new ClNetworkWidget())
    , m_pWifiMode(new ClWifiModeWidget())
    , m_pSdCard(new ClSdCardWidget())
    , m_pWiFiStream(new ClWiFiStreamWidget(nullptr, false))
    , m_pOther(new ClOtherSettingWidget())
    , m_pBTPairing(new ClBTPairingWidget())
{
    // The order of these calls must match the Page enum, because m_lChosenIndex is used directly
    // as the stack index.
    m_pLayout->addWidget(m_pMenu);
    m_pLayout->addWidget(m_pSetting);
    m_pLayout->addWidget(m_pNetwork);
    m_pLayout->addWidget(m_pWifiMode);
    m_pLayout->addWidget(m_pSdCard);
    m_pLayout->addWidget(m_pWiFiStream);
    m_pLayout->addWidget(m_pOther);
    m_pLayout->addWidget(m_pBTPairing);
    // The pages were built without a parent; setLayout makes this window their parent, so they are
    // deleted with it.
    setLayout(m_pLayout);

    connect(m_pMenu, &ClMenuWidget::sigBtnSetting, this, &ClMainWidget::slotMenuSetting);

    connect(m_pSetting, &ClSettingWidget::sigBtnNetwork, this, &ClMainWidget::slotMenuNetwork);
    connect(m_pSetting, &ClSettingWidget::sigBtnWiFiMode, this, &ClMainWidget::slotMenuWiFiMode);
    connect(m_pSetting, &ClSettingWidget::sigBtnSDCard, this, &ClMainWidget::slotMenuSDCard);

    connectPageBackNext(m_pNetwork);
    connectPageBackNext(m_pWifiMode);
    // The sending connections stay for the life of the window, unlike the reply connections, so a
    // page that is left has to be silenced with stopPendingRequests.
    connect(m_pWifiMode, &ClBaseWidget::sigSendReqCmd, this, &ClMainWidget::slotSendCommand);

    connectPageBackNext(m_pSdCard);
    connect(m_pSdCard, &ClBaseWidget::sigSendReqCmd, this, &ClMainWidget::slotSendCommand);

    connect(m_pSetting, &ClSettingWidget::sigBtnWiFiStream, this, &ClMainWidget::slotMenuWiFiStream);
    connectPageBackNext(m_pWiFiStream);
    connect(m_pWiFiStream, &ClBaseWidget::sigSendReqCmd, this, &ClMainWidget::slotSendCommand);

    connect(m_pSetting, &ClSettingWidget::sigBtnOther, this, &ClMainWidget::slotMenuOther);
    connectPageBackNext(m_pOther);
    connect(m_pOther, &ClBaseWidget::sigSendReqCmd, this, &ClMainWidget::slotSendCommand);

    connect(m_pSetting, &ClSettingWidget::sigBtnBTPairing, this, &ClMainWidget::slotMenuBTPairing);
    connectPageBackNext(m_pBTPairing);
    connect(m_pBTPairing, &ClBaseWidget::sigSendReqCmd, this, &ClMainWidget::slotSendCommand);

    connect(m_pSetting, &ClBaseWidget::sigSendReqCmd, this, &ClMainWidget::slotSendCommand);
    connect(m_pNetwork, &ClBaseWidget::sigSendReqCmd, this, &ClMainWidget::slotSendCommand);

    connect(this, &ClMainWidget::sigUsbCommunication, m_pMenu, &ClMenuWidget::slotUsbCommunication);
    // The menu is the first page shown, so it is connected from the start to receive the attach
    // record.
    connect(this, &ClMainBaseWidget::sigRecvCommand, m_pMenu, &ClBaseWidget::slotTakeCommand);
}

void ClMainWidget::connectPageBackNext(ClBaseWidget *pPage)
{
    connect(pPage, &ClBaseWidget::sigBackWidget, this, &ClMainWidget::slotMenuWidget);
    connect(pPage, &ClBaseWidget::sigNextWidget, this, &ClMainWidget::slotMenuWidget);
}

// The base constructor has already connected the link's signals, so only the link's own initialize
// is called here.
bool ClMainWidget::initialize()
{
    // No camera is not a failure: the menu waits for one.
    uvcManager().initialize();
    return true;
}

int ClMainWidget::currentIndex() const
{
    return m_pLayout->currentIndex();
}

ClBaseWidget *ClMainWidget::page(int index) const
{
    // Gives null for an index outside the stack, which leaveChosenPage checks for.
    return qobject_cast<ClBaseWidget *>(m_pLayout->widget(index));
}

ClBaseWidget *ClMainWidget::currentPage() const
{
    return qobject_cast<ClBaseWidget *>(m_pLayout->currentWidget());
}

// The leading :: selects the free function; without it this method would call itself.
void ClMainWidget::resetAppInfo(stAppInfo &appInfo)
{
    ::resetAppInfo(appInfo);
}

// Hides the base's non-virtual slot of the same name, which passes CMD_JSONRPC records only. The
// page connections name this one, so their records go to the link whatever their tag.
void ClMainWidget::slotSendCommand(EL_CMD cmd)
{
    emit sigSendUvcCommand(cmd);
}

void ClMainWidget::slotRecvCommand(EL_CMD cmd)
{
    // A detach sends the flow back to the menu first, so the menu and not the
    // page that was left receives the detach record.
    if (commandTag(cmd) == CMD_DEVICE_DISCONNECTED())
        slotMenuWidget(m_stAppInfo);
    emit sigRecvCommand(cmd);
}

void ClMainWidget::leaveChosenPage()
{
    // A page chosen by a switch that has not shown it yet is left as well:
    // only the page that will be shown gets replies.
    ClBaseWidget *pChosen = page(m_lChosenIndex);
    // For example, opening the network page sets m_lChosenIndex to 2 while the stack still shows
    // the overview at 1. A detach within that delay finds page 2 chosen but not current, and it is
    // stopped here. A chosen page that is also current is left to the caller.
    if (!pChosen || pChosen == currentPage() || pChosen == m_pMenu)
        return;
    pChosen->stopPendingRequests();
    disconnect(this, &ClMainBaseWidget::sigRecvCommand, pChosen, &ClBaseWidget::slotTakeCommand);
    // Undoes connectPageBackNext, since openPage connects these signals anew at each opening.
    disconnect(pChosen, &ClBaseWidget::sigBackWidget, this, &ClMainWidget::slotMenuWidget);
    disconnect(pChosen, &ClBaseWidget::sigNextWidget, this, &ClMainWidget::slotMenuWidget);
}

void ClMainWidget::slotMenuSetting()
{
    leaveChosenPage();
    disconnect(this, &ClMainBaseWidget::sigRecvCommand, currentPage(), &ClBaseWidget::slotTakeCommand);
    m_lChosenIndex = PageSetting;
    // Connected before setAppInfo, because a page may start its request chain there and needs its
    // replies.
    connect(this, &ClMainBaseWidget::sigRecvCommand, m_pSetting, &ClBaseWidget::slotTakeCommand);
    resetAppInfo(m_stAppInfo);
    m_pSetting->beginVisit();
    m_pSetting->setAppInfo(m_stAppInfo);
    QTimer::singleShot(m_timings.pageSwitchMs, this, &ClMainWidget::slotChengeWidget);
}

void ClMainWidget::openPage(const stAppInfo &appInfo, int index)
{
    m_stAppInfo = appInfo;
    leaveChosenPage();
    disconnect(this, &ClMainBaseWidget::sigRecvCommand, currentPage(), &ClBaseWidget::slotTakeCommand);
    m_lChosenIndex = index;
    ClBaseWidget *pTarget = page(index);
    connect(this, &ClMainBaseWidget::sigRecvCommand, pTarget, &ClBaseWidget::slotTakeCommand);
    connectPageBackNext(pTarget);
    pTarget->beginVisit();
    pTarget->setAppInfo(m_stAppInfo);
    // The new page may already be talking to the camera while the previous one is still visible;
    // only the switch on screen waits, 500 ms by default.
    QTimer::singleShot(m_timings.pageSwitchMs, this, &ClMainWidget::slotChengeWidget);
}

void ClMainWidget::slotMenuNetwork(stAppInfo appInfo)
{
    openPage(appInfo, PageNetwork);
}

void ClMainWidget::slotMenuWiFiMode(stAppInfo appInfo)
{
    openPage(appInfo, PageWifiMode);
}

void ClMainWidget::slotMenuSDCard(stAppInfo appInfo)
{
    openPage(appInfo, PageSdCard);
}

void ClMainWidget::slotMenuWiFiStream(stAppInfo appInfo)
{
    openPage(appInfo, PageWiFiStream);
}

void ClMainWidget::slotMenuOther(stAppInfo appInfo)
{
    openPage(appInfo, PageOther);
}

void ClMainWidget::slotMenuBTPairing(stAppInfo appInfo)
{
    openPage(appInfo, PageBTPairing);
}

void ClMainWidget::slotMenuWidget(stAppInfo appInfo)
{
    m_stAppInfo = appInfo;
    ClBaseWidget *pCurrent = currentPage();
    if (pCurrent)
        pCurrent->stopPendingRequests();  // nothing more of the page left reaches the camera
    leaveChosenPage();
    // If the menu is already the current page, this drops its connection first, so the connect
    // below restores it instead of adding a second one.
    disconnect(this, &ClMainBaseWidget::sigRecvCommand, pCurrent, &ClBaseWidget::slotTakeCommand);
    disconnect(pCurrent, &ClBaseWidget::sigBackWidget, this, &ClMainWidget::slotMenuWidget);
    disconnect(pCurrent, &ClBaseWidget::sigNextWidget, this, &ClMainWidget::slotMenuWidget);
    // The choice must be stored before sigUsbCommunication is emitted. With a camera attached,
    // that signal runs through the menu into slotMenuSetting before it returns, and the
    // PageSetting chosen there has to be the last value written.
    m_lChosenIndex = PageMenu;
    connect(this, &ClMainBaseWidget::sigRecvCommand, m_pMenu, &ClBaseWidget::slotTakeCommand);
    QTimer::singleShot(m_timings.menuSwitchMs, this, &ClMainWidget::slotChengeWidget);
    // With the camera attached the menu opens the overview again at once.
    emit sigUsbCommunication(isUsbConnected());
}

void ClMainWidget::slotChengeWidget()
{
    // The index is read when the timer fires, not when it was started, so an older timer shows the
    // latest choice. Returning with a camera attached starts timers of 100 and 500 ms: the first
    // already shows the overview, and the second sets the same index again.
    m_pLayout->setCurrentIndex(m_lChosenIndex);
}

void ClMainWidget::closeEvent(QCloseEvent *event)
{
    // The close event comes before Qt hides the window, so the geometry stored is the one the user
    // left.
    writeWindowState(saveGeometry(), isMaximized());
    QWidget::closeEvent(event);
}
