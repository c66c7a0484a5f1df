/*
 * Runs the network wizard as a stack of sub-pages and relays between them and the outside.
 * showSubPage hands m_appInfo to a page; the page returns its own copy with the next or back
 * signal, and the slot stores it before choosing the following page. Requests leave through
 * sigSendReqCmd, while replies arrive in slotRecvCommand and go only to the page in
 * m_pRelayTarget. At most one page is connected for replies, which is why dropRelay comes before
 * each new connection.
 */
#include "gravik_tool/pages_network/cl_network_widget.h"

#include "common/cl_progress_indicator.h"
#include "common/firmware/camera_api.h"
#include "gravik_tool/pages_device/cl_wifi_stream_widget.h"
#include "gravik_tool/pages_network/cl_network_setting_widget.h"
#include "gravik_tool/pages_network/cl_wifi_ap_setting_widget.h"
#include "gravik_tool/pages_network/cl_wifi_select_widget.h"
#include "gravik_tool/pages_network/cl_wifi_setting_widget.h"

#include <QStackedLayout>

ClNetworkWidget::ClNetworkWidget(QWidget *parent)
    : ClBaseWidget(parent)
    , m_pStack(new QStackedLayout())
{
    // Built in the order 0, 1, 2, 4, 3.
    auto *pSelect = new ClWifiSelectWidget(this);
    auto *pCredentials = new ClWifiSettingWidget(this);
    auto *pAddressing = new ClNetworkSettingWidget(this);
    auto *pAccessPoint = new ClWiFiApSettingWidget(this);
    auto *pStream = new ClWiFiStreamWidget(this, true);
    // The list order is the sub-page index used by the stack and by showSubPage, so the stream
    // page stands before the access point page although it is built after it.
    m_subPages = {pSelect, pCredentials, pAddressing, pStream, pAccessPoint};
    wireSubPages();
}

ClNetworkWidget::ClNetworkWidget(QWidget *parent, const QList<ClBaseWidget *> &subPages)
    : ClBaseWidget(parent)
    , m_pStack(new QStackedLayout())
    , m_subPages(subPages)
{
    // The pages must come in index order. Q_ASSERT checks their number in debug builds only.
    Q_ASSERT(subPages.size() == 5);
    for (ClBaseWidget *pPage : m_subPages)
        pPage->setParent(this);
    wireSubPages();
}

void ClNetworkWidget::wireSubPages()
{
    for (ClBaseWidget *pPage : m_subPages)
        m_pStack->addWidget(pPage);
    setLayout(m_pStack);

    for (int index = 0; index < m_subPages.size(); ++index) {
        ClBaseWidget *pPage = m_subPages.at(index);
        // The first pages of each road leave the wizard backwards.
        if (index == SubPageSelect || index == SubPageAccessPoint)
            connect(pPage, &ClBaseWidget::sigBackWidget, this, &ClBaseWidget::sigBackWidget);
        else
            connect(pPage, &ClBaseWidget::sigBackWidget, this, &ClNetworkWidget::slotBackBtnClicked);
        connect(pPage, &ClBaseWidget::sigNextWidget, this, &ClNetworkWidget::slotBtnClicked);
        // The credentials page sends nothing.
        if (index != SubPageCredentials)
            connect(pPage, &ClBaseWidget::sigSendReqCmd, this, &ClBaseWidget::sigSendReqCmd);
    }
    // Leaving backwards also ends the relay.
    connect(this, &ClBaseWidget::sigBackWidget, this, &ClNetworkWidget::dropRelay);
    m_indicator->raise();
}

int ClNetworkWidget::currentIndex() const
{
    return m_pStack->currentIndex();
}

ClBaseWidget *ClNetworkWidget::subPage(int index) const
{
    // value() returns a null pointer for an index outside the list.
    return m_subPages.value(index);
}

bool ClNetworkWidget::setAppInfo(stAppInfo appInfo)
{
    m_appInfo = appInfo;
    // In access point mode the wizard starts at that mode's own page and skips selection,
    // credentials and addressing.
    showSubPage(m_appInfo.wifiMode == WIFI_MODE_ACCESS_POINT ? SubPageAccessPoint : SubPageSelect);
    return true;
}

bool ClNetworkWidget::acceptsReply(const EL_CMD &cmd)
{
    // The sub-pages send; the one shown decides what is its own.
    Q_UNUSED(cmd);
    return true;
}

void ClNetworkWidget::slotRecvCommand(EL_CMD cmd)
{
    emit sigRecvCommand(cmd);
}

void ClNetworkWidget::slotBtnClicked(stAppInfo stAppInfom)
{
    m_appInfo = stAppInfom;
    const int shown = currentIndex();
    // Done here as well as in showSubPage, because the branches that leave the wizard never get
    // there. A second call finds no target and does nothing.
    dropRelay();
    switch (shown) {
    case SubPageSelect:
        showSubPage(SubPageCredentials);
        break;
    case SubPageCredentials:
        showSubPage(SubPageAddressing);
        break;
    case SubPageAddressing:
        // The service modes neither stream nor record: no stream step.
        if (isServiceMode(m_appInfo.wifiMode))
            ClBaseWidget::slotBtnNext();
        else
            showSubPage(SubPageStream);
        break;
    case SubPageAccessPoint:
        showSubPage(SubPageStream);
        break;
    // The stream page is the last step, so its next signal ends the wizard through the base class.
    default:
        ClBaseWidget::slotBtnNext();
        break;
    }
}

void ClNetworkWidget::slotBackBtnClicked(stAppInfo stAppInf)
{
    m_appInfo = stAppInf;
    switch (currentIndex()) {
    case SubPageCredentials:
        // Going back to the selection drops the network picked before, so the page starts without
        // it.
        m_appInfo.ssid.clear();
        m_appInfo.SecurityCode.clear();
        showSubPage(SubPageSelect);
        break;
    case SubPageAddressing:
        showSubPage(SubPageCredentials);
        break;
    case SubPageStream:
        // The stream page is reached by two roads, and the Wi-Fi mode tells which one to go back
        // on.
        showSubPage(m_appInfo.wifiMode == WIFI_MODE_ACCESS_POINT ? SubPageAccessPoint : SubPageAddressing);
        break;
    // The selection and access point pages do not come here: wireSubPages passes their back signal
    // straight on.
    default:
        break;
    }
}

void ClNetworkWidget::showSubPage(int index)
{
    dropRelay();
    ClBaseWidget *pPage = m_subPages.at(index);
    m_pStack->setCurrentIndex(index);
    m_pRelayTarget = pPage;
    // Connected before setAppInfo, so that a reply to a request started from there can reach the
    // page.
    connect(this, &ClNetworkWidget::sigRecvCommand, pPage, &ClBaseWidget::slotTakeCommand);
    pPage->beginVisit();
    pPage->setAppInfo(m_appInfo);
}

void ClNetworkWidget::dropRelay()
{
    if (!m_pRelayTarget)
        return;
    disconnect(this, &ClNetworkWidget::sigRecvCommand, m_pRelayTarget, &ClBaseWidget::slotTakeCommand);
    // A sub-page left (the scan after Manual Input, for one) sends nothing
    // more from its timers and is idle when it is shown again.
    m_pRelayTarget->stopPendingRequests();
    m_pRelayTarget = nullptr;
}

void ClNetworkWidget::setControlsEnabled(bool on)
{
    // Called when the main window leaves the wizard: nothing more of any
    // sub-page reaches the camera, and each is idle when shown again.
    if (!on)
        return;
    // Goes through all sub-pages, not just the one shown. Disabling does nothing here, as this
    // override has no controls of its own to lock.
    for (ClBaseWidget *pPage : m_subPages)
        pPage->stopPendingRequests();
}
