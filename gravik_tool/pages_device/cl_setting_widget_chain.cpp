// Settings overview: the chain of requests that reads the camera's state.
//
// One request is in flight at a time; each reply handler sends the next one.
// The order is fixed and branches only on the camera's Wi-Fi enable and mode.
// Steps that older firmware may lack store defaults on an error reply and go
// on; the others end the chain.
#include "gravik_tool/pages_device/cl_setting_widget.h"

#include "common/common_texts.h"
#include "common/firmware/firmware_rules.h"
#include "gravik_tool/wifi_mode_names.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace {

const QString TIMEOUT_MESSAGE = QStringLiteral("TIMEOUT");

// Empty replies a visit may get before the page gives up.
constexpr int kNoReplyBudget = 10;

QString multiFunctionName(int value)
{
    switch (value) {
    case MULTI_FUNCTION_WIFI_SWITCH:
        return trCommon(QT_TRANSLATE_NOOP("QObject", "WiFi Enable/Disable"));
    case MULTI_FUNCTION_WPS:
        return trCommon(QT_TRANSLATE_NOOP("QObject", "WPS Enable"));
    case MULTI_FUNCTION_RECORD_LOCK:
        return trCommon(QT_TRANSLATE_NOOP("QObject", "Record Button Lock"));
    case MULTI_FUNCTION_EVENT_NOTIFICATION:
        return trCommon(QT_TRANSLATE_NOOP("QObject", "Event Notification"));
    default:
        return trCommon(QT_TRANSLATE_NOOP("QObject", "None"));
    }
}

QString streamTypeName(int type)
{
    return type == 0 ? trCommon(QT_TRANSLATE_NOOP("QObject", "RTSP")) : trCommon(QT_TRANSLATE_NOOP("QObject", "MJPEG"));
}

QString sizeText(int width, int height)
{
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

QString fpsText(int fps)
{
    return QString::number(fps) + QStringLiteral("fps");
}

// The access-point key modes; this page translates the first name, "Open".
QString keyModeName(int keyMode)
{
    if (keyMode == 0)
        return trCommon(QT_TRANSLATE_NOOP("QObject", "Open"));
    // A mode this page does not know is shown as its number.
    return keyMode > 0 && keyMode < SECURITY_NAMES.size() ? SECURITY_NAMES.at(keyMode) : QString::number(keyMode);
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

bool ClSettingWidget::isChainStep(const QString &method) const
{
    static const QStringList steps{
        METHOD_GET_FLIP, METHOD_GET_PRODUCTION_NUMBER, METHOD_GET_FW_VERSION, METHOD_GET_MODEL_NAME, METHOD_GET_PRODUCT_NAME,
        METHOD_GET_SYSTEM_PARAM_LIMIT, METHOD_GET_NTP_SETTING, METHOD_GET_MULTI_FUNCTION, METHOD_GET_WIFI_ENABLE, METHOD_GET_ENCODE_CONFIG,
        METHOD_GET_RECORD_CONFIG, METHOD_GET_WIFI_STREAM_TYPE, METHOD_GET_WIFI_MODE, METHOD_SET_MULTI_FUNCTION, METHOD_GET_AP_MODE_AP_CONFIG,
        METHOD_GET_AP_MODE_IP_CONFIG, METHOD_GET_NETWORK_SETTINGS, METHOD_GET_STREAM_FORMAT, METHOD_GET_MAC_ADDRESS, METHOD_GET_WIFI_QUALITY,
        METHOD_GET_WEBRTC_AUTO_RESPONSE};
    return steps.contains(method);
}

void ClSettingWidget::handleAnswer(const QString &method, const QJsonObject &result)
{
    stAppInfo &info = m_appInfo;
    if (method == METHOD_GET_FLIP) {
        readFlip(result);
        sendRequest(METHOD_GET_PRODUCTION_NUMBER);
    } else if (method == METHOD_GET_PRODUCTION_NUMBER) {
        info.serialNumber = result.value(QStringLiteral("serial")).toString();
        setValue(RowSerialNumber, info.serialNumber);
        sendRequest(METHOD_GET_FW_VERSION);
    } else if (method == METHOD_GET_FW_VERSION) {
        info.firmwareVersion = result.value(QStringLiteral("fw_version")).toString();
        setValue(RowFwVersion, info.firmwareVersion);
        m_bRemotePresence = isRemotePresenceFirmware(firmwareVersionNumber(info.firmwareVersion));
        sendRequest(METHOD_GET_MODEL_NAME);
    } else if (method == METHOD_GET_MODEL_NAME) {
        sendRequest(METHOD_GET_PRODUCT_NAME);
    } else if (method == METHOD_GET_PRODUCT_NAME) {
        sendRequest(METHOD_GET_SYSTEM_PARAM_LIMIT);
    } else if (method == METHOD_GET_SYSTEM_PARAM_LIMIT) {
        const QJsonObject function = result.value(QStringLiteral("function")).toObject();
        const QJsonObject wifiMode = result.value(QStringLiteral("wifi_mode")).toObject();
        info.multiFunctionMin = function.value(QStringLiteral("min")).toInt();
        info.multiFunctionMax = function.value(QStringLiteral("max")).toInt();
        info.wifiModeMin = wifiMode.value(QStringLiteral("min")).toInt();
        info.wifiModeMax = wifiMode.value(QStringLiteral("max")).toInt();
        sendRequest(METHOD_GET_NTP_SETTING);
    } else if (method == METHOD_GET_NTP_SETTING) {
        info.ntpSupported = true;
        info.ntpEnable = result.value(QStringLiteral("enable")).toBool();
        info.ntpServer = result.value(QStringLiteral("server")).toString();
        info.ntpInterval = result.value(QStringLiteral("interval")).toInt();
        sendRequest(METHOD_GET_MULTI_FUNCTION);
    } else if (method == METHOD_GET_MULTI_FUNCTION) {
        info.multiFunctionKnown = true;
        info.multiFunction = result.value(QStringLiteral("function")).toInt();
        setValue(RowMultiFunction, multiFunctionName(info.multiFunction));
        sendRequest(METHOD_GET_WIFI_ENABLE);
    } else if (method == METHOD_GET_WIFI_ENABLE) {
        m_bWifiEnable = result.value(QStringLiteral("wifi_enable")).toBool();
        info.wifiEnabled = m_bWifiEnable;
        info.streamTypeSupported = true;
        sendRequest(METHOD_GET_ENCODE_CONFIG);
    } else if (method == METHOD_GET_ENCODE_CONFIG) {
        info.recBitRate = result.value(QStringLiteral("rec_bps")).toInt();
        info.wifiBitRate = result.value(QStringLiteral("wifi_bps")).toInt();
        info.uvcQuality = result.value(QStringLiteral("uvc_quality")).toInt();
        info.wifiQuality = result.value(QStringLiteral("wifi_quality")).toInt();
        // Firmware that keeps its key-frame interval to itself reports no GOPs.
        info.recGop = result.contains(QStringLiteral("rec_gop")) ? result.value(QStringLiteral("rec_gop")).toInt() : -1;
        info.wifiGop =
            result.contains(QStringLiteral("wifi_gop")) ? result.value(QStringLiteral("wifi_gop")).toInt() : -1;
        sendRequest(METHOD_GET_RECORD_CONFIG);
    } else if (method == METHOD_GET_RECORD_CONFIG) {
        info.recordEnable = result.value(QStringLiteral("enable")).toBool();
        info.sdAutoDelete = result.value(QStringLiteral("auto_delete")).toBool();
        info.recordType = result.value(QStringLiteral("type")).toInt();
        sendRequest(METHOD_GET_WIFI_STREAM_TYPE);
    } else if (method == METHOD_GET_WIFI_STREAM_TYPE) {
        info.streamType = result.value(QStringLiteral("type")).toInt();
        setValue(RowStreamType, streamTypeName(info.streamType));
        sendRequest(METHOD_GET_WIFI_MODE);
    } else if (method == METHOD_GET_WIFI_MODE) {
        readWiFiMode(result.value(QStringLiteral("wifi_mode")).toInt());
    } else if (method == METHOD_SET_MULTI_FUNCTION) {
        info.multiFunction = MULTI_FUNCTION_NONE;
        setValue(RowMultiFunction, multiFunctionName(MULTI_FUNCTION_NONE));
        afterMultiFunctionCheck();
    } else if (method == METHOD_GET_AP_MODE_AP_CONFIG) {
        readApConfig(result);
        sendRequest(METHOD_GET_AP_MODE_IP_CONFIG);
    } else if (method == METHOD_GET_AP_MODE_IP_CONFIG) {
        readApIpConfig(result);
        updateRows();
        sendRequest(METHOD_GET_STREAM_FORMAT);
    } else if (method == METHOD_GET_NETWORK_SETTINGS) {
        readNetworkSettings(result);
        sendRequest(isServiceMode(m_lWifiMode) ? METHOD_GET_MAC_ADDRESS : METHOD_GET_STREAM_FORMAT);
    } else if (method == METHOD_GET_STREAM_FORMAT) {
        readStreamFormat(result);
        sendRequest(METHOD_GET_MAC_ADDRESS);
    } else if (method == METHOD_GET_MAC_ADDRESS) {
        setValue(RowMacAddress, result.value(QStringLiteral("wlan0")).toString());
        afterMacAddress();
    } else if (method == METHOD_GET_WIFI_QUALITY) {
        setValue(RowRssi, QString::number(result.value(QStringLiteral("signal_level")).toInt()) + QStringLiteral("dBm"));
        afterWifiQuality();
    } else if (method == METHOD_GET_WEBRTC_AUTO_RESPONSE) {
        info.autoResponse = result.value(QStringLiteral("auto_response")).toBool();
        finishChain();
    } else {
        // An answer to nothing this page asked: the page is idle.
        setButtonsEnabled(true);
    }
}

bool ClSettingWidget::handleTolerableError(const QString &method)
{
    // What the page assumes for a step the firmware lacks: the reset values,
    // except where noted.
    static const stAppInfo defaults;
    stAppInfo &info = m_appInfo;
    if (method == METHOD_GET_FLIP) {
        info.flipKind = defaults.flipKind;
        info.flip = defaults.flip;
        info.flipVertical = defaults.flipVertical;
        info.flipHorizontal = defaults.flipHorizontal;
        sendRequest(METHOD_GET_PRODUCTION_NUMBER);
    } else if (method == METHOD_GET_SYSTEM_PARAM_LIMIT) {
        info.multiFunctionMin = defaults.multiFunctionMin;
        info.multiFunctionMax = defaults.multiFunctionMax;
        info.wifiModeMin = defaults.wifiModeMin;
        info.wifiModeMax = defaults.wifiModeMax;
        sendRequest(METHOD_GET_NTP_SETTING);
    } else if (method == METHOD_GET_NTP_SETTING) {
        info.ntpSupported = defaults.ntpSupported;
        info.ntpEnable = defaults.ntpEnable;
        info.ntpServer = defaults.ntpServer;
        info.ntpInterval = defaults.ntpInterval;
        sendRequest(METHOD_GET_MULTI_FUNCTION);
    } else if (method == METHOD_GET_MULTI_FUNCTION) {
        info.multiFunctionKnown = false;
        info.multiFunction = MULTI_FUNCTION_NONE;
        setValue(RowMultiFunction, multiFunctionName(MULTI_FUNCTION_NONE));
        sendRequest(METHOD_GET_WIFI_ENABLE);
    } else if (method == METHOD_GET_WIFI_ENABLE) {
        // Firmware without the switch has Wi-Fi on, and no stream type choice.
        m_bWifiEnable = true;
        info.wifiEnabled = true;
        info.streamTypeSupported = false;
        sendRequest(METHOD_GET_WIFI_MODE);
    } else if (method == METHOD_GET_ENCODE_CONFIG) {
        info.recBitRate = defaults.recBitRate;
        info.wifiBitRate = defaults.wifiBitRate;
        info.uvcQuality = defaults.uvcQuality;
        info.wifiQuality = defaults.wifiQuality;
        info.recGop = defaults.recGop;
        info.wifiGop = defaults.wifiGop;
        sendRequest(METHOD_GET_RECORD_CONFIG);
    } else if (method == METHOD_GET_RECORD_CONFIG) {
        // Without the query the record button counts as disabled.
        info.recordEnable = false;
        info.sdAutoDelete = defaults.sdAutoDelete;
        info.recordType = defaults.recordType;
        sendRequest(METHOD_GET_WIFI_STREAM_TYPE);
    } else if (method == METHOD_GET_WIFI_STREAM_TYPE) {
        info.streamType = defaults.streamType;
        info.streamTypeSupported = defaults.streamTypeSupported;
        setValue(RowStreamType, streamTypeName(info.streamType));
        sendRequest(METHOD_GET_WIFI_MODE);
    } else if (method == METHOD_GET_WIFI_QUALITY) {
        setValue(RowRssi, QStringLiteral("---"));
        afterWifiQuality();
    } else {
        return false;
    }
    return true;
}

void ClSettingWidget::readFlip(const QJsonObject &result)
{
    stAppInfo &info = m_appInfo;
    if (!result.contains(QStringLiteral("flip"))) {
        info.flip = false;
        info.flipKind = 0;
        return;
    }
    info.flip = result.value(QStringLiteral("flip")).toBool();
    info.flipKind = 1;
    info.flipVertical = result.value(QStringLiteral("vertical")).toBool();
    info.flipHorizontal = result.value(QStringLiteral("horizontal")).toBool();
    if (result.contains(QStringLiteral("horizontal")))
        info.flipKind = 2;
}

void ClSettingWidget::readWiFiMode(int wifiMode)
{
    int mode = WIFI_MODE_STATION;
    QString name = trCommon(TEXT_STATION_MODE);
    switch (wifiMode) {
    case WIFI_MODE_ACCESS_POINT:
        mode = WIFI_MODE_ACCESS_POINT;
        name = trCommon(TEXT_ACCESS_POINT_MODE);
        break;
    case WIFI_MODE_CLOUD:
        mode = WIFI_MODE_CLOUD;
        name = trCommon(TEXT_CONNECTING_CLOUD);
        break;
    case WIFI_MODE_WEBRTC:
        mode = WIFI_MODE_WEBRTC;
        name = trCommon(m_bRemotePresence ? TEXT_REMOTE_PRESENCE : TEXT_WEBRTC_MODE);
        break;
    default:
        break;
    }
    setValue(RowWiFiMode, name);
    m_bWifiStateRead = true;
    m_lWifiMode = mode;
    m_appInfo.wifiMode = mode;
    updateRows();

    if (!m_appInfo.wifiEnabled) {
        // With Wi-Fi off the camera behaves as a station.
        m_lWifiMode = WIFI_MODE_STATION;
        m_appInfo.wifiMode = WIFI_MODE_STATION;
    }
    // A button value the Wi-Fi state does not allow is cleared first.
    if (multiFunctionNeedsReset(m_appInfo.wifiEnabled, m_lWifiMode, m_appInfo.multiFunctionKnown,
                                m_appInfo.multiFunction)) {
        sendRequest(METHOD_SET_MULTI_FUNCTION);
        return;
    }
    afterMultiFunctionCheck();
}

void ClSettingWidget::afterMultiFunctionCheck()
{
    sendRequest(m_lWifiMode == WIFI_MODE_ACCESS_POINT ? METHOD_GET_AP_MODE_AP_CONFIG : METHOD_GET_NETWORK_SETTINGS);
}

void ClSettingWidget::readApConfig(const QJsonObject &result)
{
    stAppInfo &info = m_appInfo;
    info.apSsid = result.value(QStringLiteral("ssid")).toString();
    info.apKey = result.value(QStringLiteral("pw")).toString();
    info.apKeyMode = result.value(QStringLiteral("sc")).toInt();
    info.apChannel = result.value(QStringLiteral("ch")).toInt();
    info.apWps = result.value(QStringLiteral("wps")).toBool();
    setValue(RowApSsid, info.apSsid);
    setValue(RowApKey, QString(info.apKey.size(), QLatin1Char('*')));
    setValue(RowApKeyMode, keyModeName(info.apKeyMode));
    setValue(RowApChannel, QString::number(info.apChannel));
    setValue(RowApWps, info.apWps ? trCommon(QT_TRANSLATE_NOOP("QObject", "WPS Enabled"))
                                  : trCommon(QT_TRANSLATE_NOOP("QObject", "WPS Disabled")));
}

void ClSettingWidget::readApIpConfig(const QJsonObject &result)
{
    stAppInfo &info = m_appInfo;
    info.apAddress = result.value(QStringLiteral("address")).toString();
    info.apNetmask = result.value(QStringLiteral("netmask")).toString();
    info.apDhcp = result.value(QStringLiteral("dhcp")).toBool();
    info.apDhcpStart = result.value(QStringLiteral("start")).toString();
    info.apDhcpEnd = result.value(QStringLiteral("end")).toString();
    setValue(RowApAddress, info.apAddress);
    setValue(RowApNetmask, info.apNetmask);
    setValue(RowApDhcp, info.apDhcp ? trCommon(QT_TRANSLATE_NOOP("QObject", "Enabled"))
                                    : trCommon(QT_TRANSLATE_NOOP("QObject", "Disabled")));
    setValue(RowApDhcpStart, info.apDhcpStart);
    setValue(RowApDhcpEnd, info.apDhcpEnd);
}

void ClSettingWidget::readNetworkSettings(const QJsonObject &result)
{
    stAppInfo &info = m_appInfo;
    const QString inet = result.value(QStringLiteral("inet")).toString();
    info.ssid = result.value(QStringLiteral("ssid")).toString();
    info.address = result.value(QStringLiteral("address")).toString();
    info.netmask = result.value(QStringLiteral("netmask")).toString();
    info.gateway = result.value(QStringLiteral("gateway")).toString();
    info.primaryDns = result.value(QStringLiteral("primary_dns")).toString();
    info.secondaryDns = result.value(QStringLiteral("secondary_dns")).toString();
    info.dhcp = inet == QLatin1String("dhcp");
    setValue(RowSsid, info.ssid);
    setValue(RowInet, inet);
    setValue(RowAddress, info.address);
    setValue(RowNetmask, info.netmask);
    setValue(RowGateway, info.gateway);
    setValue(RowPrimaryDns, info.primaryDns);
    setValue(RowSecondaryDns, info.secondaryDns);
}

void ClSettingWidget::readStreamFormat(const QJsonObject &result)
{
    stAppInfo &info = m_appInfo;
    info.wifiWidth = result.value(QStringLiteral("wifi_width")).toInt();
    info.wifiHeight = result.value(QStringLiteral("wifi_height")).toInt();
    info.wifiFps = result.value(QStringLiteral("wifi_fps")).toInt();
    info.recWidth = result.value(QStringLiteral("rec_width")).toInt();
    info.recHeight = result.value(QStringLiteral("rec_height")).toInt();
    info.recFps = result.value(QStringLiteral("rec_fps")).toInt();
    info.uvcWidth = result.value(QStringLiteral("uvc_width")).toInt();
    info.uvcHeight = result.value(QStringLiteral("uvc_height")).toInt();
    info.uvcFps = result.value(QStringLiteral("uvc_fps")).toInt();
    setValue(RowWiFiResolution, sizeText(info.wifiWidth, info.wifiHeight));
    setValue(RowWiFiFramerate, fpsText(info.wifiFps));
    setValue(RowRecResolution, sizeText(info.recWidth, info.recHeight));
    setValue(RowRecFramerate, fpsText(info.recFps));
}

void ClSettingWidget::afterMacAddress()
{
    if (m_lWifiMode == WIFI_MODE_ACCESS_POINT)
        finishChain();
    else
        sendRequest(METHOD_GET_WIFI_QUALITY);
}

void ClSettingWidget::afterWifiQuality()
{
    if (m_lWifiMode == WIFI_MODE_WEBRTC)
        sendRequest(METHOD_GET_WEBRTC_AUTO_RESPONSE);
    else
        finishChain();
}

void ClSettingWidget::finishChain()
{
    setButtonsEnabled(true);
    updateRows();
}

void ClSettingWidget::stopChain(const QString &message)
{
    showMessage(message, QMessageBox::NoIcon);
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
