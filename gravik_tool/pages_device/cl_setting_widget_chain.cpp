// Settings overview: the chain of requests that reads the camera's state.
//
// One request is in flight at a time; each reply sends the next one. The
// steps are a table (method, what its answer gives, the defaults for firmware
// without it, the step after it): the order is fixed and branches only on the
// camera's Wi-Fi enable and mode. Steps that older firmware may lack store
// defaults on an error reply and go on; the others end the chain.
#include "gravik_tool/pages_device/cl_setting_widget.h"

#include "common/common_texts.h"
#include "common/firmware/firmware_rules.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace {

const QString TIMEOUT_MESSAGE = QStringLiteral("TIMEOUT");

// Empty replies a visit may get before the page gives up.
constexpr int kNoReplyBudget = 10;

// A step whose successor is always the same.
template <const char *Method>
const char *goTo(const ClSettingWidget &, bool)
{
    return Method;
}

// The last step.
const char *complete(const ClSettingWidget &, bool)
{
    return nullptr;
}

} // namespace

bool ClSettingWidget::setAppInfo(stAppInfo appInfo)
{
    m_appInfo = appInfo;
    m_lNoReplyCount = kNoReplyBudget;
    slotBtnReload();
    return true;
}

void ClSettingWidget::slotBtnReload()
{
    m_rowsRead.fill(false);
    m_bWifiStateRead = false;
    m_bReadFailed = false;
    setButtonsEnabled(false);
    sendRequest(METHOD_GET_FLIP);
}

QJsonValue ClSettingWidget::requestParams(QString method)
{
    if (method == METHOD_SET_MULTI_FUNCTION)
        return QJsonObject{{QStringLiteral("function"), 0}};
    return QJsonValue();
}

void ClSettingWidget::slotRecvCommand(EL_CMD cmd)
{
    const Reply reply = parseReply(cmd);
    switch (reply.kind) {
    case ReplyKind::Error:
        if (reply.errorMessage == TIMEOUT_MESSAGE) {
            stopChain(trCommon(TEXT_NO_REPLY_ERROR));
            return;
        }
        if (!isChainStep(reply.method) || handleTolerableError(reply.method))
            return;
        // The camera refused a step the page cannot do without: say so and
        // let the user reload rather than leave the page busy for good.
        stopChain(errorText(reply.errorCode));
        return;
    case ReplyKind::NoAnswer:
        handleNoReply();
        return;
    case ReplyKind::Answer:
        handleAnswer(reply.method, reply.result);
        return;
    }
}

struct ClSettingWidget::ChainStep {
    const char *method;
    // Takes the answer in; null for a step whose answer holds nothing the page keeps.
    void (ClSettingWidget::*read)(const QJsonObject &result);
    // Assumes defaults after an error reply from firmware without the method;
    // null for a step the chain cannot do without.
    void (ClSettingWidget::*assume)();
    // The step after it (answered: an answer, not defaults); null when the
    // chain is complete.
    const char *(*next)(const ClSettingWidget &page, bool answered);
};

const ClSettingWidget::ChainStep *ClSettingWidget::chainStep(const QString &method)
{
    using P = ClSettingWidget;
    static const ChainStep steps[] = {
        {METHOD_GET_FLIP, &P::readFlip, &P::assumeNoFlip, goTo<METHOD_GET_PRODUCTION_NUMBER>},
        {METHOD_GET_PRODUCTION_NUMBER, &P::readSerialNumber, nullptr, goTo<METHOD_GET_FW_VERSION>},
        {METHOD_GET_FW_VERSION, &P::readFwVersion, nullptr, goTo<METHOD_GET_MODEL_NAME>},
        {METHOD_GET_MODEL_NAME, nullptr, nullptr, goTo<METHOD_GET_PRODUCT_NAME>},
        {METHOD_GET_PRODUCT_NAME, nullptr, nullptr, goTo<METHOD_GET_SYSTEM_PARAM_LIMIT>},
        {METHOD_GET_SYSTEM_PARAM_LIMIT, &P::readParamLimit, &P::assumeNoParamLimit, goTo<METHOD_GET_NTP_SETTING>},
        {METHOD_GET_NTP_SETTING, &P::readNtpSetting, &P::assumeNoNtp, goTo<METHOD_GET_MULTI_FUNCTION>},
        {METHOD_GET_MULTI_FUNCTION, &P::readMultiFunction, &P::assumeNoMultiFunction, goTo<METHOD_GET_WIFI_ENABLE>},
        // Firmware without the Wi-Fi switch lacks the stream settings too.
        {METHOD_GET_WIFI_ENABLE, &P::readWiFiEnable, &P::assumeNoWiFiSwitch,
         [](const P &, bool answered) { return answered ? METHOD_GET_ENCODE_CONFIG : METHOD_GET_WIFI_MODE; }},
        {METHOD_GET_ENCODE_CONFIG, &P::readEncodeConfig, &P::assumeNoEncodeConfig, goTo<METHOD_GET_RECORD_CONFIG>},
        {METHOD_GET_RECORD_CONFIG, &P::readRecordConfig, &P::assumeNoRecordConfig, goTo<METHOD_GET_WIFI_STREAM_TYPE>},
        {METHOD_GET_WIFI_STREAM_TYPE, &P::readStreamType, &P::assumeNoStreamType, goTo<METHOD_GET_WIFI_MODE>},
        // A button value the Wi-Fi state does not allow is cleared first.
        // The page writes on its own only after a read that answered every step.
        {METHOD_GET_WIFI_MODE, &P::readWiFiMode, nullptr,
         [](const P &page, bool) {
             const stAppInfo &info = page.m_appInfo;
             return !page.m_bReadFailed
                            && multiFunctionNeedsReset(info.wifiEnabled, page.m_lWifiMode, info.multiFunctionKnown,
                                                       info.multiFunction)
                        ? METHOD_SET_MULTI_FUNCTION
                        : page.networkStep();
         }},
        {METHOD_SET_MULTI_FUNCTION, &P::readMultiFunctionReset, nullptr,
         [](const P &page, bool) { return page.networkStep(); }},
        {METHOD_GET_AP_MODE_AP_CONFIG, &P::readApConfig, nullptr, goTo<METHOD_GET_AP_MODE_IP_CONFIG>},
        {METHOD_GET_AP_MODE_IP_CONFIG, &P::readApIpConfig, nullptr, goTo<METHOD_GET_STREAM_FORMAT>},
        // The service modes neither stream nor record.
        {METHOD_GET_NETWORK_SETTINGS, &P::readNetworkSettings, nullptr,
         [](const P &page, bool) {
             return isServiceMode(page.m_lWifiMode) ? METHOD_GET_MAC_ADDRESS : METHOD_GET_STREAM_FORMAT;
         }},
        {METHOD_GET_STREAM_FORMAT, &P::readStreamFormat, nullptr, goTo<METHOD_GET_MAC_ADDRESS>},
        // An access point has no signal level of its own.
        {METHOD_GET_MAC_ADDRESS, &P::readMacAddress, nullptr,
         [](const P &page, bool) {
             return page.m_lWifiMode == WIFI_MODE_ACCESS_POINT ? nullptr : METHOD_GET_WIFI_QUALITY;
         }},
        {METHOD_GET_WIFI_QUALITY, &P::readWifiQuality, &P::assumeNoWifiQuality,
         [](const P &page, bool) {
             return page.m_lWifiMode == WIFI_MODE_WEBRTC ? METHOD_GET_WEBRTC_AUTO_RESPONSE : nullptr;
         }},
        {METHOD_GET_WEBRTC_AUTO_RESPONSE, &P::readAutoResponse, nullptr, complete},
    };
    for (const ChainStep &step : steps)
        if (method == QLatin1String(step.method))
            return &step;
    return nullptr;
}

bool ClSettingWidget::isChainStep(const QString &method) const
{
    return chainStep(method) != nullptr;
}

void ClSettingWidget::handleAnswer(const QString &method, const QJsonObject &result)
{
    const ChainStep *step = chainStep(method);
    if (!step) {
        // An answer to nothing this page asked: the page is idle.
        setButtonsEnabled(true);
        return;
    }
    if (step->read)
        (this->*step->read)(result);
    sendStep(step->next(*this, true));
}

bool ClSettingWidget::handleTolerableError(const QString &method)
{
    const ChainStep *step = chainStep(method);
    if (!step || !step->assume)
        return false;
    m_bReadFailed = true;
    (this->*step->assume)();
    sendStep(step->next(*this, false));
    return true;
}

void ClSettingWidget::sendStep(const char *method)
{
    if (method)
        sendRequest(QString::fromLatin1(method));
    else
        finishChain();
}

const char *ClSettingWidget::networkStep() const
{
    return m_lWifiMode == WIFI_MODE_ACCESS_POINT ? METHOD_GET_AP_MODE_AP_CONFIG : METHOD_GET_NETWORK_SETTINGS;
}

void ClSettingWidget::finishChain()
{
    setButtonsEnabled(true);
    updateRows();
}

void ClSettingWidget::stopChain(const QString &message)
{
    showMessage(message, QMessageBox::NoIcon);
    if (visitEnded())
        return;
    setButtonsEnabled(true);
    // Rows follow the display rules as far as this read learnt the Wi-Fi
    // state, else the rows every camera has; either way a row this read gave
    // no value stays hidden, so nothing of an earlier read or camera is shown.
    if (m_bWifiStateRead) {
        updateRows();
    } else {
        for (int row = 0; row < RowCount; ++row)
            setRowShown(row, row < HeadingWiFi || row >= HeadingSDCard);
    }
    for (int row = 0; row < RowCount; ++row) {
        if (!m_values.value(row) || m_rowsRead.testBit(row))
            continue;
        setValue(row, QString());
        m_rowsRead.clearBit(row);
        setRowShown(row, false);
    }
    const auto sectionShown = [this](int heading, int first, int last) {
        bool any = false;
        for (int row = first; row <= last; ++row)
            any = any || !m_captions[row]->isHidden();
        setRowShown(heading, any && !m_captions[heading]->isHidden());
    };
    sectionShown(HeadingWiFi, RowWiFiMode, RowWiFiFramerate);
    sectionShown(HeadingSDCard, RowRecResolution, RowRecFramerate);
    // The other pages need the whole read: only Reload is offered.
    for (int which = 0; which < ButtonCount; ++which) {
        m_buttons[which]->setVisible(which == ButtonReload);
        m_buttons[which]->setEnabled(which == ButtonReload);
    }
    fitContent();
}

void ClSettingWidget::handleNoReply()
{
    --m_lNoReplyCount;
    if (m_lNoReplyCount > 0) {
        // Start again from the first step; leaving the page stops this timer.
        scheduleRequest(m_retryDelayMs, [this] { slotBtnReload(); });
        return;
    }
    stopChain(trCommon(TEXT_NO_REPLY_ERROR));
}
