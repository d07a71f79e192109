// SPDX-License-Identifier: MIT
#include "widget/x11.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include "widget/workarea.h"

namespace x11 {
namespace {

xcb_connection_t *connection() {
    auto *native = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

// The EWMH atoms the program uses, in the order of Atoms::names.
enum Atom {
    NetSupported,
    NetSupportingWmCheck,
    NetClientList,
    NetWmName,
    NetWmState,
    NetWmStateAbove,
    NetWmStateSkipTaskbar,
    NetWmStateSkipPager,
    NetWmStrut,
    NetWmStrutPartial,
    NetWorkarea,
    NetCurrentDesktop,
    Utf8String,
    AtomCount
};

// The atoms of the application's connection: asked for all at once on
// first use, their answers collected when first needed, and kept until the
// application goes.
class Atoms {
public:
    // Sends the requests, once per connection.
    void request() {
        xcb_connection_t *c = connection();
        if (!c || c == m_connection)
            return;
        m_connection = c;
        m_collected = false;
        for (int i = 0; i < AtomCount; ++i)
            m_cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(names[i])), names[i]);
        // The connection ends with the application.
        QObject::connect(qApp, &QObject::destroyed, [this] { m_connection = nullptr; });
    }

    // The connection, or nullptr when not on X11 or when an atom has no answer.
    xcb_connection_t *ready() {
        request();
        if (!m_connection)
            return nullptr;
        if (!m_collected) {
            m_collected = true;
            m_valid = true;
            for (int i = 0; i < AtomCount; ++i) {
                std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
                    xcb_intern_atom_reply(m_connection, m_cookies[i], nullptr), &free);
                m_atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
                m_valid = m_valid && reply;
            }
        }
        return m_valid ? m_connection : nullptr;
    }

    xcb_atom_t operator[](Atom atom) const { return m_atoms[atom]; }

private:
    static constexpr const char *names[AtomCount] = {
        "_NET_SUPPORTED",
        "_NET_SUPPORTING_WM_CHECK",
        "_NET_CLIENT_LIST",
        "_NET_WM_NAME",
        "_NET_WM_STATE",
        "_NET_WM_STATE_ABOVE",
        "_NET_WM_STATE_SKIP_TASKBAR",
        "_NET_WM_STATE_SKIP_PAGER",
        "_NET_WM_STRUT",
        "_NET_WM_STRUT_PARTIAL",
        "_NET_WORKAREA",
        "_NET_CURRENT_DESKTOP",
        "UTF8_STRING",
    };

    xcb_connection_t *m_connection = nullptr;
    std::array<xcb_intern_atom_cookie_t, AtomCount> m_cookies{};
    std::array<xcb_atom_t, AtomCount> m_atoms{};
    bool m_collected = false;
    bool m_valid = false;
};

Atoms &atoms() {
    static Atoms table;
    return table;
}

xcb_window_t rootWindow(xcb_connection_t *c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_window_t windowId(QWidget *window) {
    // The native window's current id: QWidget::winId() goes stale when the
    // platform re-creates the window.
    const QWindow *handle = window->windowHandle();
    return xcb_window_t(handle ? handle->winId() : window->winId());
}

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&free)>;

xcb_get_property_cookie_t askProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name,
                                      xcb_atom_t type) {
    return xcb_get_property(c, 0, window, name, type, 0, UINT32_MAX / 4);
}

// The reply's values when it holds the type asked for in the format given.
template <typename T> std::span<const T> values(const PropertyReply &reply, xcb_atom_t type) {
    if (!reply || reply->type != type || reply->format != sizeof(T) * 8)
        return {};
    return {static_cast<const T *>(xcb_get_property_value(reply.get())),
            std::size_t(xcb_get_property_value_length(reply.get())) / sizeof(T)};
}

PropertyReply propertyReply(xcb_connection_t *c, xcb_get_property_cookie_t cookie) {
    return {xcb_get_property_reply(c, cookie, nullptr), &free};
}

// A window manager that lists what it supports is asked only for that:
// weston's X window manager, asked for states it lacks, left the window
// deaf to its close.
bool unsupported(xcb_connection_t *c, xcb_atom_t state) {
    const auto &a = atoms();
    const PropertyReply reply =
        propertyReply(c, askProperty(c, rootWindow(c), a[NetSupported], XCB_ATOM_ATOM));
    if (!reply || reply->type != XCB_ATOM_ATOM)
        return false; // nothing listed
    const auto supported = values<xcb_atom_t>(reply, XCB_ATOM_ATOM);
    return std::find(supported.begin(), supported.end(), state) == supported.end();
}

void requestState(xcb_connection_t *c, QWidget *window, bool add, xcb_atom_t first,
                  xcb_atom_t second) {
    if (unsupported(c, first))
        return;
    // A client's _NET_WM_STATE message to the root window (action, two
    // properties, source: a normal application).
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = windowId(window);
    message.type = atoms()[NetWmState];
    message.data.data32[0] = add ? 1 : 0;
    message.data.data32[1] = first;
    message.data.data32[2] = second;
    message.data.data32[3] = 1;
    xcb_send_event(c, 0, rootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
}

// A panel's reservation: _NET_WM_STRUT_PARTIAL, else the older _NET_WM_STRUT.
struct StrutCookies {
    xcb_get_property_cookie_t partial;
    xcb_get_property_cookie_t legacy;
};

std::optional<Strut> strutReply(xcb_connection_t *c, StrutCookies cookies, const QSize &rootSize) {
    const PropertyReply partial = propertyReply(c, cookies.partial);
    const PropertyReply legacy = propertyReply(c, cookies.legacy);
    if (auto strut = strutFromPartial(values<quint32>(partial, XCB_ATOM_CARDINAL)))
        return strut;
    return strutFromLegacy(values<quint32>(legacy, XCB_ATOM_CARDINAL), rootSize);
}

} // namespace

bool available() {
    return connection() != nullptr;
}

void flush() {
    if (xcb_connection_t *c = connection())
        xcb_flush(c);
}

void prepare() {
    atoms().request();
}

void writeInitialState(QWidget *window, bool above) {
    xcb_connection_t *c = atoms().ready();
    if (!c)
        return;
    const auto &a = atoms();
    const xcb_window_t id = windowId(window);
    const PropertyReply reply = propertyReply(c, askProperty(c, id, a[NetWmState], XCB_ATOM_ATOM));
    const auto current = values<xcb_atom_t>(reply, XCB_ATOM_ATOM);
    QList<xcb_atom_t> states(current.begin(), current.end());
    states.removeAll(a[NetWmStateAbove]);
    QList<xcb_atom_t> wanted{a[NetWmStateSkipTaskbar], a[NetWmStateSkipPager]};
    if (above)
        wanted.append(a[NetWmStateAbove]);
    for (xcb_atom_t state : wanted) {
        if (!states.contains(state))
            states.append(state);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a[NetWmState], XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.constData());
    xcb_flush(c);
}

void requestSkipTaskbar(QWidget *window) {
    if (xcb_connection_t *c = atoms().ready())
        requestState(c, window, true, atoms()[NetWmStateSkipTaskbar], atoms()[NetWmStateSkipPager]);
}

void requestAbove(QWidget *window, bool above) {
    if (xcb_connection_t *c = atoms().ready())
        requestState(c, window, above, atoms()[NetWmStateAbove], XCB_ATOM_NONE);
}

std::optional<QPoint> rootPosition(QWidget *window) {
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = rootWindow(c);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> reply(
        xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, windowId(window), root, 0, 0), nullptr),
        &free);
    if (!reply)
        return std::nullopt;
    return QPoint(reply->dst_x, reply->dst_y);
}

QList<QRect> monitorWorkAreas(const QList<QRect> &monitors) {
    xcb_connection_t *c = atoms().ready();
    if (!c)
        return monitors;
    const auto &a = atoms();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QSize rootSize(screen->width_in_pixels, screen->height_in_pixels);
    // Every panel's struts and the root's work area asked for at once: one
    // round trip, not two per window.
    const xcb_get_property_cookie_t workareaCookie =
        askProperty(c, screen->root, a[NetWorkarea], XCB_ATOM_CARDINAL);
    const xcb_get_property_cookie_t desktopCookie =
        askProperty(c, screen->root, a[NetCurrentDesktop], XCB_ATOM_CARDINAL);
    QList<StrutCookies> cookies;
    const PropertyReply clients =
        propertyReply(c, askProperty(c, screen->root, a[NetClientList], XCB_ATOM_WINDOW));
    for (xcb_window_t client : values<xcb_window_t>(clients, XCB_ATOM_WINDOW))
        cookies.append({askProperty(c, client, a[NetWmStrutPartial], XCB_ATOM_CARDINAL),
                        askProperty(c, client, a[NetWmStrut], XCB_ATOM_CARDINAL)});
    // Four values per desktop; the current desktop's, else the first's.
    std::optional<QRect> published;
    const PropertyReply workarea = propertyReply(c, workareaCookie);
    const PropertyReply desktop = propertyReply(c, desktopCookie);
    const auto areas = values<quint32>(workarea, XCB_ATOM_CARDINAL);
    const auto current = values<quint32>(desktop, XCB_ATOM_CARDINAL);
    std::size_t at = current.empty() ? 0 : std::size_t(current.front()) * 4;
    if (at + 4 > areas.size())
        at = 0;
    if (areas.size() >= at + 4 && areas[at + 2] > 0 && areas[at + 3] > 0 &&
        areas[at + 2] <= 65535 && areas[at + 3] <= 65535)
        published = QRect(int(qint32(areas[at])), int(qint32(areas[at + 1])), int(areas[at + 2]),
                          int(areas[at + 3]));
    QList<Strut> struts;
    for (const StrutCookies &client : std::as_const(cookies)) {
        if (const auto strut = strutReply(c, client, rootSize))
            struts.append(*strut);
    }
    return workAreasFor(monitors, rootSize, struts, published);
}

QString windowManagerName() {
    xcb_connection_t *c = atoms().ready();
    if (!c)
        return {};
    const auto &a = atoms();
    const PropertyReply check =
        propertyReply(c, askProperty(c, rootWindow(c), a[NetSupportingWmCheck], XCB_ATOM_WINDOW));
    const auto checkWindow = values<xcb_window_t>(check, XCB_ATOM_WINDOW);
    if (checkWindow.empty())
        return {};
    const PropertyReply name =
        propertyReply(c, askProperty(c, checkWindow.front(), a[NetWmName], a[Utf8String]));
    const auto text = values<char>(name, a[Utf8String]);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void setShape(QWidget *window, const QRegion &devicePixels) {
    xcb_connection_t *c = connection();
    if (!c)
        return;
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(size_t(devicePixels.rectCount()));
    for (const QRect &r : devicePixels)
        rects.push_back(
            {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED,
                         xcb_window_t(window->winId()), 0, 0, uint32_t(rects.size()), rects.data());
    xcb_flush(c);
}

} // namespace x11
