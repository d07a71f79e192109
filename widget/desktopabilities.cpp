// SPDX-License-Identifier: MIT
#include "widget/desktopabilities.h"

namespace {

bool isWayland(const QString &platform) {
    return platform.startsWith(QLatin1String("wayland"));
}

Placement placementFor(const PlatformFacts &platform, const QString &windowManager) {
    if (isWayland(platform.platform))
        return platform.layerShell ? Placement::ByLayerShell : Placement::ByCompositorUnseen;
    if (platform.platform != QLatin1String("xcb") || !platform.xwayland)
        return Placement::ByProgram;
    // Through XWayland, mutter and kwin move X windows where they ask;
    // weston and wlroots compositors take an X window's place when it is
    // mapped, move it themselves after that, and tell X where it went.
    for (const char *name : {"Mutter", "GNOME Shell", "KWin"}) {
        if (windowManager.contains(QLatin1String(name), Qt::CaseInsensitive))
            return Placement::ByProgram;
    }
    return Placement::ByCompositor;
}

bool listed(const std::optional<QStringList> &supported, const char *state) {
    return !supported || supported->contains(QLatin1String(state));
}

} // namespace

PlatformAbilities platformAbilities(const PlatformFacts &facts) {
    const bool x11 = facts.platform == QLatin1String("xcb");
    const bool wayland = isWayland(facts.platform);
    return {x11, wayland || (x11 && facts.xwayland), !wayland, wayland && facts.layerShell};
}

DesktopAbilities desktopAbilities(const PlatformFacts &platform,
                                  const WindowManagerFacts &windowManager) {
    DesktopAbilities abilities;
    abilities.platform = platformAbilities(platform);
    abilities.placement = placementFor(platform, windowManager.name);
    abilities.asksAbove = listed(windowManager.supported, "_NET_WM_STATE_ABOVE");
    abilities.asksSkipTaskbar = listed(windowManager.supported, "_NET_WM_STATE_SKIP_TASKBAR");
    return abilities;
}
