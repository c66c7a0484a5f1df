/*
 * Combines the viewer's own quality key with the shared monitor keys in the same per-user file.
 */
#include "usb_viewer/usb_viewer_settings.h"

#include "common/setting_files.h"

#include <QSettings>

int readUsbQuality()
{
    return readUserSetting(KEY_USB_QUALITY, 80).toInt();
}

void writeViewerSettings(bool displayFrameRate, bool blinkTitleBar, int lowThreshold, int usbQuality)
{
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    // One QSettings object takes all four values and writes them out at the latest when it is
    // destroyed.
    writeMonitorSettings(settings, displayFrameRate, blinkTitleBar, lowThreshold);
    settings.setValue(QLatin1String(KEY_USB_QUALITY), usbQuality);
}
