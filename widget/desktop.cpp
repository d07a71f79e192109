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

bool desktopFollowsClientPlacement() {
    static const bool follows = [] {
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            return false;
        if (!desktopCompositesByAlpha())
            return true; // every X11 window manager does
        const QString name = x11::windowManagerName();
        for (const char *known : {"Weston", "Mutter", "GNOME Shell", "KWin"}) {
            if (name.contains(QLatin1String(known), Qt::CaseInsensitive))
                return true;
        }
        return false;
    }();
    return follows;
}
