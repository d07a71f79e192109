// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QRect>

#include "widget/desktopabilities.h"
#include "widget/screenunits.h"

// What the desktop can do (see desktopAbilities), decided once, when first
// read: the window manager is asked then, over X.
const DesktopAbilities &desktop();

// What follows from the platform alone, the same as desktop().platform,
// decided without asking the X server: what the window's construction and
// its first paint read.
const PlatformAbilities &desktopPlatform();

// The application's screens with their scale factors, to convert what X
// says in screen pixels into Qt's device-independent pixels.
ScreenUnits desktopUnits();

// Each monitor's rectangle, and its work area, in device-independent
// pixels, in the order of QGuiApplication::screens().
QList<QRect> desktopMonitors();
QList<QRect> desktopWorkAreas();
