/*
 * Scans for access points through the camera and hands the chosen network on in m_appInfo. Opening
 * the page starts the work at once: setAppInfo asks for the serial number, its answer starts the
 * scan, and after a wait the results are fetched one per request by m_lApIndex. A row, picked by
 * Next or a double click, or Manual Input ends the page with sigNextWidget. m_bScanning is the
 * gate for replies: it is set when a scan begins, and once the controls are enabled again
 * slotRecvCommand ignores what still arrives.
 */
#include "gravik_tool/pages_network/cl_wifi_select_widget.h"

#include "common/cl_progress_indicator.h"
#include "common/common_texts.h"
#include "common/firmware/camera_api.h"
#include "gravik_tool/pages_network/network_pages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace netpages;

ClWifiSelectWidget::ClWifiSelectWidget(QWidget *parent)
    : ClWifiSelectWidget(parent, Timings())
{
}

ClWifiSelectWidget::ClWifiSelectWidget(QWidget *parent, const Timings &timings)
    : ClBaseWidget(parent)
    , m_timings(timings)
    , m_pTitle(new QLabel(this))
    , m_pSerialCaption(new QLabel(trCommon(NET_TEXT_SERIAL_NUMBER), this))
    , m_pSerialValue(new QLabel(this))
    , m_pSelectCaption(new QLabel(tr("Select SSID"), this))
    , m_pReload(new QPushButton(trCommon(NET_TEXT_RELOAD), this))
    , m_pList(new QListWidget(this))
    , m_pBack(new QPushButton(trCommon(NET_TEXT_BACK_BUTTON), this))
    , m_pManual(new QPushButton(tr("Manual Input"), this))
    , m_pNext(new QPushButton(trCommon(NET_TEXT_NEXT_BUTTON), this))
{
    m_pSerialValue->setTextFormat(Qt::PlainText);  // the camera's text, never markup
    buildLayout();
    // The list starts empty; from here on Next follows the selection through slotWifiListChanged.
    m_pNext->setEnabled(false);

    connect(m_pReload, &QPushButton::clicked, this, &ClWifiSelectWidget::slotBtnReload);
    connect(m_pList, &QListWidget::itemSelectionChanged, this, &ClWifiSelectWidget::slotWifiListChanged);
    connect(m_pList, &QListWidget::itemDoubleClicked, this, &ClWifiSelectWidget::slotDoubleClicked);
    connect(m_pBack, &QPushButton::clicked, this, &ClWifiSelectWidget::slotBtnBack);
    connect(m_pManual, &QPushButton::clicked, this, &ClWifiSelectWidget::slotBtnManual);
    connect(m_pNext, &QPushButton::clicked, this, &ClWifiSelectWidget::slotBtnNext);
    m_indicator->raise();
}

void ClWifiSelectWidget::buildLayout()
{
    m_pTitle->setStyleSheet(QStringLiteral("QLabel{font-size: %1px; font:bold;}").arg(int(24 * m_scale)));
    m_pTitle->setFixedHeight(40);
    m_pSelectCaption->setFixedWidth(260);
    m_pReload->setFixedWidth(int(80 * m_scale));
    m_pList->setFixedWidth(360);

    auto *pGrid = new QGridLayout();
    pGrid->setHorizontalSpacing(10);
    pGrid->setVerticalSpacing(10);
    pGrid->addWidget(m_pSerialCaption, 0, 0);
    pGrid->addWidget(m_pSerialValue, 0, 1);
    pGrid->addWidget(m_pSelectCaption, 1, 0, 1, 2);
    pGrid->addWidget(m_pReload, 1, 2, Qt::AlignRight);
    pGrid->addWidget(m_pList, 2, 0, 1, 3, Qt::AlignHCenter);
    pGrid->setRowStretch(2, 1);

    m_pManual->setFixedHeight(int(40 * m_scale));
    QHBoxLayout *pButtons = backNextRow(m_pBack, m_pNext, m_pManual);

    auto *pPage = new QVBoxLayout(this);
    pPage->addWidget(m_pTitle);
    pPage->addLayout(pGrid, 1);
    pPage->addSpacing(10);
    pPage->addLayout(pButtons);
}

// Serves both opening and Reload. The SSID in the record is left in place, so onAccessPoint can
// select that network again after the scan.
bool ClWifiSelectWidget::setAppInfo(stAppInfo appInfo)
{
    m_appInfo = appInfo;
    m_lApIndex = 0;
    m_pList->clear();
    // chooseRow does not touch this flag, so one left from an earlier Manual Input would otherwise
    // go out with a row picked from the list.
    m_appInfo.manualSsid = false;
    m_pTitle->setText(stationPageTitle(m_appInfo));

    // Has to be set before the first request, or slotRecvCommand would drop its reply. Disabling
    // the controls below does not clear it.
    m_bScanning = true;
    m_lNoAnswer = kNoAnswerStart;
    setControlsEnabled(false);
    setIndicatorHidden(false);
    slotGetSerial();
    return true;
}

void ClWifiSelectWidget::setControlsEnabled(bool on)
{
    // Enabled controls mean an idle page (also when a scan was cut off by
    // leaving the page): a late reply starts nothing.
    if (on)
        m_bScanning = false;
    // Back and Reload wait for the scan; Manual Input is always offered.
    m_pBack->setEnabled(on);
    m_pReload->setEnabled(on);
    m_pManual->setEnabled(true);
    // Next depends on the selection and not on the argument, so a network already listed can be
    // picked while the scan is still running. This call also covers a list that has just been
    // cleared.
    slotWifiListChanged();
}

void ClWifiSelectWidget::slotGetSerial()
{
    sendRequest(QString::fromLatin1(METHOD_GET_PRODUCTION_NUMBER));
}

void ClWifiSelectWidget::slotExecApList()
{
    sendRequest(QString::fromLatin1(METHOD_EXEC_AP_LIST));
}

void ClWifiSelectWidget::slotGetApList()
{
    sendRequest(QString::fromLatin1(METHOD_GET_AP_INFO));
}

QJsonValue ClWifiSelectWidget::requestParams(QString method)
{
    // The index counts from 0; a retry asks for the same entry, since m_lApIndex moves on with an
    // answer.
    if (method == QLatin1String(METHOD_GET_AP_INFO))
        return QJsonObject{{QStringLiteral("param1"), m_lApIndex}};
    return QJsonValue();
}

void ClWifiSelectWidget::slotWifiListChanged()
{
    m_pNext->setEnabled(!m_pList->selectedItems().isEmpty());
}

void ClWifiSelectWidget::chooseRow(const QListWidgetItem *pItem)
{
    // A null item means nothing is selected, and the page stays open.
    if (!pItem)
        return;
    m_appInfo.ssid = pItem->text();
    // The stored code belongs to the network chosen before; it is dropped even when the same
    // network is picked again.
    m_appInfo.SecurityCode.clear();
    emit sigNextWidget(m_appInfo);
}

void ClWifiSelectWidget::slotDoubleClicked(QListWidgetItem *pItem)
{
    chooseRow(pItem);
}

void ClWifiSelectWidget::slotBtnNext()
{
    const QList<QListWidgetItem *> selected = m_pList->selectedItems();
    // The current item and the selected one can differ in a list widget, so the current item
    // counts if it is selected. Otherwise the first selected item is used, and value(0) gives null
    // for an empty selection.
    chooseRow(m_pList->currentItem() && m_pList->currentItem()->isSelected() ? m_pList->currentItem()
                                                                              : selected.value(0));
}

void ClWifiSelectWidget::slotBtnManual()
{
    // Passes on the flag alone; SSID and security code stay as they were in the record.
    m_appInfo.manualSsid = true;
    emit sigNextWidget(m_appInfo);
}

void ClWifiSelectWidget::slotBtnReload()
{
    setAppInfo(m_appInfo);
}

void ClWifiSelectWidget::slotRecvCommand(EL_CMD cmd)
{
    const Reply reply = parseReply(cmd);
    void (ClWifiSelectWidget::*step)() = nullptr;
    if (reply.method == QLatin1String(METHOD_GET_PRODUCTION_NUMBER))
        step = &ClWifiSelectWidget::slotGetSerial;
    else if (reply.method == QLatin1String(METHOD_EXEC_AP_LIST))
        step = &ClWifiSelectWidget::slotExecApList;
    else if (reply.method == QLatin1String(METHOD_GET_AP_INFO))
        step = &ClWifiSelectWidget::slotGetApList;
    // Without the scanning check, a reply arriving after the page went idle would add rows or send
    // further requests.
    if (!step || !m_bScanning)
        return;

    switch (reply.kind) {
    case ReplyKind::Error:
        showMessage(errorText(reply.errorCode), QMessageBox::NoIcon);
        finishScan();
        return;
    // One count covers the whole scan: setAppInfo fills it, and answers do not refill it.
    case ReplyKind::NoAnswer:
        // The same step again after a while, up to the page's budget.
        if (--m_lNoAnswer < 1) {
            showMessage(trCommon(TEXT_NO_REPLY_ERROR), QMessageBox::NoIcon);
            finishScan();
        } else {
            scheduleRequest(m_timings.retryMs, [this, step] { (this->*step)(); });
        }
        return;
    case ReplyKind::Answer:
        break;
    }

    if (step == &ClWifiSelectWidget::slotGetSerial) {
        m_appInfo.serialNumber = reply.result.value(QStringLiteral("serial")).toString();
        m_pSerialValue->setText(m_appInfo.serialNumber);
        // The scan starts at once, whereas its results are asked for after scanWaitMs, which gives
        // the camera time to collect them.
        slotExecApList();
    } else if (step == &ClWifiSelectWidget::slotExecApList) {
        scheduleRequest(m_timings.scanWaitMs, [this] { slotGetApList(); });
    } else {
        onAccessPoint(reply.result);
    }
}

void ClWifiSelectWidget::onAccessPoint(const QJsonObject &result)
{
    // A reply without this field reads as 0 and is taken as a valid entry.
    if (result.value(QStringLiteral("res")).toInt() < 0) {
        // The scan is not ready: start it again, keeping the index.
        slotExecApList();
        return;
    }
    m_pList->addItem(result.value(QStringLiteral("ssid")).toString());
    // The next index comes from the camera's own ap_index. With total_ap 3, the replies for 0 and
    // 1 lead to requests for 1 and 2; the reply for 2 gives 3, which is not below 3, and the scan
    // ends.
    const int next = result.value(QStringLiteral("ap_index")).toInt() + 1;
    if (next < result.value(QStringLiteral("total_ap")).toInt()) {
        m_lApIndex = next;
        slotGetApList();
        return;
    }
    finishScan();
    // A row the user picked during the scan is kept; the earlier network is looked up when nothing
    // is selected.
    if (m_pList->selectedItems().isEmpty() && !m_appInfo.ssid.isEmpty()) {
        // SSIDs that differ in case are different networks. If several rows have the same name,
        // the first is selected.
        const QList<QListWidgetItem *> matches = m_pList->findItems(m_appInfo.ssid, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!matches.isEmpty()) {
            m_pList->setCurrentItem(matches.first());
            matches.first()->setSelected(true);
        }
    }
}

// Shared end for success, a camera error and too many empty replies. Rows collected before an
// error stay in the list and can be chosen.
void ClWifiSelectWidget::finishScan()
{
    setIndicatorHidden(true);
    setControlsEnabled(true);
}
