// The captions of the Wi-Fi modes the settings overview and the Wi-Fi mode
// page share (common context, translate with trCommon()).
#pragma once

#include <QtGlobal>

inline constexpr const char TEXT_STATION_MODE[] = QT_TRANSLATE_NOOP("QObject", "Station Mode");
inline constexpr const char TEXT_ACCESS_POINT_MODE[] = QT_TRANSLATE_NOOP("QObject", "Access Point Mode");
inline constexpr const char TEXT_CONNECTING_CLOUD[] = QT_TRANSLATE_NOOP("QObject", "Connecting Cloud");
inline constexpr const char TEXT_REMOTE_PRESENCE[] = QT_TRANSLATE_NOOP("QObject", "Remote Presence");
inline constexpr const char TEXT_WEBRTC_MODE[] = QT_TRANSLATE_NOOP("QObject", "WebRTC mode");
