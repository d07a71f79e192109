// SPDX-License-Identifier: MIT
// The window as a layer surface on native Wayland: its output and margins.
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "widget/desktop.h"
#include "widget/layerplace.h"
#include "widget/layershell.h"
#include "widget/pointertravel.h"
#include "widget/tform1.h"

namespace {

QScreen *outputAt(int index) {
    return QGuiApplication::screens().value(index, QGuiApplication::primaryScreen());
}

} // namespace

LayerPlace TForm1::layerPlace() const {
    return layerPlaceFor(QRect(m_ownPlace, size()), desktopMonitors());
}

void TForm1::adoptLayerSurface() {
    const LayerPlace place = layerPlace();
    QScreen *output = outputAt(place.output);
    layershell::adopt(windowHandle(), output, place.margins, m_stayOnTop);
    m_layerOutput = output ? output->name() : QString();
    m_appliedPlace = m_ownPlace;
    pointertravel::listen();
}

// A surface's new margins and layer take effect with its next commit, made
// at once. Until the compositor has handled it, the pointer's positions on
// the surface count from where it was before.
void TForm1::commitLayerState() {
    if (!isVisible())
        return;
    layershell::commit(windowHandle());
    layershell::afterCompositorHandled(this,
                                       [this, place = m_ownPlace] { m_appliedPlace = place; });
}

// A surface stays on the output it was made on: a place on another output
// takes a new surface there, made while the window is hidden for a moment.
// During a drag only the margins change, since a new surface would lose
// the pressed button; the release brings the window to its output.
void TForm1::moveLayerSurface() {
    QWindow *window = windowHandle();
    if (!window)
        return;
    const LayerPlace place = layerPlace();
    const QScreen *output = outputAt(place.output);
    // Not the window's screen: Qt follows the window's geometry there.
    if (!m_dragging && isVisible() && output && output->name() != m_layerOutput) {
        remakeLayerSurface();
        return;
    }
    layershell::setMargins(window, place.margins);
    commitLayerState();
}

// After an output went away: where it was the surface's, the compositor
// has dismissed the surface, and the window needs a new one.
void TForm1::layerOutputRemoved() {
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (std::none_of(screens.begin(), screens.end(),
                     [this](const QScreen *screen) { return screen->name() == m_layerOutput; }))
        remakeLayerSurface();
}

void TForm1::remakeLayerSurface() {
    QWindow *window = windowHandle();
    if (!window || !isVisible())
        return;
    const LayerPlace place = layerPlace();
    hide();
    QScreen *output = outputAt(place.output);
    layershell::remake(window, output, place.margins, m_stayOnTop);
    m_layerOutput = output ? output->name() : QString();
    show();
    m_appliedPlace = m_ownPlace;
}
