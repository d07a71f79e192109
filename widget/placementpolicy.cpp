// SPDX-License-Identifier: MIT
#include "widget/placementpolicy.h"

#include <QStringList>

Placement placementPolicy(const QString &platform, bool xwayland, const QString &windowManager) {
    if (platform.startsWith(QLatin1String("wayland")))
        return Placement::ByCompositorUnseen;
    if (!xwayland)
        return Placement::ByProgram;
    // Through XWayland, mutter and kwin move X windows where they ask;
    // weston places a window once, when it is mapped, and keeps its X frame
    // at the origin; wlroots compositors keep X windows where they put
    // them and tell X.
    for (const char *name : {"Mutter", "GNOME Shell", "KWin"}) {
        if (windowManager.contains(QLatin1String(name), Qt::CaseInsensitive))
            return Placement::ByProgram;
    }
    if (windowManager.contains(QLatin1String("Weston"), Qt::CaseInsensitive))
        return Placement::ByCompositorUnseen;
    return Placement::ByCompositor;
}
