// SPDX-License-Identifier: MIT
#include "app/displaychoice.h"

#include <QtGlobal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Turns three flags into Qt's semicolon-separated platform list, and tests by a trial connection,
// closed at once, whether a Wayland socket answers. With X11 named and Wayland usable but no
// layer-shell, the list is "xcb;wayland;offscreen".
QByteArray platformsToTry(bool x11Named, bool waylandUsable, bool layerShell) {
    const bool waylandFirst = waylandUsable && layerShell;
    QByteArray platforms;
    if (waylandFirst)
        platforms += "wayland;";
    if (x11Named)
        platforms += "xcb;";
    if (waylandUsable && !waylandFirst)
        platforms += "wayland;";
    return platforms + NoDisplayPlatform;
}

bool waylandReachable() {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true; // an inherited, already connected socket
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty())
        path = "wayland-0";
    // With XDG_RUNTIME_DIR=/run/user/1000, wayland-0 becomes /run/user/1000/wayland-0; an absolute
    // path is used as it stands.
    if (!path.startsWith('/')) {
        const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
        if (runtimeDir.isEmpty())
            return false;
        path = runtimeDir + '/' + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path of exactly the array's size is refused too, so that a zero byte remains after the
    // copied name.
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
