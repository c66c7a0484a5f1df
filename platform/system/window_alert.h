// The title-bar alert of a window: while on, the window manager is asked to
// draw the user's attention to the window (on X11 the urgency hint, which
// task bars show as a flashing entry); off clears it.
#pragma once

#include <functional>

class QWidget;

namespace platform {

// Turns the alert of the window's top-level window on or off. Calls that do
// not change the state are allowed and cost nothing.
void setWindowAlert(QWidget *window, bool on);

// For tests: every call is also handed to the recorder (null removes it).
using WindowAlertRecorder = std::function<void(QWidget *window, bool on)>;
void setWindowAlertRecorder(WindowAlertRecorder recorder);

} // namespace platform
