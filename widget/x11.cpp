// SPDX-License-Identifier: MIT
#include "widget/x11.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include "widget/workarea.h"

namespace x11 {
namespace {

// Talks to the X server over Qt's own connection to set window class, state, position and shape,
// and to read panel reservations and facts about the window manager. Without that connection the
// functions do nothing or return an empty or fallback value, so they can be called on other
// platforms too. The EWMH calls share one table of atoms: prepare() can send its requests early,
// and the first call that needs the table waits for the replies. Queries block until the server
// answers, while most writes are queued and flushed at once.
xcb_connection_t *connection() {
    auto *native = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

// The EWMH atoms of the application's connection: asked for all at once on
// first use, their answers collected when first needed, and kept until the
// application goes.
class Ewmh {
public:
    // Sends the requests, once per connection.
    void request() {
        xcb_connection_t *c = connection();
        // Having asked this connection already also ends here, which lets ready() call this
        // freely.
        if (!c || c == m_connection)
            return;
        // Atoms hold for one connection, so what an earlier one left is dropped first.
        release();
        m_connection = c;
        m_cookies = xcb_ewmh_init_atoms(c, &m_ewmh);
        // The connection ends with the application.
        QObject::connect(qApp, &QObject::destroyed, [this] { release(); });
    }

    // nullptr when not on X11 or when an atom has no answer.
    xcb_ewmh_connection_t *ready() {
        request();
        // The replies call frees the cookie array, so the member is cleared in the same step;
        // later calls skip this and go by m_valid.
        if (m_cookies)
            m_valid = xcb_ewmh_init_atoms_replies(&m_ewmh, std::exchange(m_cookies, nullptr),
                                                  nullptr) != 0;
        return m_valid ? &m_ewmh : nullptr;
    }

private:
    // Cookies still present mean the replies were never collected, so the array has to be freed
    // here along with the table; after collection the table alone is left. This frees memory and
    // sends nothing, so it can run when the connection has already gone.
    void release() {
        if (m_cookies) {
            free(std::exchange(m_cookies, nullptr));
            xcb_ewmh_connection_wipe(&m_ewmh);
        } else if (m_valid) {
            xcb_ewmh_connection_wipe(&m_ewmh);
        }
        m_valid = false;
        m_connection = nullptr;
    }

    // The connection the table was requested for, null before the first request and after a
    // release.
    xcb_connection_t *m_connection = nullptr;
    xcb_ewmh_connection_t m_ewmh{};
    // Set between sending the requests and collecting their replies, null otherwise.
    xcb_intern_atom_cookie_t *m_cookies = nullptr;
    bool m_valid = false;
};

Ewmh &ewmh() {
    static Ewmh table;
    return table;
}

// The first screen's, as the program's windows are on it.
constexpr int ScreenNumber = 0;

// The iterator starts at the first screen, which matches ScreenNumber.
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

// The reply's values when it holds the type asked for in the format given.
template <typename T> std::span<const T> values(const PropertyReply &reply, xcb_atom_t type) {
    // A property that does not exist comes back with type None and fails here, giving an empty
    // span that the strut parsers reject by its length.
    if (!reply || reply->type != type || reply->format != sizeof(T) * 8)
        return {};
    // The length is in bytes: 48 bytes make 12 values of 32 bits. The span points into the reply,
    // so the reply must outlive it.
    return {static_cast<const T *>(xcb_get_property_value(reply.get())),
            std::size_t(xcb_get_property_value_length(reply.get())) / sizeof(T)};
}

PropertyReply propertyReply(xcb_connection_t *c, xcb_get_property_cookie_t cookie) {
    return {xcb_get_property_reply(c, cookie, nullptr), &free};
}

// Sends a message asking the window manager for the change instead of writing the property,
// because the state of a mapped window is the window manager's to maintain. One message carries up
// to two states; XCB_ATOM_NONE leaves the second unused.
void requestState(xcb_ewmh_connection_t *e, QWidget *window, bool add, xcb_atom_t first,
                  xcb_atom_t second) {
    xcb_ewmh_request_change_wm_state(e, ScreenNumber, windowId(window),
                                     add ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE, first,
                                     second, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_flush(e->connection);
}

// A panel's reservation: _NET_WM_STRUT_PARTIAL, else the older _NET_WM_STRUT.
struct StrutCookies {
    xcb_get_property_cookie_t partial;
    xcb_get_property_cookie_t legacy;
};

std::optional<Strut> strutReply(xcb_connection_t *c, StrutCookies cookies, const QSize &rootSize) {
    const PropertyReply partial = propertyReply(c, cookies.partial);
    // Collected even when the newer property suffices, as an unread reply would stay queued in the
    // connection.
    const PropertyReply legacy = propertyReply(c, cookies.legacy);
    if (auto strut = strutFromPartial(values<quint32>(partial, XCB_ATOM_CARDINAL)))
        return strut;
    return strutFromLegacy(values<quint32>(legacy, XCB_ATOM_CARDINAL), rootSize);
}

// Writes the WM_CLASS property as each native window is created, before
// Qt maps it: window managers read it when a window is mapped.
class WindowClassWriter : public QObject {
public:
    // The application is the parent and deletes the writer when it goes.
    explicit WindowClassWriter(QByteArray property)
        : QObject(qApp), m_property(std::move(property)) {}
    // Affects windows created from now on; those that exist keep the value already written.
    void setClass(QByteArray property) { m_property = std::move(property); }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated) {
            // Surfaces that are not windows can send this event too, and the cast leaves them out.
            if (auto *window = qobject_cast<QWindow *>(watched))
                write(xcb_window_t(window->winId()));
        }
        // The event is only observed, so Qt's own handling must go on.
        return false;
    }

private:
    // Nothing is flushed here: Qt's later map request uses the same connection, so the server
    // handles this write first. In format 8 the length counts bytes, including the NUL after each
    // name.
    void write(xcb_window_t window) const {
        if (xcb_connection_t *c = connection())
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                                XCB_ATOM_STRING, 8, quint32(m_property.size()),
                                m_property.constData());
    }

    QByteArray m_property;
};

} // namespace

bool available() {
    return connection() != nullptr;
}

void keepWindowClass(const QByteArray &property) {
    if (!connection())
        return;
    // The pointer turns null when the application deletes the writer, so a later application gets
    // a new one instead of a dangling pointer. While a writer lives, it is updated, not joined by
    // a second filter.
    static QPointer<WindowClassWriter> writer;
    if (writer) {
        writer->setClass(property);
        return;
    }
    writer = new WindowClassWriter(property);
    qApp->installEventFilter(writer);
}

void flush() {
    if (xcb_connection_t *c = connection())
        xcb_flush(c);
}

// Called early, this lets the atom replies travel while the program does other work, which
// shortens the wait in the first function that needs them.
void prepare() {
    ewmh().request();
}

std::optional<quint8> extensionOpcode(std::string_view name) {
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    const std::unique_ptr<xcb_query_extension_reply_t, decltype(&free)> reply(
        xcb_query_extension_reply(c, xcb_query_extension(c, uint16_t(name.size()), name.data()),
                                  nullptr),
        &free);
    // The server also replies for an extension it does not have, with present set to 0, so a reply
    // alone proves nothing.
    if (!reply || !reply->present)
        return std::nullopt;
    return reply->major_opcode;
}

bool serverIsXWayland() {
    return extensionOpcode("XWAYLAND").has_value();
}

// Writes the property directly, which suits a window that is not mapped yet, since the window
// manager reads it on mapping. For a mapped window use the request functions. States already in
// the property are read first and kept.
void writeInitialState(QWidget *window, bool above) {
    xcb_ewmh_connection_t *e = ewmh().ready();
    if (!e)
        return;
    const xcb_window_t id = windowId(window);
    QList<xcb_atom_t> states;
    xcb_ewmh_get_atoms_reply_t current;
    // The reply structure is filled on success alone, so it is read and wiped inside this branch;
    // on failure the list starts empty.
    if (xcb_ewmh_get_wm_state_reply(e, xcb_ewmh_get_wm_state(e, id), &current, nullptr)) {
        states = QList<xcb_atom_t>(current.atoms, current.atoms + current.atoms_len);
        xcb_ewmh_get_atoms_reply_wipe(&current);
    }
    // Removed first and added again below if wanted, so that an old entry does not survive a call
    // with above = false.
    states.removeAll(e->_NET_WM_STATE_ABOVE);
    QList<xcb_atom_t> wanted{e->_NET_WM_STATE_SKIP_TASKBAR, e->_NET_WM_STATE_SKIP_PAGER};
    if (above)
        wanted.append(e->_NET_WM_STATE_ABOVE);
    for (xcb_atom_t state : wanted) {
        // Skips states already listed, so repeated calls do not pile up duplicates.
        if (!states.contains(state))
            states.append(state);
    }
    xcb_ewmh_set_wm_state(e, id, uint32_t(states.size()), states.data());
    xcb_flush(e->connection);
}

void requestSkipTaskbar(QWidget *window) {
    if (xcb_ewmh_connection_t *e = ewmh().ready())
        requestState(e, window, true, e->_NET_WM_STATE_SKIP_TASKBAR, e->_NET_WM_STATE_SKIP_PAGER);
}

void requestAbove(QWidget *window, bool above) {
    if (xcb_ewmh_connection_t *e = ewmh().ready())
        requestState(e, window, above, e->_NET_WM_STATE_ABOVE, XCB_ATOM_NONE);
}

std::optional<QPoint> rootPosition(QWidget *window) {
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = rootWindow(c);
    // Asks where the window's own (0, 0) lies on the root, which gives the client area's corner
    // even when the window manager has put the window inside a frame.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> reply(
        xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, windowId(window), root, 0, 0), nullptr),
        &free);
    if (!reply)
        return std::nullopt;
    return QPoint(reply->dst_x, reply->dst_y);
}

std::optional<QPoint> pointerPosition() {
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&free)> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, rootWindow(c)), nullptr), &free);
    if (!reply)
        return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}

void moveTo(QWidget *window, QPoint screenPixel) {
    xcb_connection_t *c = connection();
    if (!c)
        return;
    // Negative coordinates keep their bit pattern: -10 is sent as 0xfffffff6 and read as -10
    // again.
    const uint32_t values[] = {uint32_t(screenPixel.x()), uint32_t(screenPixel.y())};
    xcb_configure_window(c, windowId(window), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c);
}

QList<QRect> monitorWorkAreas(const QList<QRect> &monitors) {
    xcb_ewmh_connection_t *e = ewmh().ready();
    // Without the atoms no panel can be looked up, so whole monitors count as work areas.
    if (!e)
        return monitors;
    xcb_connection_t *c = e->connection;
    const xcb_screen_t *screen = e->screens[ScreenNumber];
    const QSize rootSize(screen->width_in_pixels, screen->height_in_pixels);
    // Every panel's struts and the root's work area asked for at once: one
    // round trip, not two per window.
    const xcb_get_property_cookie_t workareaCookie = xcb_ewmh_get_workarea(e, ScreenNumber);
    const xcb_get_property_cookie_t desktopCookie = xcb_ewmh_get_current_desktop(e, ScreenNumber);
    QList<StrutCookies> cookies;
    xcb_ewmh_get_windows_reply_t clients;
    // The struts can be asked for once the window ids are here, so this reply is awaited first;
    // the strut replies are read in the last loop, after all their requests have been sent.
    if (xcb_ewmh_get_client_list_reply(e, xcb_ewmh_get_client_list(e, ScreenNumber), &clients,
                                       nullptr)) {
        for (const xcb_window_t client : std::span(clients.windows, clients.windows_len))
            cookies.append(
                {xcb_ewmh_get_wm_strut_partial(e, client), xcb_ewmh_get_wm_strut(e, client)});
        xcb_ewmh_get_windows_reply_wipe(&clients);
    }
    // One area per desktop; the current desktop's, else the first's.
    std::optional<QRect> published;
    xcb_ewmh_get_workarea_reply_t workarea;
    const bool hasWorkarea = xcb_ewmh_get_workarea_reply(e, workareaCookie, &workarea, nullptr);
    uint32_t current = 0;
    // Sets the index again because a failed call need not leave it untouched.
    if (!xcb_ewmh_get_current_desktop_reply(e, desktopCookie, &current, nullptr))
        current = 0;
    if (hasWorkarea) {
        const std::span areas(workarea.workarea, workarea.workarea_len);
        // The index is checked against the list: desktop 2 with a single published area uses that
        // area, and an empty list gives none.
        const xcb_ewmh_geometry_t *area =
            current < areas.size() ? &areas[current] : (areas.empty() ? nullptr : &areas[0]);
        // The sizes are unsigned 32-bit values, so they are bounded before the conversion to int.
        // The origin goes through qint32, which turns 0xffffffff into -1.
        if (area && area->width > 0 && area->height > 0 && area->width <= 65535 &&
            area->height <= 65535)
            published = QRect(int(qint32(area->x)), int(qint32(area->y)), int(area->width),
                              int(area->height));
        xcb_ewmh_get_workarea_reply_wipe(&workarea);
    }
    QList<Strut> struts;
    for (const StrutCookies &client : std::as_const(cookies)) {
        // Clients without a reservation are left out. If none has one, the list stays empty and
        // the published area is used even with several monitors.
        if (const auto strut = strutReply(c, client, rootSize))
            struts.append(*strut);
    }
    return workAreasFor(monitors, rootSize, struts, published);
}

WindowManagerFacts windowManager() {
    xcb_ewmh_connection_t *e = ewmh().ready();
    if (!e)
        return {};
    // Both asked at once; the name then needs the checking window's id.
    const xcb_get_property_cookie_t supportedCookie = xcb_ewmh_get_supported(e, ScreenNumber);
    const xcb_get_property_cookie_t checkCookie =
        xcb_ewmh_get_supporting_wm_check(e, e->screens[ScreenNumber]->root);
    WindowManagerFacts facts;
    xcb_ewmh_get_atoms_reply_t supported;
    if (xcb_ewmh_get_supported_reply(e, supportedCookie, &supported, nullptr)) {
        const std::span listed(supported.atoms, supported.atoms_len);
        const std::pair<xcb_atom_t, const char *> states[] = {
            {e->_NET_WM_STATE_ABOVE, "_NET_WM_STATE_ABOVE"},
            {e->_NET_WM_STATE_SKIP_TASKBAR, "_NET_WM_STATE_SKIP_TASKBAR"},
            {e->_NET_WM_STATE_SKIP_PAGER, "_NET_WM_STATE_SKIP_PAGER"},
        };
        // Now set though still empty, which tells a window manager that lists none of these states
        // from one whose list could not be read.
        facts.supported.emplace();
        for (const auto &[atom, name] : states) {
            if (std::find(listed.begin(), listed.end(), atom) != listed.end())
                facts.supported->append(QLatin1String(name));
        }
        xcb_ewmh_get_atoms_reply_wipe(&supported);
    }
    xcb_window_t check = XCB_WINDOW_NONE;
    // Without a checking window the name stays unset, but the supported states found above are
    // still returned.
    if (!xcb_ewmh_get_supporting_wm_check_reply(e, checkCookie, &check, nullptr))
        return facts;
    xcb_ewmh_get_utf8_strings_reply_t name;
    if (xcb_ewmh_get_wm_name_reply(e, xcb_ewmh_get_wm_name(e, check), &name, nullptr)) {
        // The length is passed because the reply's text need not end in a NUL; the copy is made
        // before the reply is wiped.
        facts.name = QString::fromUtf8(name.strings, qsizetype(name.strings_len));
        xcb_ewmh_get_utf8_strings_reply_wipe(&name);
    }
    return facts;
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
    // QRegion yields its rectangles in bands sorted by y, then x, as the ordering argument
    // promises the server. An empty region sends no rectangles, which leaves the window with an
    // empty shape and not with its default one.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED,
                         windowId(window), 0, 0, uint32_t(rects.size()), rects.data());
    xcb_flush(c);
}

} // namespace x11
