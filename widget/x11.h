#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

// Thin access to the X server for what Qt does not offer. Every function
// does nothing when the program does not run on X11.
namespace x11 {

bool available();

// Sends Qt's buffered requests now: property changes made outside an X event
// would otherwise wait for the next one.
void flush();

// Keeps the window off taskbars and pagers. Before mapping the state is
// written directly; on a mapped window the window manager is asked.
void setSkipTaskbar(QWidget *window, bool mapped);

// Work area of each monitor, from the panels' struts.
QList<QRect> monitorWorkAreas(const QList<QRect> &monitors, const QSize &rootSize);

} // namespace x11
