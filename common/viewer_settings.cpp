/*
 * Reads and writes the frame-rate monitor's values, with the reads going through readUserSetting()
 * and the writes into a settings object the caller owns.
 */
#include "common/viewer_settings.h"

#include "common/setting_files.h"

QVariant readUserSetting(const char *key, const QVariant &defaultValue)
{
    QSettings settings(userSettingFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(key), defaultValue);
}

bool readDisplayFrameRate()
{
    return readUserSetting(KEY_DISPLAY_FRAMERATE, true).toBool();
}

bool readBlinkTitleBar()
{
    return readUserSetting(KEY_BLINK_TITLEBAR, false).toBool();
}

int readFrameRateLowThreshold()
{
    const int value = readUserSetting(KEY_FRAMERATE_LOW_THRESHOLD, 0).toInt();
    // Out-of-range values are not clamped: 100 is kept, but 101 and -1 both become 0, as does text
    // that is not a number.
    return (value < 0 || value > 100) ? 0 : value;
}

void writeMonitorSettings(QSettings &settings, bool displayFrameRate, bool blinkTitleBar, int lowThreshold)
{
    settings.setValue(QLatin1String(KEY_DISPLAY_FRAMERATE), displayFrameRate);
    settings.setValue(QLatin1String(KEY_BLINK_TITLEBAR), blinkTitleBar);
    settings.setValue(QLatin1String(KEY_FRAMERATE_LOW_THRESHOLD), lowThreshold);
}
