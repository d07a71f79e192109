// SPDX-License-Identifier: MIT
#include "widget/desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "widget/x11.h"

bool desktopCompositesByAlpha() {
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    if (platform != QLatin1String("xcb"))
        return false;
    // XWayland names its RandR outputs XWAYLAND0, XWAYLAND1, ...
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [](const QScreen *screen) {
        return screen->name().startsWith(QLatin1String("XWAYLAND"));
    });
}

Placement desktopPlacement() {
    static const Placement placement = placementPolicy(
        QGuiApplication::platformName(),
        QGuiApplication::platformName() == QLatin1String("xcb") && desktopCompositesByAlpha(),
        x11::windowManagerName());
    return placement;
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
    if (!x11::available()) {
        QList<QRect> areas;
        for (const QScreen *screen : QGuiApplication::screens())
            areas.append(screen->availableGeometry());
        return areas;
    }
    const ScreenUnits units = desktopUnits();
    const QList<QRect> native = x11::monitorWorkAreas(units.nativeGeometries());
    QList<QRect> areas;
    for (int i = 0; i < native.size(); ++i)
        areas.append(units.areaToDeviceIndependent(i, native.at(i)));
    return areas;
}
