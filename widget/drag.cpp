// SPDX-License-Identifier: MIT
// Moving the window by dragging its face, with snapping.
#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <utility>

#include "widget/desktop.h"
#include "widget/faceelements.h"
#include "widget/layershell.h"
#include "widget/pointertravel.h"
#include "widget/snap.h"
#include "widget/tform1.h"
#include "widget/workarea.h"
#include "widget/x11.h"

bool TForm1::startsMove(const QWidget *element) const {
    return element == Image1 || element == Label1 || element == Label2 || element == Label3 ||
           element == Label4 || element == Label5;
}

// The window itself moves on a drag, so that every proposed position can
// go through the snapping rules before it takes effect.
void TForm1::FormMouseDown(Qt::MouseButton button, QPointF globalPos) {
    if (button != Qt::LeftButton && button != Qt::MiddleButton)
        return; // the right button is for the context menu
    if (!desktop().programPlaces()) {
        if (QWindow *window = windowHandle())
            window->startSystemMove();
        return;
    }
    const std::optional<QPoint> real = syncPositionFromServer();
    m_placeToKeep.reset(); // the user places the window now
    m_dragging = true;
    m_dragMoved = false;
    m_pressGlobal = globalPos;
    m_pressTravel = pointertravel::total().value_or(QPointF());
    m_dragByTravel = false;
    m_pressWindowPos = clientPosition();
    // The panels are read once per drag; which monitor's work area applies
    // is decided at every step, from where the window is then.
    m_dragMonitors.clear();
    m_dragWorkAreas.clear();
    m_dragInScreenPixels = x11::available() && desktop().positionKnown();
    if (m_dragInScreenPixels) {
        m_dragUnits = desktopUnits();
        m_pressPointerPixel = pointerPixel(globalPos);
        m_pressScreenPixel = real.value_or(m_dragUnits.toNative(m_pressWindowPos));
        m_lastScreenPixel = m_pressScreenPixel;
        m_dragMonitors = m_dragUnits.nativeGeometries();
        if (ScreenSnap)
            m_dragWorkAreas = x11::monitorWorkAreas(m_dragMonitors);
        return;
    }
    if (!ScreenSnap)
        return;
    m_dragMonitors = desktopMonitors();
    m_dragWorkAreas = desktopWorkAreas();
    // A layer surface learns what the bars leave free from the compositor,
    // a moment later; the drag then snaps to it from where it is.
    if (desktopPlatform().layerShell)
        layershell::learnUsableSizes(this, [this] {
            if (!m_dragging || !ScreenSnap)
                return;
            m_dragWorkAreas = desktopWorkAreas();
            dragTo(m_lastPointer);
        });
}

// Where the pointer is in the desktop's coordinates. Native Wayland tells
// only where it is on the window, and the window is where the program put
// it. During a drag, a layer surface follows the pointer's own motion where
// the compositor reports it (sway counts positions on the surface from where
// it was at the press); KWin reports none for pointers that move by absolute
// positions, and there the position on the surface, as it was when the
// compositor sent it, tells.
QPointF TForm1::pointerOnDesktop(const QMouseEvent *event) {
    if (desktopPlatform().tellsPlace)
        return event->globalPosition();
    const bool layerShell = desktopPlatform().layerShell;
    const QPointF onSurface =
        QPointF(layerShell ? m_appliedPlace : clientPosition()) + event->scenePosition();
    if (!layerShell || !m_dragging)
        return onSurface;
    const std::optional<QPointF> travel = pointertravel::total();
    if (travel && *travel != m_pressTravel)
        m_dragByTravel = true;
    return m_dragByTravel ? m_pressGlobal + (*travel - m_pressTravel) : onSurface;
}

// The pointer's path is added up in fractions of a pixel, so that at a
// fractional scale the window keeps to the pointer however far it goes.
void TForm1::dragTo(QPointF globalPos) {
    if (!m_dragging)
        return;
    m_lastPointer = globalPos;
    const QPoint delta = (globalPos - m_pressGlobal).toPoint();
    if (delta.manhattanLength() >= QApplication::startDragDistance())
        m_dragMoved = true;
    if (m_dragInScreenPixels) {
        const QPoint target = screenPixelTarget(globalPos);
        if (target != m_lastScreenPixel)
            placeAtScreenPixel(target);
        return;
    }
    QPoint target = m_pressWindowPos + delta;
    if (ScreenSnap) {
        const int index = monitorForWindow(m_dragMonitors, geometry());
        if (index >= 0 && index < m_dragWorkAreas.size())
            target = SnapWindowPosition(target, size(), m_dragWorkAreas.at(index));
    }
    if (target != clientPosition())
        placeAt(target);
}

// Where the pointer is now, asked of the X server: Qt's events have it only
// to the nearest device-independent pixel.
QPoint TForm1::pointerPixel(QPointF globalPos) const {
    return x11::pointerPosition().value_or(m_dragUnits.toNative(globalPos).toPoint());
}

// The window keeps to the pointer screen pixel for screen pixel, and snaps
// with the buffer scaled by the monitor it is on.
QPoint TForm1::screenPixelTarget(QPointF globalPos) const {
    QPoint target = m_pressScreenPixel + (pointerPixel(globalPos) - m_pressPointerPixel);
    if (!ScreenSnap)
        return target;
    const qreal corner =
        m_dragUnits.factor(monitorForWindow(m_dragMonitors, QRect(m_lastScreenPixel, QSize(1, 1))));
    const int index = monitorForWindow(m_dragMonitors, QRect(m_lastScreenPixel, size() * corner));
    if (index >= 0 && index < m_dragWorkAreas.size())
        target = snapInScreenPixels(target, size(), m_dragWorkAreas.at(index),
                                    m_dragUnits.factor(index));
    return target;
}

// Qt's own move would round the place to a whole device-independent pixel;
// it learns the place from the X server instead.
void TForm1::placeAtScreenPixel(QPoint screenPixel) {
    m_lastScreenPixel = screenPixel;
    m_ownPlace = desktopUnits().toDeviceIndependent(screenPixel);
    x11::moveTo(this, screenPixel);
}

void TForm1::endDrag() {
    if (!std::exchange(m_dragging, false))
        return;
    // A layer surface dropped onto another output moves there now.
    if (desktopPlatform().layerShell)
        moveLayerSurface();
}

void TForm1::FormMouseMove() {
    RefreshDate();
}

void TForm1::mousePressEvent(QMouseEvent *event) {
    FormMouseDown(event->button(), pointerOnDesktop(event));
}

void TForm1::mouseMoveEvent(QMouseEvent *event) {
    if (m_dragging)
        dragTo(pointerOnDesktop(event));
    else
        FormMouseMove();
}

void TForm1::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton)
        openPopupMenu(event->globalPosition().toPoint());
    else
        endDrag();
}
