// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QtGlobal>

// One screen as Qt shows it: its geometry in device-independent pixels and
// its scale factor (QScreen::geometry(), QScreen::devicePixelRatio()).
struct ScreenScale {
    QRect geometry;
    qreal factor = 1;
};

// Converts between the X server's screen pixels and Qt's device-independent
// pixels the way Qt does: each screen keeps its top-left corner where the X
// server has it, and the rest of it is scaled by the screen's factor.
// Positions, struts and work areas read from X are converted once, here.
class ScreenUnits {
public:
    ScreenUnits() = default;
    explicit ScreenUnits(QList<ScreenScale> screens);

    // Each screen's rectangle in screen pixels, in the order given.
    QList<QRect> nativeGeometries() const;

    // A point in screen pixels, scaled by the screen that holds it (or the
    // nearest one).
    QPoint toDeviceIndependent(QPoint native) const;
    // A point in device-independent pixels, scaled by the screen that holds
    // it (or the nearest one), as Qt places a window's corner.
    QPoint toNative(QPoint deviceIndependent) const;
    // The same for a pointer, which Qt places between device-independent
    // pixels at scales above 1.
    QPointF toNative(QPointF deviceIndependent) const;

    // Screen `index`'s scale factor (1 for no such screen).
    qreal factor(int index) const;

    // An area of screen `index` in screen pixels, shrunk to whole
    // device-independent pixels inside it (a work area stays clear of the
    // panels around it).
    QRect areaToDeviceIndependent(int index, const QRect &native) const;

private:
    int holding(QPoint deviceIndependent) const;

    QList<ScreenScale> m_screens;
};
