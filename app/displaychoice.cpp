// SPDX-License-Identifier: MIT
#include "app/displaychoice.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

DisplayChoice chooseDisplay(bool platformChosen, const std::function<bool()> &x11,
                            const std::function<bool()> &wayland) {
    if (platformChosen)
        return DisplayChoice::AsChosen;
    if (x11())
        return DisplayChoice::X11;
    if (wayland())
        return DisplayChoice::Wayland;
    return DisplayChoice::None;
}

bool x11Reachable() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

bool waylandReachable() {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true; // an inherited, already connected socket
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty())
        path = "wayland-0";
    if (!path.startsWith('/')) {
        const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
        if (runtimeDir.isEmpty())
            return false;
        path = runtimeDir + '/' + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}
