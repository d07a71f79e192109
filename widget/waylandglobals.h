// SPDX-License-Identifier: MIT
#pragma once

// Whether the Wayland compositor of the session (WAYLAND_DISPLAY) offers
// wlr-layer-shell, asked once over a short connection of its own; false when
// none answers or the build has no layer-shell. Asked before Qt picks its
// platform, and read again by the window.
bool layerShellOffered();
