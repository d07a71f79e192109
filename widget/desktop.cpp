// SPDX-License-Identifier: MIT
#include "widget/desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "widget/layerplace.h"
#include "widget/layershell.h"
#include "widget/waylandglobals.h"
#include "widget/x11.h"

namespace {

// Collects what the platform can do and where its monitors are. platformFacts() feeds two results,
// each built at its first call and then kept, so QGuiApplication must exist by then; only
// desktop() also asks for the window manager. The screens are read anew at each call, in Qt's
// order, so that one index means the same monitor in the lists built from them.
PlatformFacts platformFacts() {
    const QString platform = QGuiApplication::platformName();
    // XWayland names its RandR outputs XWAYLAND0, XWAYLAND1, ... up to 22;
    // later ones take the Wayland outputs' names, and say what they are by
    // an extension of their own.
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The screen names are at hand and tried first; the server is asked only on xcb and when none
    // of them tells.
    const bool xwayland =
        platform == QLatin1String("xcb") &&
        (std::any_of(screens.begin(), screens.end(),
                     [](const QScreen *screen) {
                         return screen->name().startsWith(QLatin1String("XWAYLAND"));
                     }) ||
         x11::serverIsXWayland());
    const bool layerShell = platform.startsWith(QLatin1String("wayland")) && layerShellOffered();
    return {platform, xwayland, layerShell};
}

} // namespace

const PlatformAbilities &desktopPlatform() {
    static const PlatformAbilities abilities = platformAbilities(platformFacts());
    return abilities;
}

const DesktopAbilities &desktop() {
    static const DesktopAbilities abilities =
        desktopAbilities(platformFacts(), x11::windowManager());
    return abilities;
}

ScreenUnits desktopUnits() {
    QList<ScreenScale> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->devicePixelRatio()});
    return ScreenUnits(screens);
}

QList<QRect> desktopMonitors() {
    QList<QRect> monitors;
    for (const QScreen *screen : QGuiApplication::screens())
        monitors.append(screen->geometry());
    return monitors;
}

QList<QRect> desktopWorkAreas() {
    if (desktopPlatform().layerShell)
        return layerUsableAreas(desktopMonitors(), layershell::usableSizes());
    if (!x11::available()) {
        QList<QRect> areas;
        for (const QScreen *screen : QGuiApplication::screens())
            areas.append(screen->availableGeometry());
        return areas;
    }
    const ScreenUnits units = desktopUnits();
    // X works in screen pixels, so the monitors go out and the areas come back through the same
    // units: at a factor of 2, an area 2880 pixels wide becomes 1440.
    const QList<QRect> native = x11::monitorWorkAreas(units.nativeGeometries());
    QList<QRect> areas;
    for (int i = 0; i < native.size(); ++i)
        areas.append(units.areaToDeviceIndependent(i, native.at(i)));
    return areas;
}
