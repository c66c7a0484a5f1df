// Names the settings overview and the Wi-Fi mode page share: the methods both
// send, and the captions of the Wi-Fi modes (common context, translate with
// trCommon()).
#pragma once

#include <QtGlobal>

inline constexpr const char METHOD_SET_MULTI_FUNCTION[] = "setMultiFunction";
inline constexpr const char METHOD_GET_WIFI_MODE[] = "getWiFiMode";

inline constexpr const char TEXT_STATION_MODE[] = QT_TRANSLATE_NOOP("QObject", "Station Mode");
inline constexpr const char TEXT_ACCESS_POINT_MODE[] = QT_TRANSLATE_NOOP("QObject", "Access Point Mode");
inline constexpr const char TEXT_CONNECTING_CLOUD[] = QT_TRANSLATE_NOOP("QObject", "Connecting Cloud");
inline constexpr const char TEXT_REMOTE_PRESENCE[] = QT_TRANSLATE_NOOP("QObject", "Remote Presence");
inline constexpr const char TEXT_WEBRTC_MODE[] = QT_TRANSLATE_NOOP("QObject", "WebRTC mode");
