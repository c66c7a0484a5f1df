/*
 * Reads a window's alert marks straight from the X server and runs a window manager for tests that
 * need one. Each query opens a connection of its own, reads one property and closes it again, so
 * nothing is shared with Qt's connection. The waits repeat these queries while the event loop
 * runs, and the window manager counts as started only once the root window names its check window.
 */
#include "tests/x_attention/x_attention.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "tests/peers/test_time.h"

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The 0 lets the server create a name it doesn't know yet, so NONE comes back only when the
    // request fails. The reply is allocated by xcb and freed here; free accepts null.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Whether an EWMH window manager manages the screen: the root names a window
// of its own in _NET_SUPPORTING_WM_CHECK.
bool wmCheckSet(xcb_connection_t *connection)
{
    const xcb_atom_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    // A missing property comes back with type NONE and not as a null reply, so type and length are
    // both checked.
    const bool set = reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return set;
}

} // namespace

bool xUrgent(quintptr window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    bool on = false;
    if (!xcb_connection_has_error(connection)) {
        // Nine 32-bit values are the whole WM_HINTS record. Its first value holds the flags, of
        // which bit 8 (256) is the urgency hint.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, xcb_window_t(window), XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
        if (reply && reply->type == XCB_ATOM_WM_HINTS && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            on = (*static_cast<const uint32_t *>(xcb_get_property_value(reply)) & (1u << 8)) != 0;
        std::free(reply);
    }
    // xcb_connect returns an object even when it fails, and that has to be released as well.
    xcb_disconnect(connection);
    return on;
}

bool xDemandsAttention(quintptr window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    bool on = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
        const xcb_atom_t attention = internAtom(connection, "_NET_WM_STATE_DEMANDS_ATTENTION");
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, xcb_window_t(window), state, XCB_ATOM_ATOM, 0, 1024), nullptr);
        if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            // The length is in bytes and each atom takes 4, so a length of 8 means two atoms. A
            // window without the property reads as off.
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                on = on || atoms[i] == attention;
        }
        std::free(reply);
    }
    xcb_disconnect(connection);
    return on;
}

bool waitForXAttention(quintptr window, bool on, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The state is read before the time is checked, so even a timeout of 0 gets one look.
    do {
        if (xDemandsAttention(window) == on)
            return true;
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    return false;
}

bool waitForXAlert(quintptr window, bool on, bool stateToo, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        const bool urgent = xUrgent(window);
        const bool state = xDemandsAttention(window);
        // Going on needs the urgency hint, plus the attention state if stateToo is set. Going off
        // needs both gone, whatever stateToo says.
        if (on ? urgent && (state || !stateToo) : !urgent && !state)
            return true;
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    return false;
}

XWindowManager::~XWindowManager()
{
    // A polite request comes first; only after 5 s without an exit is the process killed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool XWindowManager::start()
{
    m_name = qEnvironmentVariable("MORVU_TEST_WM");
    if (m_name.isEmpty())
        return true;
    // No configuration of the user's: the window manager's own defaults.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The variable may carry arguments: "openbox --debug" gives the program "openbox" and one
    // argument.
    QStringList command = QProcess::splitCommand(m_name);
    const QString program = command.takeFirst();
    m_process.start(program, command);
    if (!m_process.waitForStarted(test_time::waitMs(5000)))
        return false;
    QDeadlineTimer deadline(test_time::waitMs(15000));
    do {
        // A started process does not manage the screen at once, so the root is asked again every
        // 50 ms. The loop also ends early if the process exits.
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        const bool managed = !xcb_connection_has_error(connection) && wmCheckSet(connection);
        xcb_disconnect(connection);
        if (managed)
            return true;
        QThread::msleep(50);
    } while (!deadline.hasExpired() && m_process.state() == QProcess::Running);
    return false;
}
