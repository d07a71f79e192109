// SPDX-License-Identifier: MIT
#include "widget/x11.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <array>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include "widget/workarea.h"

namespace x11 {
namespace {

// The program runs on the display's first screen.
constexpr int Screen = 0;

xcb_connection_t *connection() {
    auto *native = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

// The EWMH atoms of the application's connection, interned on first use in
// one round trip and kept until the application goes.
class EwmhAtoms {
public:
    ~EwmhAtoms() { reset(); }

    // nullptr when not on X11 or when the server did not answer.
    xcb_ewmh_connection_t *get() {
        xcb_connection_t *c = connection();
        if (c != m_connection) {
            reset();
            if (c)
                intern(c);
        }
        return m_ready ? &m_ewmh : nullptr;
    }

private:
    void intern(xcb_connection_t *c) {
        m_connection = c;
        // On failure the library has released what it took.
        m_ready = xcb_ewmh_init_atoms_replies(&m_ewmh, xcb_ewmh_init_atoms(c, &m_ewmh), nullptr);
        // The screens it lists belong to the connection, which ends with the application.
        QObject::connect(qApp, &QObject::destroyed, [this] { reset(); });
    }

    void reset() {
        if (m_ready)
            xcb_ewmh_connection_wipe(&m_ewmh);
        m_ready = false;
        m_connection = nullptr;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_ewmh_connection_t m_ewmh{};
    bool m_ready = false;
};

xcb_ewmh_connection_t *ewmh() {
    static EwmhAtoms atoms;
    return atoms.get();
}

xcb_window_t windowId(QWidget *window) {
    // The native window's current id: QWidget::winId() goes stale when the
    // platform re-creates the window.
    const QWindow *handle = window->windowHandle();
    return xcb_window_t(handle ? handle->winId() : window->winId());
}

// A window manager that lists what it supports is asked only for that:
// weston's X window manager, asked for states it lacks, left the window
// deaf to its close.
bool unsupported(xcb_ewmh_connection_t *e, xcb_atom_t state) {
    xcb_ewmh_get_atoms_reply_t supported{};
    if (!xcb_ewmh_get_supported_reply(e, xcb_ewmh_get_supported(e, Screen), &supported, nullptr))
        return false;
    const bool listed = std::find(supported.atoms, supported.atoms + supported.atoms_len, state) !=
                        supported.atoms + supported.atoms_len;
    xcb_ewmh_get_atoms_reply_wipe(&supported);
    return !listed;
}

void requestState(xcb_ewmh_connection_t *e, QWidget *window, bool add, xcb_atom_t first,
                  xcb_atom_t second) {
    if (unsupported(e, first))
        return;
    xcb_ewmh_request_change_wm_state(e, Screen, windowId(window),
                                     add ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE, first,
                                     second, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_flush(e->connection);
}

// A panel's reservation: _NET_WM_STRUT_PARTIAL, else the older _NET_WM_STRUT.
struct StrutCookies {
    xcb_get_property_cookie_t partial;
    xcb_get_property_cookie_t legacy;
};

std::optional<Strut> strutReply(xcb_ewmh_connection_t *e, StrutCookies cookies,
                                const QSize &rootSize) {
    xcb_ewmh_wm_strut_partial_t p;
    if (xcb_ewmh_get_wm_strut_partial_reply(e, cookies.partial, &p, nullptr)) {
        xcb_discard_reply(e->connection, cookies.legacy.sequence);
        const std::array<quint32, 12> values{p.left,          p.right,          p.top,
                                             p.bottom,        p.left_start_y,   p.left_end_y,
                                             p.right_start_y, p.right_end_y,    p.top_start_x,
                                             p.top_end_x,     p.bottom_start_x, p.bottom_end_x};
        return strutFromPartial(values);
    }
    xcb_ewmh_get_extents_reply_t l;
    if (xcb_ewmh_get_wm_strut_reply(e, cookies.legacy, &l, nullptr)) {
        const std::array<quint32, 4> values{l.left, l.right, l.top, l.bottom};
        return strutFromLegacy(values, rootSize);
    }
    return std::nullopt;
}

} // namespace

bool available() {
    return connection() != nullptr;
}

void flush() {
    if (xcb_connection_t *c = connection())
        xcb_flush(c);
}

void writeInitialState(QWidget *window, bool above) {
    xcb_ewmh_connection_t *e = ewmh();
    if (!e)
        return;
    const xcb_window_t id = windowId(window);
    QList<xcb_atom_t> states;
    xcb_ewmh_get_atoms_reply_t current;
    if (xcb_ewmh_get_wm_state_reply(e, xcb_ewmh_get_wm_state(e, id), &current, nullptr)) {
        states = QList<xcb_atom_t>(current.atoms, current.atoms + current.atoms_len);
        xcb_ewmh_get_atoms_reply_wipe(&current);
    }
    states.removeAll(e->_NET_WM_STATE_ABOVE);
    QList<xcb_atom_t> wanted{e->_NET_WM_STATE_SKIP_TASKBAR, e->_NET_WM_STATE_SKIP_PAGER};
    if (above)
        wanted.append(e->_NET_WM_STATE_ABOVE);
    for (xcb_atom_t a : wanted) {
        if (!states.contains(a))
            states.append(a);
    }
    xcb_ewmh_set_wm_state(e, id, uint32_t(states.size()), states.data());
    xcb_flush(e->connection);
}

void requestSkipTaskbar(QWidget *window) {
    if (xcb_ewmh_connection_t *e = ewmh())
        requestState(e, window, true, e->_NET_WM_STATE_SKIP_TASKBAR, e->_NET_WM_STATE_SKIP_PAGER);
}

void requestAbove(QWidget *window, bool above) {
    if (xcb_ewmh_connection_t *e = ewmh())
        requestState(e, window, above, e->_NET_WM_STATE_ABOVE, XCB_ATOM_NONE);
}

std::optional<QPoint> rootPosition(QWidget *window) {
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> reply(
        xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, windowId(window), root, 0, 0), nullptr),
        &free);
    if (!reply)
        return std::nullopt;
    return QPoint(reply->dst_x, reply->dst_y);
}

QList<QRect> monitorWorkAreas(const QList<QRect> &monitors, const QSize &rootSize) {
    xcb_ewmh_connection_t *e = ewmh();
    if (!e)
        return monitors;
    // Every panel's struts asked for at once: one round trip, not two per window.
    QList<StrutCookies> cookies;
    xcb_ewmh_get_windows_reply_t clients;
    if (xcb_ewmh_get_client_list_reply(e, xcb_ewmh_get_client_list(e, Screen), &clients, nullptr)) {
        for (uint32_t i = 0; i < clients.windows_len; ++i)
            cookies.append({xcb_ewmh_get_wm_strut_partial(e, clients.windows[i]),
                            xcb_ewmh_get_wm_strut(e, clients.windows[i])});
        xcb_ewmh_get_windows_reply_wipe(&clients);
    }
    QList<Strut> struts;
    for (const StrutCookies &c : cookies) {
        if (const auto strut = strutReply(e, c, rootSize))
            struts.append(*strut);
    }
    QList<QRect> areas;
    areas.reserve(monitors.size());
    for (const QRect &monitor : monitors)
        areas.append(workAreaFor(monitor, rootSize, struts));
    return areas;
}

} // namespace x11

namespace x11 {

QString windowManagerName() {
    xcb_ewmh_connection_t *e = ewmh();
    if (!e)
        return {};
    xcb_window_t check = XCB_WINDOW_NONE;
    if (!xcb_ewmh_get_supporting_wm_check_reply(
            e, xcb_ewmh_get_supporting_wm_check(e, e->screens[Screen]->root), &check, nullptr))
        return {};
    xcb_ewmh_get_utf8_strings_reply_t name{};
    if (!xcb_ewmh_get_wm_name_reply(e, xcb_ewmh_get_wm_name(e, check), &name, nullptr))
        return {};
    const QString text = QString::fromUtf8(name.strings, static_cast<qsizetype>(name.strings_len));
    xcb_ewmh_get_utf8_strings_reply_wipe(&name);
    return text;
}

} // namespace x11
