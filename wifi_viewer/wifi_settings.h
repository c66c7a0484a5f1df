// What the Wi-Fi viewer keeps in its per-user "setting.ini" (beside the
// window state and "AUTO_UPDATE" of common/setting_files.h), and the texts of
// its title. Every helper opens the file anew for the duration of the call.
#pragma once

#include "common/viewer_settings.h"

#include <QString>

inline constexpr const char WIFI_VIEWER_VERSION[] = "01.00.003";

inline constexpr const char KEY_WIFI_BITRATE[] = "WIFI_BITRATE";
inline constexpr const char KEY_WIFI_QUALITY[] = "WIFI_QUALITY";
inline constexpr const char KEY_LAST_IPADDRESS[] = "LAST_IPADDRESS";
inline constexpr const char KEY_LAST_RESOLUTION[] = "LAST_RESOLUTION";
inline constexpr const char KEY_LAST_FRAMERATE[] = "LAST_FRAMERATE";
inline constexpr const char KEY_LAST_STREAMTYPE[] = "LAST_STREAMTYPE";
inline constexpr const char KEY_LAST_RESOLUTION_STRING[] = "LAST_RESOLUTION_STRING";

inline constexpr int WIFI_BITRATE_DEFAULT = 4000000;
inline constexpr int WIFI_BITRATE_MIN = 64000;
inline constexpr int WIFI_BITRATE_MAX = 12000000;
inline constexpr int WIFI_QUALITY_DEFAULT = 80;
inline constexpr int WIFI_QUALITY_MIN = 1;
inline constexpr int WIFI_QUALITY_MAX = 99;

int readWifiBitrate();           // default 4000000, as stored
int readWifiQuality();           // default 80, as stored

// The dialog's values, the two encoder values clamped to their ranges and
// the threshold taken as given.
void writeViewerSettings(bool displayFrameRate, bool blinkTitleBar, int threshold, int bitrate, int quality);
int clampWifiBitrate(int bitrate);
int clampWifiQuality(int quality);

// The choices of the last accepted Start.
struct LastStreamChoice {
    QString ipAddress;
    int resolution = 0;          // index into the older resolution table ("LAST_RESOLUTION", never written)
    int frameRate = 0;           // frame-rate list index
    int streamType = 0;          // 0 RTSP, 1 MJPEG
    QString resolutionText;
};
LastStreamChoice readLastStreamChoice();
// Writes everything but "LAST_RESOLUTION".
void writeLastStreamChoice(const LastStreamChoice &choice);

// The translated program name, and "<name>   Ver.01.00.003".
QString wifiViewerName();
QString wifiViewerTitle();
