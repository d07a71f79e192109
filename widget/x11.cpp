#include "widget/x11.h"

#include <QGuiApplication>
#include <QWindow>
#include <memory>
#include <xcb/xcb.h>

#include "widget/workarea.h"

namespace x11 {
namespace {

xcb_connection_t *connection() {
    auto *native = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr),
        &free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

template <typename T>
QList<T> property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), nullptr),
        &free);
    QList<T> values;
    if (!reply || reply->format != 32 || reply->type != type)
        return values;
    const auto *data = static_cast<const T *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(T));
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

} // namespace

bool available() {
    return connection() != nullptr;
}

void flush() {
    if (xcb_connection_t *c = connection())
        xcb_flush(c);
}

xcb_window_t windowId(QWidget *window) {
    // The native window's current id: QWidget::winId() goes stale when the
    // platform re-creates the window.
    const QWindow *handle = window->windowHandle();
    return xcb_window_t(handle ? handle->winId() : window->winId());
}

void sendState(xcb_connection_t *c, xcb_window_t id, bool add, xcb_atom_t first,
               xcb_atom_t second) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = atom(c, "_NET_WM_STATE");
    event.data.data32[0] = add ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    event.data.data32[1] = first;
    event.data.data32[2] = second;
    event.data.data32[3] = 1; // normal application
    xcb_send_event(c, 0, rootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

void writeInitialState(QWidget *window, bool above) {
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const xcb_window_t id = windowId(window);
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t aboveAtom = atom(c, "_NET_WM_STATE_ABOVE");
    QList<xcb_atom_t> states = property<xcb_atom_t>(c, id, state, XCB_ATOM_ATOM);
    states.removeAll(aboveAtom);
    QList<xcb_atom_t> wanted{atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                             atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (above)
        wanted.append(aboveAtom);
    for (xcb_atom_t a : wanted) {
        if (!states.contains(a))
            states.append(a);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.constData());
    xcb_flush(c);
}

void requestSkipTaskbar(QWidget *window) {
    if (xcb_connection_t *c = connection())
        sendState(c, windowId(window), true, atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                  atom(c, "_NET_WM_STATE_SKIP_PAGER"));
}

void requestAbove(QWidget *window, bool above) {
    if (xcb_connection_t *c = connection())
        sendState(c, windowId(window), above, atom(c, "_NET_WM_STATE_ABOVE"), 0);
}

std::optional<QPoint> rootPosition(QWidget *window) {
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> reply(
        xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, windowId(window), rootWindow(c), 0, 0), nullptr),
        &free);
    if (!reply)
        return std::nullopt;
    return QPoint(reply->dst_x, reply->dst_y);
}

QList<QRect> monitorWorkAreas(const QList<QRect> &monitors, const QSize &rootSize) {
    xcb_connection_t *c = connection();
    if (!c)
        return monitors;
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t partial = atom(c, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t legacy = atom(c, "_NET_WM_STRUT");
    QList<Strut> struts;
    for (xcb_window_t client :
         property<xcb_window_t>(c, rootWindow(c), clientList, XCB_ATOM_WINDOW)) {
        const QList<uint32_t> p = property<uint32_t>(c, client, partial, XCB_ATOM_CARDINAL);
        if (const auto strut = strutFromPartial(p)) {
            struts.append(*strut);
            continue;
        }
        const QList<uint32_t> l = property<uint32_t>(c, client, legacy, XCB_ATOM_CARDINAL);
        if (const auto strut = strutFromLegacy(l, rootSize))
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
    xcb_connection_t *c = connection();
    if (!c)
        return {};
    const QList<xcb_window_t> check = property<xcb_window_t>(
        c, rootWindow(c), atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.isEmpty())
        return {};
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, check.first(), atom(c, "_NET_WM_NAME"), utf8, 0, 256),
            nullptr),
        &free);
    if (!reply || reply->format != 8 || reply->type != utf8)
        return {};
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

} // namespace x11
