// The USB viewer's keys of the per-user "setting.ini" (INI format, no group).
// Each call opens the file for its own duration.
#pragma once

inline constexpr const char KEY_DISPLAY_FRAMERATE[] = "DISPLAY_FRAMERATE";
inline constexpr const char KEY_BLINK_TITLEBAR[] = "BLINK_TITLEBAR";
inline constexpr const char KEY_FRAMERATE_LOW_THRESHOLD[] = "FRAMERATE_LOW_THRESHOLD";
inline constexpr const char KEY_USB_QUALITY[] = "USB_QUALITY";

bool readDisplayFrameRate();        // default true
bool readBlinkTitleBar();           // default false
int readFrameRateLowThreshold();    // default 0; below 0 or above 100 reads as 0
int readUsbQuality();               // default 80

// Stores the four values as given (the caller keeps them in range).
void writeViewerSettings(bool displayFrameRate, bool blinkTitleBar, int lowThreshold, int usbQuality);
