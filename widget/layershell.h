// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QPoint>
#include <QSize>
#include <functional>

class QObject;
class QScreen;
class QWindow;

// The window as a wlr-layer-shell surface, through LayerShellQt; every call
// does nothing in a build without it. Places are margins from the output's
// top-left corner, counted inside the area other surfaces' exclusive zones
// leave (a bar's edge is margin 0).
namespace layershell {

// Makes the window a layer surface on the given output: before its first
// showing. Kept on the top layer when stayOnTop, on the bottom one otherwise.
void adopt(QWindow *window, QScreen *output, QPoint margins, bool stayOnTop);
// A hidden window's surface made anew on another output: a surface keeps
// the output it was made on.
void remake(QWindow *window, QScreen *output, QPoint margins, bool stayOnTop);
// Both take effect in place, on the shown surface, at its next commit.
void setMargins(QWindow *window, QPoint margins);
void setStayOnTop(QWindow *window, bool on);
// Commits the surface's state now, without a new picture.
void commit(QWindow *window);

// Calls back, on the context's thread, once the compositor has handled
// every request sent before: input events that come before the call still
// tell positions on the surface as it was before them.
void afterCompositorHandled(QObject *context, std::function<void()> handled);

// The usable size of each output (QGuiApplication::screens() order) as last
// learnt; an empty size where none was learnt yet.
QList<QSize> usableSizes();
// Asks each output for its usable size, with a short-lived surface that is
// never drawn; answered calls back on the context's thread.
void learnUsableSizes(QObject *context, std::function<void()> learnt);

} // namespace layershell
