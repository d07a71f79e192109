// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Who decides where the window is, and whether the X server knows it.
enum class Placement {
    ByProgram,          // X11 window managers; mutter and kwin through XWayland
    ByCompositor,       // weston, wlroots compositors: X knows where they put the window
    ByCompositorUnseen, // native Wayland: no coordinates at all
    ByLayerShell,       // native Wayland, a layer surface: placed by its margins
};

// What the program learns of its desktop. The platform's part costs nothing;
// the window manager's part costs X round trips.
struct PlatformFacts {
    QString platform;        // Qt's platform name
    bool xwayland = false;   // X runs through XWayland
    bool layerShell = false; // the Wayland compositor offers layer-shell, and it is built in
};

struct WindowManagerFacts {
    QString name; // the running window manager's _NET_WM_NAME, empty without one
    // The window states _NET_SUPPORTED lists, by name; nullopt when the
    // window manager lists nothing.
    std::optional<QStringList> supported;
};

// What follows from the platform alone: known before the window exists.
struct PlatformAbilities {
    // The program talks to an X server: the window's shape, its states and
    // its place on the root go through X.
    bool x11 = false;
    // The desktop draws the program's windows by their alpha channel alone:
    // a native Wayland session, or X11 through XWayland, where the Wayland
    // compositor draws X windows itself. wlroots compositors and weston
    // ignore the X shape and _NET_WM_WINDOW_OPACITY there; mutter and kwin
    // honour them, and honour the alpha channel just as well.
    bool compositesByAlpha = false;
    // The platform tells the program where its window is: native Wayland tells
    // no client.
    bool tellsPlace = true;
    // The window is a layer surface: on native Wayland where the compositor
    // offers layer-shell. The program places it itself, by its margins.
    bool layerShell = false;
};

struct DesktopAbilities {
    PlatformAbilities platform;
    Placement placement = Placement::ByProgram;
    // The window manager may be asked for these states: one that lists what
    // it supports is asked only for that (weston's X window manager, asked
    // for states it lacks, left the window deaf to its close).
    bool asksAbove = true;
    bool asksSkipTaskbar = true;

    // Only where the program places its window can it carry out a drag
    // itself (and snap it); elsewhere the compositor runs the move. There
    // too the states are asked for again once the window is placed.
    bool programPlaces() const {
        return placement == Placement::ByProgram || placement == Placement::ByLayerShell;
    }
    // Whether X coordinates tell where the window is.
    bool positionKnown() const { return placement != Placement::ByCompositorUnseen; }
};

PlatformAbilities platformAbilities(const PlatformFacts &facts);
DesktopAbilities desktopAbilities(const PlatformFacts &platform,
                                  const WindowManagerFacts &windowManager);
