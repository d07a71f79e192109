// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// How much of the window must lie on a monitor for a person to grab it.
constexpr int ReachableSide = 20;

// Whether some ReachableSide by ReachableSide square of the window lies on
// one monitor.
bool withinReach(const QRect &window, const QList<QRect> &monitors);

// The place nearest the window's that lies wholly inside the work area of
// the nearest monitor (top-left aligned where the window is larger); the
// window's own place without monitors.
QPoint nearestPlaceInside(const QRect &window, const QList<QRect> &monitors,
                          const QList<QRect> &workAreas);
