// SPDX-License-Identifier: MIT
// Where the window is: its own corner, as the window manager placed it.
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "widget/desktop.h"
#include "widget/reach.h"
#include "widget/snap.h"
#include "widget/tform1.h"
#include "widget/workarea.h"
#include "widget/x11.h"

// Once the window manager has taken the window in: learn where it really
// put the window, and ask again for the place the window was shown at if
// the window manager chose another one although that place lies at least
// partly on a monitor, where a drag could have put it. fluxbox, for one,
// re-places every window whose top-left corner would lie above or left of
// the screen, counting its title bar even for a window without one, so a
// widget kept at the top edge would not come back there. A place on no
// monitor is left to the window manager, and so is the place after a drag
// that began meanwhile.
void TForm1::settlePlacement() {
    const std::optional<QPoint> wanted = std::exchange(m_placeToKeep, std::nullopt);
    if (!isVisible())
        return;
    // A compositor busy at the mapping may have dropped the states written
    // before it (seen with mutter); asking again changes nothing otherwise.
    const DesktopAbilities &abilities = desktop();
    if (abilities.programPlaces()) {
        if (abilities.asksSkipTaskbar)
            x11::requestSkipTaskbar(this);
        if (m_stayOnTop && abilities.asksAbove)
            x11::requestAbove(this, true);
    }
    const std::optional<QPoint> real = syncPositionFromServer();
    if (!abilities.programPlaces())
        return;
    if (wanted && *wanted != clientPosition()) {
        const QRect rect(*wanted, size());
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (std::any_of(screens.begin(), screens.end(), [&](const QScreen *screen) {
                return screen->geometry().intersects(rect);
            })) {
            placeAt(*wanted);
            return;
        }
    }
    if (real)
        keepFlushToEdges(*real);
}

// The file keeps whole device-independent pixels, so at a scale above 1 a
// window snapped to a panel's edge on an odd screen pixel comes back a
// screen pixel off it; it is put flush again.
void TForm1::keepFlushToEdges(QPoint real) {
    if (!ScreenSnap || m_dragging || !x11::available())
        return;
    const ScreenUnits units = desktopUnits();
    const QList<QRect> monitors = units.nativeGeometries();
    const int index = monitorForWindow(monitors, QRect(real, QSize(1, 1)));
    const QList<QRect> areas = x11::monitorWorkAreas(monitors);
    if (index < 0 || index >= areas.size())
        return;
    const QPoint flush = flushAgain(real, size(), areas.at(index), units.factor(index));
    if (flush != real)
        placeAtScreenPixel(flush);
}

// Positions here are the window's own top-left corner (geometry()), never
// pos(): for a top-level window pos() is the window manager's frame, and a
// frameless window has none, yet Qt may keep frame margins it measured
// while the window manager was still framing the window (fluxbox frames it
// with a title bar first). move() would then place the window off by those
// margins. Native Wayland tells no program where its window is, and Qt then
// has it at (0, 0) once shown: there the window is where the program last
// put it.
QPoint TForm1::clientPosition() const {
    return desktopPlatform().tellsPlace ? geometry().topLeft() : m_ownPlace;
}

void TForm1::placeAt(QPoint topLeft) {
    m_ownPlace = topLeft;
    setGeometry(QRect(topLeft, size()));
    if (desktopPlatform().layerShell)
        moveLayerSurface();
}

// Compared in screen pixels: at a fractional scale a device-independent
// position has no exact screen pixel, and converting back and forth would
// creep by a pixel at each press. Returns where the server has the window.
std::optional<QPoint> TForm1::syncPositionFromServer() {
    if (!isVisible() || !desktop().positionKnown())
        return std::nullopt;
    const std::optional<QPoint> real = x11::rootPosition(this);
    if (!real)
        return std::nullopt;
    const ScreenUnits units = desktopUnits();
    if (units.toNative(clientPosition()) == *real)
        return real;
    // A screen pixel between two device-independent ones (a snap at 2) is
    // where the program put the window; only a stale idea is corrected.
    const QPoint deviceIndependent = units.toDeviceIndependent(*real);
    if (deviceIndependent != clientPosition())
        placeAt(deviceIndependent);
    return real;
}

// A window that no person can grab (stored on a monitor that has gone, or
// far off every edge) comes back into the nearest monitor's work area.
// Before the first showing its place is the program's own on every desktop
// (weston takes it when the window appears); once shown, only where the
// program can learn where the window is.
void TForm1::bringWithinReach() {
    const QList<QRect> monitors = desktopMonitors();
    syncPositionFromServer();
    const QRect window(clientPosition(), size());
    if (monitors.isEmpty() || withinReach(window, monitors) ||
        (isVisible() && !desktop().positionKnown()))
        return;
    placeAt(nearestPlaceInside(window, monitors, desktopWorkAreas()));
}
