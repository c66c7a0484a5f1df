/*
 * Offers the Wi-Fi modes that the firmware version and wifiModeMax allow, then writes the chosen
 * one and confirms it. The chain runs from an optional multi-function reset to the mode write, the
 * mode read-back and a closing delay before slotFinish. slotRecvCommand maps a reply to its step
 * and starts the following one; an empty reply repeats just that step. m_lMode ties the parts
 * together: setAppInfo or a click sets it, requestParams sends it and onReadBack compares the
 * camera's answer with it.
 */
#include "gravik_tool/pages_network/cl_wifi_mode_widget.h"

#include "common/cl_progress_indicator.h"
#include "common/common_texts.h"
#include "common/firmware/firmware_rules.h"
#include "gravik_tool/wifi_mode_names.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {


// Captions shared with the other pages, in the common context.
const char TEXT_BACK[] = QT_TRANSLATE_NOOP("QObject", "Back");
const char TEXT_DECISION[] = QT_TRANSLATE_NOOP("QObject", "Decision");
const char TEXT_MULTI_FUNCTION_NONE[] = QT_TRANSLATE_NOOP("QObject", "The multi function was changed to None");

} // namespace

ClWifiModeWidget::ClWifiModeWidget(QWidget *parent)
    : ClWifiModeWidget(parent, Timings())
{
}

ClWifiModeWidget::ClWifiModeWidget(QWidget *parent, const Timings &timings)
    : ClBaseWidget(parent)
    , m_timings(timings)
    , m_pTitle(new QLabel(tr("WiFi Mode Setting"), this))
    , m_pSerialCaption(new QLabel(tr("SerialNumber"), this))
    , m_pSerialValue(new QLabel(this))
    , m_pModeCaption(new QLabel(tr("WiFi Mode"), this))
    , m_pStation(new QRadioButton(trCommon(TEXT_STATION_MODE), this))
    , m_pAccessPoint(new QRadioButton(trCommon(TEXT_ACCESS_POINT_MODE), this))
    , m_pCloud(new QRadioButton(trCommon(TEXT_CONNECTING_CLOUD), this))
    , m_pRemotePresence(new QRadioButton(trCommon(TEXT_REMOTE_PRESENCE), this))
    , m_pWebRtc(new QRadioButton(trCommon(TEXT_WEBRTC_MODE), this))
    , m_pModeGroup(new QButtonGroup(this))
    , m_pBack(new QPushButton(trCommon(TEXT_BACK), this))
    , m_pDecision(new QPushButton(trCommon(TEXT_DECISION), this))
{
    m_pSerialValue->setTextFormat(Qt::PlainText);  // the camera's text, never markup
    buildLayout();

    m_pModeGroup->setExclusive(true);
    for (QRadioButton *pRadio : {m_pStation, m_pAccessPoint, m_pCloud, m_pRemotePresence, m_pWebRtc}) {
        m_pModeGroup->addButton(pRadio);
        // clicked reports user clicks and, unlike toggled, stays silent on setChecked. That lets
        // setAppInfo check a radio without slotClickRadioBtn overwriting m_lMode.
        connect(pRadio, &QRadioButton::clicked, this, &ClWifiModeWidget::slotClickRadioBtn);
    }
    m_pStation->setChecked(true);

    connect(m_pBack, &QPushButton::clicked, this, &ClWifiModeWidget::slotBtnBack);
    connect(m_pDecision, &QPushButton::clicked, this, &ClWifiModeWidget::slotBtnNext);

    // The spinner stays above the controls added after it.
    m_indicator->raise();
}

void ClWifiModeWidget::buildLayout()
{
    m_pTitle->setStyleSheet(QStringLiteral("QLabel{font-size: %1px; font:bold;}").arg(int(24 * m_scale)));
    m_pTitle->setFixedHeight(40);
    m_pSerialValue->setFixedHeight(40);

    auto *pGrid = new QGridLayout();
    pGrid->setHorizontalSpacing(20);
    pGrid->setVerticalSpacing(20);
    // The empty outer columns take 2 parts of 13 each as margins around captions and radios.
    const int stretches[] = {2, 3, 3, 3, 2};
    for (int column = 0; column < 5; ++column)
        pGrid->setColumnStretch(column, stretches[column]);

    pGrid->addWidget(m_pSerialCaption, 0, 1);
    pGrid->addWidget(m_pSerialValue, 0, 2, 1, 2);
    pGrid->addWidget(m_pModeCaption, 1, 1);
    int row = 1;
    for (QRadioButton *pRadio : {m_pStation, m_pAccessPoint, m_pCloud, m_pRemotePresence, m_pWebRtc})
        pGrid->addWidget(pRadio, row++, 2, 1, 2);
    // The five radios fill rows 1 to 5, so row is 6 here; the empty label's row takes the spare
    // height and keeps the radios together at the top.
    pGrid->addWidget(new QLabel(this), row, 0);
    pGrid->setRowStretch(row, 1);

    QHBoxLayout *pButtons = backNextRow(m_pBack, m_pDecision);

    auto *pPage = new QVBoxLayout(this);
    pPage->addWidget(m_pTitle);
    pPage->addLayout(pGrid, 1);
    pPage->addLayout(pButtons);
}

bool ClWifiModeWidget::setAppInfo(stAppInfo appInfo)
{
    m_appInfo = appInfo;
    m_pSerialValue->setText(m_appInfo.serialNumber);

    // These three flags have to be set first: the visibility, the selected radio and
    // setControlsEnabled below depend on them.
    m_bFw4 = isRemotePresenceFirmware(firmwareVersionNumber(m_appInfo.firmwareVersion));
    // Mode numbers are compared as an ascending scale: a maximum of 3 offers cloud (2) and WebRTC
    // (3), a maximum of 2 offers cloud alone.
    m_bCloud = m_appInfo.wifiModeMax >= WIFI_MODE_CLOUD;
    m_bWebRtc = m_appInfo.wifiModeMax >= WIFI_MODE_WEBRTC;

    m_pCloud->setVisible(m_bCloud);
    m_pWebRtc->setVisible(m_bFw4 || m_bWebRtc);
    m_pRemotePresence->setVisible(m_bFw4);

    // A mode without a radio of its own shows station selected but keeps its
    // number as the chosen mode until the user clicks a radio.
    m_lMode = m_appInfo.wifiMode;
    // Mode 3 selects remote presence on firmware 4 and WebRTC otherwise. Mode 3 with a maximum of
    // 2 falls through: station is shown while m_lMode stays 3.
    QRadioButton *pSelected = m_pStation;
    if (m_lMode == WIFI_MODE_ACCESS_POINT)
        pSelected = m_pAccessPoint;
    else if (m_lMode == WIFI_MODE_CLOUD && m_bCloud)
        pSelected = m_pCloud;
    else if (m_lMode == WIFI_MODE_WEBRTC && m_bWebRtc)
        pSelected = m_bFw4 ? m_pRemotePresence : m_pWebRtc;
    pSelected->setChecked(true);

    // Also sets the WebRTC radio for the camera just loaded, as m_bFw4 may differ from the one
    // before.
    setControlsEnabled(true);
    fitContent();
    return true;
}

void ClWifiModeWidget::setControlsEnabled(bool on)
{
    for (QWidget *pControl : std::initializer_list<QWidget *>{m_pDecision, m_pBack, m_pStation, m_pAccessPoint,
                                                               m_pCloud, m_pRemotePresence})
        pControl->setEnabled(on);
    // Firmware that names mode 3 remote presence shows the WebRTC radio but never offers it.
    m_pWebRtc->setEnabled(on && !m_bFw4);
}

// Reads the state of the radios instead of the sender. WebRTC and remote presence both give mode
// 3, so the camera gets the same number for either. A click on a radio that is already checked
// counts too: clicking the station radio shown for an unlisted mode makes station the chosen mode.
void ClWifiModeWidget::slotClickRadioBtn()
{
    if (m_pStation->isChecked())
        m_lMode = WIFI_MODE_STATION;
    else if (m_pAccessPoint->isChecked())
        m_lMode = WIFI_MODE_ACCESS_POINT;
    else if (m_pCloud->isChecked())
        m_lMode = WIFI_MODE_CLOUD;
    else if (m_pWebRtc->isChecked() || m_pRemotePresence->isChecked())
        m_lMode = WIFI_MODE_WEBRTC;
    else
        m_lMode = WIFI_MODE_STATION;
}

void ClWifiModeWidget::slotBtnNext()
{
    m_lNoAnswer = kNoAnswerStart;
    // The Wi-Fi enabled flag does not matter: the mode is about to be written.
    m_bResetMultiFunction =
        multiFunctionNeedsReset(true, m_lMode, m_appInfo.multiFunctionKnown, m_appInfo.multiFunction);
    // The reset goes first, so the mode is not written until the camera has answered it. The flag
    // is kept for slotFinish, which mentions the reset in its message.
    if (m_bResetMultiFunction)
        startRequestCycle(kNoAnswerStart, [this] { slotSetMultifunctionBtn(); });
    else
        startRequestCycle(kNoAnswerStart, [this] { slotSetWiFiMode(); });
}

void ClWifiModeWidget::slotSetMultifunctionBtn()
{
    sendRequest(QString::fromLatin1(METHOD_SET_MULTI_FUNCTION));
}

void ClWifiModeWidget::slotSetWiFiMode()
{
    sendRequest(QString::fromLatin1(METHOD_SET_WIFI_MODE));
}

void ClWifiModeWidget::slotGetWiFiMode()
{
    sendRequest(QString::fromLatin1(METHOD_GET_WIFI_MODE));
}

QJsonValue ClWifiModeWidget::requestParams(QString method)
{
    if (method == QLatin1String(METHOD_SET_WIFI_MODE))
        return QJsonObject{{QStringLiteral("param1"), m_lMode}};
    if (method == QLatin1String(METHOD_SET_MULTI_FUNCTION))
        return QJsonObject{{QStringLiteral("function"), MULTI_FUNCTION_NONE}};
    // The mode read takes no parameters and gets a null value.
    return QJsonValue();
}

void ClWifiModeWidget::slotRecvCommand(EL_CMD cmd)
{
    const Reply reply = parseReply(cmd);
    // The member pointer names the step that was answered and is also the function to call when
    // that step has to be repeated.
    void (ClWifiModeWidget::*step)() = nullptr;
    if (reply.method == QLatin1String(METHOD_SET_MULTI_FUNCTION))
        step = &ClWifiModeWidget::slotSetMultifunctionBtn;
    else if (reply.method == QLatin1String(METHOD_SET_WIFI_MODE))
        step = &ClWifiModeWidget::slotSetWiFiMode;
    else if (reply.method == QLatin1String(METHOD_GET_WIFI_MODE))
        step = &ClWifiModeWidget::slotGetWiFiMode;
    else
        return;

    switch (reply.kind) {
    case ReplyKind::Error:
        failRequestCycle(errorText(reply.errorCode));
        return;
    case ReplyKind::NoAnswer:
        retryOrGiveUp(step);
        return;
    case ReplyKind::Answer:
        break;
    }

    if (step == &ClWifiModeWidget::slotSetMultifunctionBtn) {
        // The mode write starts with a full count, so empty replies to the reset do not use up its
        // tries.
        m_lNoAnswer = kNoAnswerStart;
        scheduleRequest(m_timings.stepMs, [this] { slotSetWiFiMode(); });
    } else if (step == &ClWifiModeWidget::slotSetWiFiMode) {
        // The count is not refilled here: the mode write and its read-backs share it.
        startReadBack(m_timings.stepMs, [this] { slotGetWiFiMode(); });
    } else {
        onReadBack(reply.result);
    }
}

// Counting from 10, nine empty replies lead to a repeat and the tenth gives up. A repeated step
// does not restart the chain.
void ClWifiModeWidget::retryOrGiveUp(void (ClWifiModeWidget::*step)())
{
    --m_lNoAnswer;
    if (m_lNoAnswer < 1) {
        failRequestCycle(trCommon(TEXT_NO_REPLY_ERROR));
        return;
    }
    // The lambda holds its own copy of the pointer, as it runs after this call has returned.
    scheduleRequest(m_timings.stepMs, [this, step] { (this->*step)(); });
}

void ClWifiModeWidget::onReadBack(const QJsonObject &result)
{
    if (result.value(QStringLiteral("wifi_mode")).toInt() == m_lMode) {
        // The indicator stays visible during this last wait; slotFinish hides it.
        scheduleRequest(m_timings.finishMs, [this] { slotFinish(); });
        return;
    }
    // A different mode is not yet a failure: the read is repeated until readBackAgain declines.
    if (readBackAgain(m_timings.stepMs))
        return;
    // The page is left with its controls still disabled; opening it again enables them.
    setIndicatorHidden(true);
    showMessage(tr("It failed to WiFi mode setting."), QMessageBox::NoIcon);
    // A failed check leaves the page as well, with the same signal as success.
    emit sigNextWidget(m_appInfo);
}

void ClWifiModeWidget::slotFinish()
{
    setIndicatorHidden(true);
    setControlsEnabled(true);
    QString message = trCommon(TEXT_IT_GAVE_A).arg(tr("WiFi Mode Setting"));
    // Adds a second line when the multi-function value was cleared on the way, since the user did
    // not ask for that change.
    if (m_bResetMultiFunction)
        message += QLatin1Char('\n') + trCommon(TEXT_MULTI_FUNCTION_NONE);
    showMessage(message, QMessageBox::NoIcon);
    emit sigNextWidget(m_appInfo);
}
