#include "usb_viewer/usb_viewer_settings.h"

#include "common/setting_files.h"

#include <QSettings>

namespace {

QVariant readValue(const char *key, const QVariant &defaultValue)
{
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(key), defaultValue);
}

} // namespace

bool readDisplayFrameRate()
{
    return readValue(KEY_DISPLAY_FRAMERATE, true).toBool();
}

bool readBlinkTitleBar()
{
    return readValue(KEY_BLINK_TITLEBAR, false).toBool();
}

int readFrameRateLowThreshold()
{
    const int value = readValue(KEY_FRAMERATE_LOW_THRESHOLD, 0).toInt();
    return (value < 0 || value > 100) ? 0 : value;
}

int readUsbQuality()
{
    return readValue(KEY_USB_QUALITY, 80).toInt();
}

void writeViewerSettings(bool displayFrameRate, bool blinkTitleBar, int lowThreshold, int usbQuality)
{
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(KEY_DISPLAY_FRAMERATE), displayFrameRate);
    settings.setValue(QLatin1String(KEY_BLINK_TITLEBAR), blinkTitleBar);
    settings.setValue(QLatin1String(KEY_FRAMERATE_LOW_THRESHOLD), lowThreshold);
    settings.setValue(QLatin1String(KEY_USB_QUALITY), usbQuality);
}
