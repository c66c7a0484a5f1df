// The USB viewer's keys of the per-user "setting.ini" (INI format, no group).
// Each call opens the file for its own duration.
// The frame-rate monitor's keys are the shared ones of common/viewer_settings.h.
#pragma once

#include "common/viewer_settings.h"

inline constexpr const char KEY_USB_QUALITY[] = "USB_QUALITY";

int readUsbQuality();               // default 80

// Stores the four values as given (the caller keeps them in range).
void writeViewerSettings(bool displayFrameRate, bool blinkTitleBar, int lowThreshold, int usbQuality);
