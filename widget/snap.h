// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>

// Distance in pixels within which a window edge jumps onto a work-area edge.
constexpr int SnapBuffer = 10;

// Adjusts a proposed top-left corner so that window edges closer than `buffer`
// (SnapBuffer unless given) to an edge of the work area sit flush with it.
// (0, 0) is left alone.
QPoint SnapWindowPosition(QPoint proposed, QSize windowSize, const QRect &workArea,
                          int buffer = SnapBuffer);

// The same on a screen of this scale, in its screen pixels: the window's
// device-independent size and the buffer are scaled as Qt scales them, so
// the window meets a panel's edge on any screen pixel, odd ones at 2 too.
QPoint snapInScreenPixels(QPoint proposed, QSize windowSize, const QRect &workArea, qreal factor);

// A snapped place read back in whole device-independent pixels (the file
// keeps no others) lies up to a screen pixel off the edge it met at a scale
// above 1; this puts it flush again. No place the drag leaves lies that close
// to an edge without meeting it.
QPoint flushAgain(QPoint proposed, QSize windowSize, const QRect &workArea, qreal factor);
