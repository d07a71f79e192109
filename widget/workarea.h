// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <optional>
#include <span>

// Space a panel reserves along the root window's edges (EWMH _NET_WM_STRUT_PARTIAL):
// widths are distances from the root's edges, ranges are inclusive root coordinates.
struct Strut {
    int left = 0, right = 0, top = 0, bottom = 0;
    int leftStartY = 0, leftEndY = 0;
    int rightStartY = 0, rightEndY = 0;
    int topStartX = 0, topEndX = 0;
    int bottomStartX = 0, bottomEndX = 0;
};

// From the 12 values of _NET_WM_STRUT_PARTIAL; nullopt when fewer are given.
std::optional<Strut> strutFromPartial(std::span<const quint32> values);
// From the 4 values of _NET_WM_STRUT, which reserve along the whole root edge.
std::optional<Strut> strutFromLegacy(std::span<const quint32> values, const QSize &rootSize);

// The monitor's area less what the panels' struts reserve on it.
QRect workAreaFor(const QRect &monitor, const QSize &rootSize, const QList<Strut> &struts);

// Each monitor's work area: the monitor less the panels' struts, and, where
// the desktop publishes only the root's one work area (_NET_WORKAREA, as
// GNOME Shell does for its top bar, which is no X window), less what lies
// outside that too. With several monitors and struts to go by, the one
// area is left out: it spans all monitors and would cut a monitor by a
// panel on another.
QList<QRect> workAreasFor(const QList<QRect> &monitors, const QSize &rootSize,
                          const QList<Strut> &struts, const std::optional<QRect> &published);

// Index of the monitor holding the largest part of the window, or of the nearest one
// when the window lies on none; -1 only when there are no monitors.
int monitorForWindow(const QList<QRect> &monitors, const QRect &window);
