// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <optional>
#include <string_view>

#include "widget/desktopabilities.h"

// Thin access to the X server for what Qt does not offer. Every function
// does nothing when the program does not run on X11.
namespace x11 {

bool available();

// Asks the X server for the atoms the functions below use, without waiting
// for the answer: called early, the first of them then need not wait.
void prepare();

// The major opcode of an extension the X server offers, asked by name in
// the core protocol: no extension library is needed for it.
std::optional<quint8> extensionOpcode(std::string_view name);
// Whether the X server is XWayland: it offers the XWAYLAND extension.
bool serverIsXWayland();

// Sends Qt's buffered requests now: property changes made outside an X event
// would otherwise wait for the next one.
void flush();

// Writes this WM_CLASS property (see windowclass.h) on every native window
// the application creates from now on, over the one Qt wrote.
void keepWindowClass(const QByteArray &property);

// Window manager state the program keeps itself: off taskbars and pagers
// always, above other windows when asked. Qt is kept out of the
// stay-on-top state because it re-creates the native window at the next
// show after a change, which loses the other states.
//
// Before mapping the state is written directly (Qt merges its own into it);
// on a mapped window the window manager is asked, and only for states it
// supports (see DesktopAbilities).
void writeInitialState(QWidget *window, bool above);
void requestSkipTaskbar(QWidget *window);
void requestAbove(QWidget *window, bool above);

// Where the window really is on the screen, in screen pixels. Qt's own idea
// can miss the window manager's placement when it reparents the window.
std::optional<QPoint> rootPosition(QWidget *window);

// Where the pointer is, in screen pixels. Qt's mouse events round it to a
// whole device-independent pixel.
std::optional<QPoint> pointerPosition();

// Asks for the window's corner at this screen pixel. At a scale above 1 Qt
// places windows only on the screen pixels of whole device-independent ones;
// Qt learns the new place from the X server, as after any move.
void moveTo(QWidget *window, QPoint screenPixel);

// Sets the window's shape to a region in device pixels, the window's own
// pixels at any scale: Qt's mask is in device-independent pixels.
void setShape(QWidget *window, const QRegion &devicePixels);

// The running window manager's name and the window states it lists as
// supported.
WindowManagerFacts windowManager();

// Work area of each monitor (in screen pixels, as are the monitors), from
// the panels' struts and the root's _NET_WORKAREA (see workAreasFor).
QList<QRect> monitorWorkAreas(const QList<QRect> &monitors);

} // namespace x11
