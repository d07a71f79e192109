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
