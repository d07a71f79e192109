// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Qt's platform that starts whatever else fails: the sign that no display
// could be opened.
inline constexpr char NoDisplayPlatform[] = "offscreen";

// The platforms Qt is to try, in order, when the user named none
// (QT_QPA_PLATFORM): Wayland first where its compositor offers layer-shell
// (the widget is then a layer surface that places itself and stays on top);
// otherwise X11 first where DISPLAY names a server, also in a Wayland
// session (through XWayland), because only there can the widget place
// itself and stay on top; then Wayland where its compositor answers and Qt
// has the plugin; NoDisplayPlatform last. Qt finds out itself whether the X
// server lets the program in, on the one connection it then keeps.
QByteArray platformsToTry(bool x11Named, bool waylandUsable, bool layerShell);

// Whether the Wayland compositor named by WAYLAND_SOCKET or WAYLAND_DISPLAY
// (default wayland-0, under XDG_RUNTIME_DIR unless absolute) accepts a
// connection.
bool waylandReachable();
