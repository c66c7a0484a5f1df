// What the X server holds for a window's attention state, read on a
// connection of the test's own (the display of $DISPLAY), and a wait for it.
#pragma once

#include <QtGlobal>

// Whether the window's _NET_WM_STATE holds _NET_WM_STATE_DEMANDS_ATTENTION.
bool xDemandsAttention(quintptr window);
// Runs the event loop until the state is `on`, at most timeoutMs; whether it came.
bool waitForXAttention(quintptr window, bool on, int timeoutMs);
