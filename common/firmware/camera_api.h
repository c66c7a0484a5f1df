// The camera's side of the JSON-RPC exchange as every program names it: the
// method names (one constant per method, named after the method) and the
// Wi-Fi modes with the questions the pages ask about them.
#pragma once

// ---- Methods ----------------------------------------------------------------

// Identity and firmware.
inline constexpr const char METHOD_GET_PRODUCTION_NUMBER[] = "getProductionNumber";
inline constexpr const char METHOD_GET_FW_VERSION[] = "getFWVersion";
inline constexpr const char METHOD_GET_MODEL_NAME[] = "getModelName";
inline constexpr const char METHOD_GET_PRODUCT_NAME[] = "getProductName";
inline constexpr const char METHOD_GET_SYSTEM_PARAM_LIMIT[] = "getSystemParamLimit";
inline constexpr const char METHOD_FACTORY_RESET[] = "factoryReset";

// Picture, recording and stream.
inline constexpr const char METHOD_GET_FLIP[] = "getFlip";
inline constexpr const char METHOD_SET_FLIP[] = "setFlip";
inline constexpr const char METHOD_GET_STREAM_FORMAT[] = "getStreamFormat";
inline constexpr const char METHOD_SET_STREAM_FORMAT[] = "setStreamFormat";
inline constexpr const char METHOD_GET_ENCODE_CONFIG[] = "getEncodeConfig";
inline constexpr const char METHOD_SET_ENCODE_CONFIG[] = "setEncodeConfig";
inline constexpr const char METHOD_GET_RECORD_CONFIG[] = "getRecordConfig";
inline constexpr const char METHOD_SET_RECORD_CONFIG[] = "setRecordConfig";
inline constexpr const char METHOD_GET_WIFI_STREAM_TYPE[] = "getWiFiStreamType";
inline constexpr const char METHOD_SET_WIFI_STREAM_TYPE[] = "setWiFiStreamType";

// Buttons, clock and answering.
inline constexpr const char METHOD_GET_MULTI_FUNCTION[] = "getMultiFunction";
inline constexpr const char METHOD_SET_MULTI_FUNCTION[] = "setMultiFunction";
inline constexpr const char METHOD_GET_NTP_SETTING[] = "getNTPSetting";
inline constexpr const char METHOD_SET_NTP_SETTING[] = "setNTPSetting";
inline constexpr const char METHOD_GET_WEBRTC_AUTO_RESPONSE[] = "getWebRTCAutoResponse";
inline constexpr const char METHOD_SET_WEBRTC_AUTO_RESPONSE[] = "setWebRTCAutoResponse";

// Wi-Fi.
inline constexpr const char METHOD_GET_WIFI_ENABLE[] = "getWiFiEnable";
inline constexpr const char METHOD_GET_WIFI_MODE[] = "getWiFiMode";
inline constexpr const char METHOD_SET_WIFI_MODE[] = "setWiFiMode";
inline constexpr const char METHOD_GET_MAC_ADDRESS[] = "getMACAddress";
inline constexpr const char METHOD_GET_WIFI_QUALITY[] = "getWifiQuality";
inline constexpr const char METHOD_GET_NETWORK_SETTINGS[] = "getNetworkSettings";
inline constexpr const char METHOD_SET_NETWORK_SETTING[] = "setNetworkSetting";
inline constexpr const char METHOD_SET_NW[] = "setNW";  // the short station write
inline constexpr const char METHOD_EXEC_AP_LIST[] = "execAPList";
inline constexpr const char METHOD_GET_AP_INFO[] = "getAPInfo";
inline constexpr const char METHOD_GET_AP_MODE_AP_CONFIG[] = "getAPModeAPConfig";
inline constexpr const char METHOD_SET_AP_MODE_AP_CONFIG[] = "setAPModeAPConfig";
inline constexpr const char METHOD_GET_AP_MODE_IP_CONFIG[] = "getAPModeIPConfig";
inline constexpr const char METHOD_SET_AP_MODE_IP_CONFIG[] = "setAPModeIPConfig";

// Bluetooth headsets.
inline constexpr const char METHOD_EXEC_BT_SCAN[] = "execBTScan";
inline constexpr const char METHOD_GET_BT_CONNECTED_DEVICE_INFO[] = "getBTConnectedDeviceInfo";
inline constexpr const char METHOD_GET_BT_PAIRED_DEVICE_INFO[] = "getBTPairedDeviceInfo";
inline constexpr const char METHOD_GET_BT_DEVICE_INFO[] = "getBTDeviceInfo";
inline constexpr const char METHOD_EXEC_BT_PAIRING[] = "execBTPairing";
inline constexpr const char METHOD_GET_BT_PAIRING_STATE[] = "getBTPairingState";
inline constexpr const char METHOD_DELETE_BT_PAIRED_DEVICE[] = "deleteBTPairedDevice";

// ---- Wi-Fi modes ------------------------------------------------------------

// Wi-Fi modes as the camera numbers them.
enum WiFiMode : int {
    WIFI_MODE_STATION = 0,
    WIFI_MODE_ACCESS_POINT = 1,
    WIFI_MODE_CLOUD = 2,
    WIFI_MODE_WEBRTC = 3   // named remote presence from 4.0.0 on
};

// Cloud and WebRTC / remote presence: the camera joins a network for a
// service and neither streams to the viewers nor records.
constexpr bool isServiceMode(int mode)
{
    return mode == WIFI_MODE_CLOUD || mode == WIFI_MODE_WEBRTC;
}

// Station and the service modes: the camera joins an access point.
constexpr bool joinsNetwork(int mode)
{
    return mode == WIFI_MODE_STATION || isServiceMode(mode);
}

// Station and access point: the camera streams and records.
constexpr bool streamsAndRecords(int mode)
{
    return mode == WIFI_MODE_STATION || mode == WIFI_MODE_ACCESS_POINT;
}
