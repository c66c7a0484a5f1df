/*
 * Keeps the viewer's settings and the last stream choice in the user's INI file, and builds the
 * program's name and title. Bitrate and quality are brought into range when writeViewerSettings
 * stores them, while the read functions return the stored value unchanged.
 */
#include "wifi_viewer/wifi_settings.h"

#include "common/setting_files.h"

#include <QCoreApplication>
#include <QSettings>

// A stored text that is not a number reads as 0; the default applies only where readUserSetting
// supplies it.
int readWifiBitrate()
{
    return readUserSetting(KEY_WIFI_BITRATE, WIFI_BITRATE_DEFAULT).toInt();
}

int readWifiQuality()
{
    return readUserSetting(KEY_WIFI_QUALITY, WIFI_QUALITY_DEFAULT).toInt();
}

int clampWifiBitrate(int bitrate)
{
    return qBound(WIFI_BITRATE_MIN, bitrate, WIFI_BITRATE_MAX);
}

int clampWifiQuality(int quality)
{
    return qBound(WIFI_QUALITY_MIN, quality, WIFI_QUALITY_MAX);
}

void writeViewerSettings(bool displayFrameRate, bool blinkTitleBar, int threshold, int bitrate, int quality)
{
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    // Shares this QSettings object, so all five values go through one instance.
    writeMonitorSettings(settings, displayFrameRate, blinkTitleBar, threshold);
    settings.setValue(QLatin1String(KEY_WIFI_BITRATE), clampWifiBitrate(bitrate));
    settings.setValue(QLatin1String(KEY_WIFI_QUALITY), clampWifiQuality(quality));
}

// Missing keys give empty texts and zeros; stream type 0 is RTSP.
LastStreamChoice readLastStreamChoice()
{
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    LastStreamChoice choice;
    choice.ipAddress = settings.value(QLatin1String(KEY_LAST_IPADDRESS), QString()).toString();
    choice.resolution = settings.value(QLatin1String(KEY_LAST_RESOLUTION), 0).toInt();
    choice.frameRate = settings.value(QLatin1String(KEY_LAST_FRAMERATE), 0).toInt();
    choice.streamType = settings.value(QLatin1String(KEY_LAST_STREAMTYPE), 0).toInt();
    choice.resolutionText = settings.value(QLatin1String(KEY_LAST_RESOLUTION_STRING), QString()).toString();
    return choice;
}

void writeLastStreamChoice(const LastStreamChoice &choice)
{
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(KEY_LAST_IPADDRESS), choice.ipAddress);
    // Stored as a position in the frame-rate list, so reordering that list changes what a saved
    // choice means.
    settings.setValue(QLatin1String(KEY_LAST_FRAMERATE), choice.frameRate);
    settings.setValue(QLatin1String(KEY_LAST_STREAMTYPE), choice.streamType);
    settings.setValue(QLatin1String(KEY_LAST_RESOLUTION_STRING), choice.resolutionText);
}

QString wifiViewerName()
{
    // Needs the translator installed beforehand; otherwise the English text is returned.
    return QCoreApplication::translate("ClStreamWidget", "Morvu WiFi Viewer");
}

QString wifiViewerTitle()
{
    return wifiViewerName() + QStringLiteral("   ") + QStringLiteral("Ver.") + QLatin1String(WIFI_VIEWER_VERSION);
}
