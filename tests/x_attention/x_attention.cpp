#include "tests/x_attention/x_attention.h"

#include <QDeadlineTimer>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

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
    do {
        if (xDemandsAttention(window) == on)
            return true;
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    return false;
}
