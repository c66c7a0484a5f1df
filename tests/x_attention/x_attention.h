// What the X server holds for a window's title-bar alert (its attention state
// and its urgency hint), read on a connection of the test's own (the display
// of $DISPLAY), a wait for it, and a window manager for a test's X server.
#pragma once

#include <QProcess>
#include <QString>
#include <QtGlobal>

// Whether the window's _NET_WM_STATE holds _NET_WM_STATE_DEMANDS_ATTENTION.
bool xDemandsAttention(quintptr window);
// Whether the window's WM_HINTS carry the urgency flag.
bool xUrgent(quintptr window);
// Runs the event loop until the state is `on`, at most timeoutMs; whether it came.
bool waitForXAttention(quintptr window, bool on, int timeoutMs);
// Runs the event loop until the alert is `on` (the urgency hint, and the
// attention state too where `stateToo`) or off (neither), at most timeoutMs;
// whether it came.
bool waitForXAlert(quintptr window, bool on, bool stateToo, int timeoutMs);

// The window manager named by MORVU_TEST_WM (such as "openbox"), run on the
// display of $DISPLAY for as long as the object lives; none when unset.
class XWindowManager {
public:
    ~XWindowManager();
    // Starts it and waits until it manages the screen; false when it does not
    // within 15 s. True without starting anything when none is named.
    bool start();
    bool runs() const { return m_process.state() == QProcess::Running; }
    QString name() const { return m_name; }

private:
    QProcess m_process;
    QString m_name;
};
