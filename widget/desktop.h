// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QRect>

#include "widget/placementpolicy.h"
#include "widget/screenunits.h"

// Whether the desktop draws this program's windows by their alpha channel
// alone: a native Wayland session, or X11 through XWayland, where the Wayland
// compositor draws X windows itself. wlroots compositors and weston ignore
// the X shape and _NET_WM_WINDOW_OPACITY there; mutter and kwin honour them,
// and honour the alpha channel just as well.
bool desktopCompositesByAlpha();

// Where this desktop lets the program place its window. Only where the
// program places it can it carry out a drag itself (and snap it); elsewhere
// the compositor runs the move.
Placement desktopPlacement();

// The application's screens with their scale factors, to convert what X
// says in screen pixels into Qt's device-independent pixels.
ScreenUnits desktopUnits();

// Each monitor's rectangle, and its work area, in device-independent
// pixels, in the order of QGuiApplication::screens().
QList<QRect> desktopMonitors();
QList<QRect> desktopWorkAreas();
