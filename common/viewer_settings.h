// The frame-rate monitor's keys of the per-user "setting.ini" (INI format, no
// group), which both viewers keep with the same meaning and defaults. Each
// call opens the file for its own duration.
#pragma once

#include <QSettings>
#include <QVariant>

inline constexpr const char KEY_DISPLAY_FRAMERATE[] = "DISPLAY_FRAMERATE";
inline constexpr const char KEY_BLINK_TITLEBAR[] = "BLINK_TITLEBAR";
inline constexpr const char KEY_FRAMERATE_LOW_THRESHOLD[] = "FRAMERATE_LOW_THRESHOLD";

// A value of the per-user setting.ini, or the default when it is missing.
QVariant readUserSetting(const char *key, const QVariant &defaultValue);

bool readDisplayFrameRate();        // default true
bool readBlinkTitleBar();           // default false
int readFrameRateLowThreshold();    // default 0; below 0 or above 100 reads as 0

// Stores the monitor's three values as given in the open settings file.
void writeMonitorSettings(QSettings &settings, bool displayFrameRate, bool blinkTitleBar, int lowThreshold);
