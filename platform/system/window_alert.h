// The title-bar alert of a window: while on, the window is in the window
// manager's attention state (on X11 _NET_WM_STATE_DEMANDS_ATTENTION, which
// task bars show as a flashing entry) and carries the urgency hint (ICCCM
// WM_HINTS), which a window manager that refuses the state for the active
// window still sees; off takes both away at once.
#pragma once

#include <functional>

class QWidget;

namespace platform {

// Turns the alert of the window's top-level window on or off. Turning it off
// again costs nothing; turning it on again sets it anew should the window
// manager have cleared it.
void setWindowAlert(QWidget *window, bool on);

// For tests: every call is also handed to the recorder (null removes it).
using WindowAlertRecorder = std::function<void(QWidget *window, bool on)>;
void setWindowAlertRecorder(WindowAlertRecorder recorder);

} // namespace platform
