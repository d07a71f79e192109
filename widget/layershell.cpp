// SPDX-License-Identifier: MIT
#include "widget/layershell.h"

#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <memory>

#ifdef ZORELIK_HAVE_LAYERSHELL
#include <LayerShellQt/Window>
#include <QtGui/qguiapplication_platform.h>
#include <qpa/qplatformwindow_p.h>
#include <wayland-client.h>

namespace layershell {
namespace {

using LayerWindow = LayerShellQt::Window;

QMargins marginsOf(QPoint topLeft) {
    return QMargins(topLeft.x(), topLeft.y(), 0, 0);
}

LayerWindow::Layer layerFor(bool stayOnTop) {
    return stayOnTop ? LayerWindow::LayerTop : LayerWindow::LayerBottom;
}

QHash<QString, QSize> &learnt() {
    static QHash<QString, QSize> sizes; // by output name
    return sizes;
}

// A surface on the background layer stretched to all four edges of its
// output, inside the other surfaces' exclusive zones: the compositor's first
// configure gives it the usable size. It takes no input and no buffer is
// ever attached, so nothing shows.
QWindow *usableAreaProbe(QScreen *output) {
    auto *probe = new QWindow(output);
    probe->setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                    Qt::WindowDoesNotAcceptFocus);
    probe->resize(1, 1);
    LayerWindow *layer = LayerWindow::get(probe);
    layer->setScope(QStringLiteral("zorelik-usable-area"));
    layer->setLayer(LayerWindow::LayerBackground);
    layer->setAnchors(LayerWindow::Anchors(LayerWindow::AnchorTop) | LayerWindow::AnchorBottom |
                      LayerWindow::AnchorLeft | LayerWindow::AnchorRight);
    layer->setExclusiveZone(0);
    layer->setKeyboardInteractivity(LayerWindow::KeyboardInteractivityNone);
    layer->setCloseOnDismissed(false);
    return probe;
}

struct Pending {
    QPointer<QObject> context;
    std::function<void()> handled;
};

void syncDone(void *data, wl_callback *callback, uint32_t) {
    std::unique_ptr<Pending> pending(static_cast<Pending *>(data));
    wl_callback_destroy(callback);
    if (pending->context)
        pending->handled();
}

const wl_callback_listener syncListener = {syncDone};

} // namespace

void adopt(QWindow *window, QScreen *output, QPoint margins, bool stayOnTop) {
    if (output)
        window->setScreen(output);
    LayerWindow *layer = LayerWindow::get(window);
    layer->setScope(QStringLiteral("zorelik"));
    layer->setAnchors(LayerWindow::Anchors(LayerWindow::AnchorTop) | LayerWindow::AnchorLeft);
    // 0: the margins count from the edges of what bars leave free.
    layer->setExclusiveZone(0);
    // Keys only after a click: the menus and the about view take them.
    layer->setKeyboardInteractivity(LayerWindow::KeyboardInteractivityOnDemand);
    layer->setLayer(layerFor(stayOnTop));
    layer->setMargins(marginsOf(margins));
    // An output that goes away must not close the widget; it is placed anew.
    layer->setCloseOnDismissed(false);
}

void remake(QWindow *window, QScreen *output, QPoint margins, bool stayOnTop) {
    window->destroy();
    // LayerShellQt gives a window's native window its shell when it makes
    // its own object for the window: the old one served the old native window.
    delete LayerWindow::get(window);
    adopt(window, output, margins, stayOnTop);
}

void setMargins(QWindow *window, QPoint margins) {
    LayerWindow::get(window)->setMargins(marginsOf(margins));
}

void setStayOnTop(QWindow *window, bool on) {
    LayerWindow::get(window)->setLayer(layerFor(on));
}

// Qt commits only with a new picture; margins and layer are state of
// their own, and a drag needs them in effect at once.
void commit(QWindow *window) {
    auto *wayland = window->nativeInterface<QNativeInterface::Private::QWaylandWindow>();
    if (wl_surface *surface = wayland ? wayland->surface() : nullptr)
        wl_surface_commit(surface);
}

void afterCompositorHandled(QObject *context, std::function<void()> handled) {
    auto *wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
    wl_display *display = wayland ? wayland->display() : nullptr;
    if (!display) {
        handled();
        return;
    }
    // Qt reads the default queue on this thread, input events included, in
    // the order the compositor sent them.
    wl_callback *callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &syncListener,
                             new Pending{QPointer<QObject>(context), std::move(handled)});
    wl_display_flush(display);
}

QList<QSize> usableSizes() {
    QList<QSize> sizes;
    for (const QScreen *screen : QGuiApplication::screens())
        sizes.append(learnt().value(screen->name()));
    return sizes;
}

void learnUsableSizes(QObject *context, std::function<void()> done) {
    const QList<QScreen *> screens = QGuiApplication::screens();
    auto pending = std::make_shared<int>(static_cast<int>(screens.size()));
    for (QScreen *screen : screens) {
        QWindow *probe = usableAreaProbe(screen);
        const QString name = screen->name();
        auto finish = [probe, pending, context = QPointer<QObject>(context), done] {
            if (probe->property("zorelik-answered").toBool())
                return;
            probe->setProperty("zorelik-answered", true);
            probe->deleteLater();
            if (--*pending == 0 && context)
                QMetaObject::invokeMethod(context, done, Qt::QueuedConnection);
        };
        // The first configure resizes the probe from its 1 x 1.
        auto answered = [probe, name, finish] {
            if (probe->size() == QSize(1, 1) || probe->property("zorelik-answered").toBool())
                return;
            learnt().insert(name, probe->size());
            finish();
        };
        QObject::connect(probe, &QWindow::widthChanged, probe, answered);
        QObject::connect(probe, &QWindow::heightChanged, probe, answered);
        // A compositor that never answers leaves the last size in force.
        QTimer::singleShot(1000, probe, finish);
        probe->show();
    }
}

} // namespace layershell
#else
namespace layershell {

void adopt(QWindow *, QScreen *, QPoint, bool) {}
void remake(QWindow *, QScreen *, QPoint, bool) {}
void setMargins(QWindow *, QPoint) {}
void setStayOnTop(QWindow *, bool) {}
QList<QSize> usableSizes() {
    return {};
}
void commit(QWindow *) {}
void afterCompositorHandled(QObject *, std::function<void()> handled) {
    handled();
}
void learnUsableSizes(QObject *, std::function<void()>) {}

} // namespace layershell
#endif
