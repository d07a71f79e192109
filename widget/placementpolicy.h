// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Who decides where the window is, and whether the X server knows it.
enum class Placement {
    ByProgram,          // X11 window managers; mutter and kwin through XWayland
    ByCompositor,       // wlroots compositors: X knows where they put the window
    ByCompositorUnseen, // weston, native Wayland: X coordinates say nothing
};

// platform: Qt's platform name; xwayland: whether X runs through XWayland;
// windowManager: the _NET_WM_NAME of the running window manager.
Placement placementPolicy(const QString &platform, bool xwayland, const QString &windowManager);
