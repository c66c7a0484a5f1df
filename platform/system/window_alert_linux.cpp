#include "platform/system/window_alert.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {
namespace {

WindowAlertRecorder &recorder()
{
    static WindowAlertRecorder instance;
    return instance;
}

// The top-level windows whose alert this program turned on.
std::vector<QPointer<QWidget>> &alerted()
{
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

// A connection of our own to the program's X display, opened at the first
// alert and kept for the program's life; null off X11 or when it fails.
class XDisplay {
public:
    static XDisplay *instance()
    {
        static XDisplay display;
        return display.m_connection ? &display : nullptr;
    }

    // Adds the attention state to the window's states and sets its urgency
    // hint, or takes both away. A window manager may refuse the state for the
    // window that has the focus; the hint is the window's own and stays.
    void setAlert(xcb_window_t window, bool on)
    {
        if (windowManagerRuns() && isMapped(window))
            askWindowManager(window, on);
        else
            changeStateProperty(window, on);
        setUrgencyHint(window, on);
        xcb_flush(m_connection);
    }

private:
    XDisplay()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        int screenNumber = 0;
        xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem) {
            xcb_disconnect(connection);
            return;
        }
        m_connection = connection;
        m_root = screens.data->root;
        m_state = atom("_NET_WM_STATE");
        m_demandsAttention = atom("_NET_WM_STATE_DEMANDS_ATTENTION");
        m_wmCheck = atom("_NET_SUPPORTING_WM_CHECK");
    }

    // WM_HINTS: nine 32-bit fields, the first the flags.
    static constexpr uint32_t WM_HINTS_FIELDS = 9;
    static constexpr uint32_t URGENCY_HINT = 1u << 8;

    // Sets or clears the urgency flag of the window's WM_HINTS, keeping its other hints.
    void setUrgencyHint(xcb_window_t window, bool on)
    {
        uint32_t hints[WM_HINTS_FIELDS] = {};
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, WM_HINTS_FIELDS),
            nullptr);
        if (reply && reply->type == XCB_ATOM_WM_HINTS && reply->format == 32) {
            const int length = std::min(xcb_get_property_value_length(reply), int(sizeof hints));
            std::memcpy(hints, xcb_get_property_value(reply), size_t(length));
        }
        std::free(reply);
        const uint32_t flags = on ? (hints[0] | URGENCY_HINT) : (hints[0] & ~URGENCY_HINT);
        if (flags == hints[0])
            return;
        hints[0] = flags;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                            WM_HINTS_FIELDS, hints);
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // The window named by a window's _NET_SUPPORTING_WM_CHECK, or none.
    xcb_window_t checkWindowOf(xcb_window_t window)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_wmCheck, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t result = XCB_WINDOW_NONE;
        if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            std::memcpy(&result, xcb_get_property_value(reply), sizeof result);
        std::free(reply);
        return result;
    }

    // An EWMH window manager keeps the states of mapped windows: it names a
    // window of its own on the root, which names itself.
    bool windowManagerRuns()
    {
        const xcb_window_t check = checkWindowOf(m_root);
        return check != XCB_WINDOW_NONE && checkWindowOf(check) == check;
    }

    bool isMapped(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool mapped = reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(reply);
        return mapped;
    }

    // A mapped window's states belong to the window manager: it is asked.
    void askWindowManager(xcb_window_t window, bool on)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_state;
        event.data.data32[0] = on ? 1 : 0; // add, remove
        event.data.data32[1] = m_demandsAttention;
        event.data.data32[3] = 1; // from an application
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    }

    // Without a window manager (or before mapping) the window's own property holds its states.
    void changeStateProperty(xcb_window_t window, bool on)
    {
        std::vector<xcb_atom_t> states;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_state, XCB_ATOM_ATOM, 0, 1024), nullptr);
        if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            states.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        const auto it = std::find(states.begin(), states.end(), m_demandsAttention);
        if (on == (it != states.end()))
            return;
        if (on)
            states.push_back(m_demandsAttention);
        else
            states.erase(it);
        if (states.empty())
            xcb_delete_property(m_connection, window, m_state);
        else
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_state, XCB_ATOM_ATOM, 32,
                                uint32_t(states.size()), states.data());
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_state = XCB_ATOM_NONE;
    xcb_atom_t m_demandsAttention = XCB_ATOM_NONE;
    xcb_atom_t m_wmCheck = XCB_ATOM_NONE;
};

void applyAlert(QWidget *top, bool on)
{
    // A window without its native window yet has nothing to show the state on.
    if (!top->testAttribute(Qt::WA_WState_Created))
        return;
    if (XDisplay *display = XDisplay::instance())
        display->setAlert(xcb_window_t(top->winId()), on);
}

} // namespace

void setWindowAlert(QWidget *window, bool on)
{
    if (recorder())
        recorder()(window, on);
    if (!window)
        return;
    QWidget *top = window->window();
    auto &windows = alerted();
    windows.erase(std::remove(windows.begin(), windows.end(), nullptr), windows.end());
    const auto it = std::find(windows.begin(), windows.end(), top);
    const bool isOn = it != windows.end();
    if (on) {
        // Asked again each time: a window manager may have taken the state
        // away when the user looked at the window, while the rate stays low.
        if (!isOn)
            windows.emplace_back(top);
        applyAlert(top, true);
    } else if (isOn) {
        windows.erase(it);
        applyAlert(top, false);
    }
}

void setWindowAlertRecorder(WindowAlertRecorder r)
{
    recorder() = std::move(r);
}

} // namespace platform
