// SPDX-License-Identifier: MIT
#include "widget/pointertravel.h"

#ifdef ZORELIK_HAVE_LAYERSHELL
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstring>
#include <wayland-client.h>

#include "relative-pointer-unstable-v1-client-protocol.h"

namespace pointertravel {
namespace {

// Sums the compositor's relative pointer motion in one shared state. listen() requests the
// registry, whose announcements bind the manager; follow() then attaches to the seat's pointer,
// and each motion event adds to the sum that total() returns. Events arrive only while Qt
// dispatches its Wayland queue.
struct Listener {
    wl_registry *registry = nullptr;
    zwp_relative_pointer_manager_v1 *manager = nullptr;
    zwp_relative_pointer_v1 *pointer = nullptr;
    wl_pointer *of = nullptr; // the seat's pointer it follows
    QPointF total;
};

Listener &listener() {
    static Listener state;
    return state;
}

// Null before the application object exists and on platforms other than Wayland, so callers check
// it.
QNativeInterface::QWaylandApplication *wayland() {
    return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>() : nullptr;
}

void relativeMotion(void *, zwp_relative_pointer_v1 *, uint32_t, uint32_t, wl_fixed_t dx,
                    wl_fixed_t dy, wl_fixed_t, wl_fixed_t) {
    // The accelerated deltas are the ones added; the last two, unaccelerated, are ignored.
    // wl_fixed_t counts in 1/256, so 384 adds 1.5.
    listener().total += QPointF(wl_fixed_to_double(dx), wl_fixed_to_double(dy));
}

const zwp_relative_pointer_v1_listener motionListener = {relativeMotion};

// The seat's pointer may come after the manager, and may be replaced when
// the seat loses and regains it.
void follow() {
    Listener &state = listener();
    QNativeInterface::QWaylandApplication *app = wayland();
    wl_pointer *seatPointer = app ? app->pointer() : nullptr;
    if (!state.manager || !seatPointer || seatPointer == state.of)
        return;
    // Only the subscription is replaced: the sum carries on, so a difference between two totals
    // stays meaningful across a new seat pointer.
    if (state.pointer)
        zwp_relative_pointer_v1_destroy(state.pointer);
    state.pointer =
        zwp_relative_pointer_manager_v1_get_relative_pointer(state.manager, seatPointer);
    zwp_relative_pointer_v1_add_listener(state.pointer, &motionListener, nullptr);
    state.of = seatPointer;
}

void global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
    if (std::strcmp(interface, zwp_relative_pointer_manager_v1_interface.name) == 0 &&
        !listener().manager)
        listener().manager = static_cast<zwp_relative_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_relative_pointer_manager_v1_interface, 1));
    // Runs for every announced global, since the seat's pointer may turn up after the manager was
    // bound.
    follow();
}

// libwayland aborts on an event whose listener entry is null, so this stays even though it does
// nothing.
void globalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {global, globalRemove};

} // namespace

void listen() {
    Listener &state = listener();
    QNativeInterface::QWaylandApplication *app = wayland();
    // The registry marks that listening has begun; without a display it stays null, and a later
    // call can still start.
    if (state.registry || !app || !app->display())
        return;
    // Answered on Qt's queue, well before the first press.
    state.registry = wl_display_get_registry(app->display());
    wl_registry_add_listener(state.registry, &registryListener, nullptr);
}

std::optional<QPointF> total() {
    // Tries again here, because a pointer that appears after the last global would otherwise never
    // be followed.
    follow();
    if (!listener().pointer)
        return std::nullopt;
    return listener().total;
}

} // namespace pointertravel
#else
namespace pointertravel {

void listen() {}

std::optional<QPointF> total() {
    return std::nullopt;
}

} // namespace pointertravel
#endif
