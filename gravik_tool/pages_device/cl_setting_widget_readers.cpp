// Settings overview: what each step of the read chain takes from the
// camera's answer into the page record and the rows, and what it assumes
// when the firmware lacks the method (the reset values, except where noted).
#include "gravik_tool/pages_device/cl_setting_widget.h"

#include "common/common_texts.h"
#include "common/firmware/firmware_rules.h"
#include "gravik_tool/wifi_mode_names.h"

#include <QStringList>

namespace {

// Turns the camera's button value into the translated text of its row. A number outside the four
// cases reads "None", the same text MULTI_FUNCTION_NONE gets after a reset or with firmware that
// lacks the query.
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

// Type 0 reads "RTSP" and any other number "MJPEG", so an answer without the "type" key, which
// toInt() turns into 0, is shown as RTSP.
QString streamTypeName(int type)
{
    return type == 0 ? trCommon(QT_TRANSLATE_NOOP("QObject", "RTSP")) : trCommon(QT_TRANSLATE_NOOP("QObject", "MJPEG"));
}

// Builds the text of both resolution rows: 1280 and 720 give "1280 x 720". Fields missing from the
// answer arrive as 0 and give "0 x 0".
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
    // Mode 0 is handled apart because its name goes through the translation, while the other names
    // are taken from SECURITY_NAMES as they are. The range check below must keep both bounds,
    // since at() needs a valid index; a value of -1 is shown as "-1".
    if (keyMode == 0)
        return trCommon(QT_TRANSLATE_NOOP("QObject", "Open"));
    // A mode this page does not know is shown as its number.
    return keyMode > 0 && keyMode < SECURITY_NAMES.size() ? SECURITY_NAMES.at(keyMode) : QString::number(keyMode);
}

} // namespace

// Derives flipKind from which keys the answer holds, not from their values: no "flip" gives 0,
// "flip" alone gives 1, and "flip" with "horizontal" gives 2. For example, {"flip": true,
// "vertical": true, "horizontal": false} gives kind 2 with flipHorizontal false, because the key
// is present.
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

void ClSettingWidget::readSerialNumber(const QJsonObject &result)
{
    m_appInfo.serialNumber = result.value(QStringLiteral("serial")).toString();
    setValue(RowSerialNumber, m_appInfo.serialNumber);
}

// Has to run before readWiFiMode, which picks the name of mode 3 by the flag set here; the order
// of the chain table ensures that.
void ClSettingWidget::readFwVersion(const QJsonObject &result)
{
    m_appInfo.firmwareVersion = result.value(QStringLiteral("fw_version")).toString();
    setValue(RowFwVersion, m_appInfo.firmwareVersion);
    m_bRemotePresence = isRemotePresenceFirmware(firmwareVersionNumber(m_appInfo.firmwareVersion));
}

// Reads two nested min/max pairs. If either object is missing, toObject() yields an empty one and
// both of its limits become 0, which differs from assumeNoParamLimit, where the record's defaults
// apply.
void ClSettingWidget::readParamLimit(const QJsonObject &result)
{
    stAppInfo &info = m_appInfo;
    const QJsonObject function = result.value(QStringLiteral("function")).toObject();
    const QJsonObject wifiMode = result.value(QStringLiteral("wifi_mode")).toObject();
    info.multiFunctionMin = function.value(QStringLiteral("min")).toInt();
    info.multiFunctionMax = function.value(QStringLiteral("max")).toInt();
    info.wifiModeMin = wifiMode.value(QStringLiteral("min")).toInt();
    info.wifiModeMax = wifiMode.value(QStringLiteral("max")).toInt();
}

// Getting an answer at all is what marks NTP as supported, whatever the answer holds; an error
// reply leads to assumeNoNtp instead.
void ClSettingWidget::readNtpSetting(const QJsonObject &result)
{
    stAppInfo &info = m_appInfo;
    info.ntpSupported = true;
    info.ntpEnable = result.value(QStringLiteral("enable")).toBool();
    info.ntpServer = result.value(QStringLiteral("server")).toString();
    info.ntpInterval = result.value(QStringLiteral("interval")).toInt();
}

// The known flag and the value are both passed to multiFunctionNeedsReset once the Wi-Fi mode is
// read, to decide whether the chain sends METHOD_SET_MULTI_FUNCTION.
void ClSettingWidget::readMultiFunction(const QJsonObject &result)
{
    m_appInfo.multiFunctionKnown = true;
    m_appInfo.multiFunction = result.value(QStringLiteral("function")).toInt();
    setValue(RowMultiFunction, multiFunctionName(m_appInfo.multiFunction));
}

// The state is kept twice: in the page's own flag and in the record that the other pages receive.
// An answer also counts as support for the stream type; if the stream type step later fails,
// assumeNoStreamType puts that field back to its default.
void ClSettingWidget::readWiFiEnable(const QJsonObject &result)
{
    m_bWifiEnable = result.value(QStringLiteral("wifi_enable")).toBool();
    m_appInfo.wifiEnabled = m_bWifiEnable;
    m_appInfo.streamTypeSupported = true;
}

// The interval fields use -1 for "not reported", because toInt() on a missing key would give 0 and
// could not be told from a reported 0. The other fields have no such marker and become 0 when
// absent.
void ClSettingWidget::readEncodeConfig(const QJsonObject &result)
{
    stAppInfo &info = m_appInfo;
    info.recBitRate = result.value(QStringLiteral("rec_bps")).toInt();
    info.wifiBitRate = result.value(QStringLiteral("wifi_bps")).toInt();
    info.uvcQuality = result.value(QStringLiteral("uvc_quality")).toInt();
    info.wifiQuality = result.value(QStringLiteral("wifi_quality")).toInt();
    // Firmware that keeps its key-frame interval to itself reports no GOPs.
    info.recGop = result.contains(QStringLiteral("rec_gop")) ? result.value(QStringLiteral("rec_gop")).toInt() : -1;
    info.wifiGop = result.contains(QStringLiteral("wifi_gop")) ? result.value(QStringLiteral("wifi_gop")).toInt() : -1;
}

void ClSettingWidget::readRecordConfig(const QJsonObject &result)
{
    stAppInfo &info = m_appInfo;
    info.recordEnable = result.value(QStringLiteral("enable")).toBool();
    info.sdAutoDelete = result.value(QStringLiteral("auto_delete")).toBool();
    info.recordType = result.value(QStringLiteral("type")).toInt();
}

void ClSettingWidget::readStreamType(const QJsonObject &result)
{
    m_appInfo.streamType = result.value(QStringLiteral("type")).toInt();
    setValue(RowStreamType, streamTypeName(m_appInfo.streamType));
}

// Maps the reported number to one of the four known modes; an unknown or missing number counts as
// station. The mode stored here steers the rest of the chain: the access-point or station
// requests, and whether stream format, signal level and auto response are asked for.
void ClSettingWidget::readWiFiMode(const QJsonObject &result)
{
    const int wifiMode = result.value(QStringLiteral("wifi_mode")).toInt();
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
    // From here on stopChain applies the display rules of updateRows instead of its fixed choice
    // of rows, so the flag is set once the mode is known.
    m_bWifiStateRead = true;
    m_lWifiMode = mode;
    m_appInfo.wifiMode = mode;
    updateRows();

    // Comes after the row text and updateRows, which still use the reported mode. With Wi-Fi off
    // and wifi_mode 1, the row is given the access point name, then the stored mode becomes
    // station and networkStep asks for METHOD_GET_NETWORK_SETTINGS.
    if (!m_appInfo.wifiEnabled) {
        // With Wi-Fi off the camera behaves as a station.
        m_lWifiMode = WIFI_MODE_STATION;
        m_appInfo.wifiMode = WIFI_MODE_STATION;
    }
}

// The content of the answer is not looked at: a reply that is no error is taken as the camera
// having accepted the value from requestParams. Record and row are updated here because the chain
// does not query the function again.
void ClSettingWidget::readMultiFunctionReset(const QJsonObject &)
{
    m_appInfo.multiFunction = MULTI_FUNCTION_NONE;
    setValue(RowMultiFunction, multiFunctionName(MULTI_FUNCTION_NONE));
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
    // The row shows one asterisk per character, so a key of 8 characters appears as "********" and
    // an empty key as an empty text. The record keeps the real key, which the pages opened from
    // here receive.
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
    // Applies the display rules again now that the record holds the access point's address and
    // DHCP settings, without waiting for finishChain.
    updateRows();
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
    // The record keeps only whether the word is exactly "dhcp", in lower case; any other word, or
    // none, counts as not DHCP. The row shows the camera's word unchanged.
    info.dhcp = inet == QLatin1String("dhcp");
    setValue(RowSsid, info.ssid);
    setValue(RowInet, inet);
    setValue(RowAddress, info.address);
    setValue(RowNetmask, info.netmask);
    setValue(RowGateway, info.gateway);
    setValue(RowPrimaryDns, info.primaryDns);
    setValue(RowSecondaryDns, info.secondaryDns);
}

// Takes three formats from one answer, but the UVC one goes to the record alone, as the grid has
// no row for it. In the service modes the chain goes from the network settings straight to the MAC
// address, so this does not run.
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

// The address goes to its row only; the record is not given it.
void ClSettingWidget::readMacAddress(const QJsonObject &result)
{
    setValue(RowMacAddress, result.value(QStringLiteral("wlan0")).toString());
}

// The level is shown as a whole number with its unit, -55 as "-55dBm", and is not stored in the
// record. In access point mode the chain ends before this step.
void ClSettingWidget::readWifiQuality(const QJsonObject &result)
{
    setValue(RowRssi, QString::number(result.value(QStringLiteral("signal_level")).toInt()) + QStringLiteral("dBm"));
}

// Reached only in mode WIFI_MODE_WEBRTC, as the last step before finishChain.
void ClSettingWidget::readAutoResponse(const QJsonObject &result)
{
    m_appInfo.autoResponse = result.value(QStringLiteral("auto_response")).toBool();
}

namespace {
// The values of a record no camera was read into.
const stAppInfo &resetRecord()
{
    // Built once, on the first call, and shared by the assume methods, so the defaults are those
    // of stAppInfo itself and need no second list here.
    static const stAppInfo defaults;
    return defaults;
}
} // namespace

// Puts the fields back explicitly because Reload does not clear m_appInfo: without this, values
// from an earlier read would stay in the record after an error reply. The other assume methods
// that copy from resetRecord() do so for the same reason.
void ClSettingWidget::assumeNoFlip()
{
    m_appInfo.flipKind = resetRecord().flipKind;
    m_appInfo.flip = resetRecord().flip;
    m_appInfo.flipVertical = resetRecord().flipVertical;
    m_appInfo.flipHorizontal = resetRecord().flipHorizontal;
}

void ClSettingWidget::assumeNoParamLimit()
{
    m_appInfo.multiFunctionMin = resetRecord().multiFunctionMin;
    m_appInfo.multiFunctionMax = resetRecord().multiFunctionMax;
    m_appInfo.wifiModeMin = resetRecord().wifiModeMin;
    m_appInfo.wifiModeMax = resetRecord().wifiModeMax;
}

void ClSettingWidget::assumeNoNtp()
{
    m_appInfo.ntpSupported = resetRecord().ntpSupported;
    m_appInfo.ntpEnable = resetRecord().ntpEnable;
    m_appInfo.ntpServer = resetRecord().ntpServer;
    m_appInfo.ntpInterval = resetRecord().ntpInterval;
}

// The row reads "None" just as for a camera that reported no function; multiFunctionKnown is what
// tells the two apart.
void ClSettingWidget::assumeNoMultiFunction()
{
    m_appInfo.multiFunctionKnown = false;
    m_appInfo.multiFunction = MULTI_FUNCTION_NONE;
    setValue(RowMultiFunction, multiFunctionName(MULTI_FUNCTION_NONE));
}

void ClSettingWidget::assumeNoWiFiSwitch()
{
    // Firmware without the switch has Wi-Fi on, and no stream type choice.
    m_bWifiEnable = true;
    // Being true here, this also keeps readWiFiMode from replacing the reported mode with station.
    m_appInfo.wifiEnabled = true;
    m_appInfo.streamTypeSupported = false;
    // The encoder and recording reads are skipped: nothing of them is known.
    m_appInfo.encodeConfigUnread = true;
    m_appInfo.recordConfigUnread = true;
}

void ClSettingWidget::assumeNoEncodeConfig()
{
    m_appInfo.recBitRate = resetRecord().recBitRate;
    m_appInfo.wifiBitRate = resetRecord().wifiBitRate;
    m_appInfo.uvcQuality = resetRecord().uvcQuality;
    m_appInfo.wifiQuality = resetRecord().wifiQuality;
    m_appInfo.recGop = resetRecord().recGop;
    m_appInfo.wifiGop = resetRecord().wifiGop;
    // Tells the receivers of the record that the encoder values above are defaults and not what
    // the camera reported.
    m_appInfo.encodeConfigUnread = true;
}

void ClSettingWidget::assumeNoRecordConfig()
{
    // Without the query the record button counts as disabled.
    m_appInfo.recordEnable = false;
    m_appInfo.sdAutoDelete = resetRecord().sdAutoDelete;
    m_appInfo.recordType = resetRecord().recordType;
    m_appInfo.recordConfigUnread = true;
}

// This step is reached only after METHOD_GET_WIFI_ENABLE was answered, so readWiFiEnable has
// already set streamTypeSupported to true; restoring the default here takes that back.
void ClSettingWidget::assumeNoStreamType()
{
    m_appInfo.streamType = resetRecord().streamType;
    m_appInfo.streamTypeSupported = resetRecord().streamTypeSupported;
    setValue(RowStreamType, streamTypeName(m_appInfo.streamType));
}

void ClSettingWidget::assumeNoWifiQuality()
{
    setValue(RowRssi, QStringLiteral("---"));
}
