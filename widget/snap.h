// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Distance in pixels within which a window edge jumps onto a work-area edge.
constexpr int SnapBuffer = 10;

// Adjusts a proposed top-left corner so that window edges closer than SnapBuffer
// to an edge of the work area sit flush with it. (0, 0) is left alone.
QPoint SnapWindowPosition(QPoint proposed, QSize windowSize, const QRect &workArea);
