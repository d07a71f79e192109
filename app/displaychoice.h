// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Which of Qt's platforms the widget starts on. X11 comes first, also in a
// Wayland session (through XWayland), because only there can the widget
// place itself and stay on top; natively on Wayland the compositor decides
// both.
enum class DisplayChoice {
    AsChosen, // QT_QPA_PLATFORM names one: the user's choice stands
    X11,
    Wayland,
    None, // nothing to show the widget on
};

DisplayChoice chooseDisplay(bool platformChosen, const std::function<bool()> &x11Reachable,
                            const std::function<bool()> &waylandReachable);

// Whether a connection to the X server named by DISPLAY succeeds.
bool x11Reachable();

// Whether the Wayland compositor named by WAYLAND_SOCKET or WAYLAND_DISPLAY
// (default wayland-0, under XDG_RUNTIME_DIR unless absolute) accepts a
// connection.
bool waylandReachable();
