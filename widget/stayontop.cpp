// SPDX-License-Identifier: MIT
// Stay-on-top: the style of the window itself, changed in place.
#include <QWindow>

#include "widget/desktop.h"
#include "widget/layershell.h"
#include "widget/tform1.h"
#include "widget/x11.h"

void TForm1::SetStayOnTop(bool on) {
    if (on == m_stayOnTop)
        return;
    m_stayOnTop = on;
    applyStayOnTop();
}

// The widget's flags always tell the style. On X11 the window manager is
// asked directly (a hidden window gets it at the next show), so the native
// window keeps its id; elsewhere Qt changes the native window's flags.
void TForm1::applyStayOnTop() {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, m_stayOnTop);
    overrideWindowFlags(flags);
    if (desktopPlatform().layerShell) {
        if (QWindow *window = windowHandle()) {
            layershell::setStayOnTop(window, m_stayOnTop); // else when it is made
            commitLayerState();
        }
    } else if (desktopPlatform().x11) {
        if (isVisible() && desktop().asksAbove)
            x11::requestAbove(this, m_stayOnTop);
    } else if (QWindow *window = windowHandle()) {
        window->setFlags(flags);
    }
}
