// SPDX-License-Identifier: MIT
#include "widget/waylandglobals.h"

#ifdef ZORELIK_HAVE_LAYERSHELL
#include <cstring>
#include <wayland-client.h>

namespace {

// Finds out whether the compositor advertises a named interface. A short-lived connection lists
// the registry, the listener marks the Search on the caller's stack, and the answer is cached for
// the rest of the process.
struct Search {
    const char *interface;
    bool found = false;
};

void global(void *data, wl_registry *, uint32_t, const char *interface, uint32_t) {
    auto *search = static_cast<Search *>(data);
    if (std::strcmp(interface, search->interface) == 0)
        search->found = true;
}

void globalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {global, globalRemove};

bool offers(const char *interface) {
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    Search search{interface};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &search);
    // Returns once the server has handled the registry request, so its announcements have reached
    // the listener by then; without the wait, found would still be false.
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return search.found;
}

} // namespace

bool layerShellOffered() {
    static const bool offered = offers("zwlr_layer_shell_v1");
    return offered;
}
#else
bool layerShellOffered() {
    return false;
}
#endif
