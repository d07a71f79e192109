#pragma once

// Whether the desktop draws this program's windows by their alpha channel
// alone: a native Wayland session, or X11 through XWayland, where the Wayland
// compositor draws X windows itself. wlroots compositors and weston ignore
// the X shape and _NET_WM_WINDOW_OPACITY there; mutter and kwin honour them,
// and honour the alpha channel just as well.
bool desktopCompositesByAlpha();

// Whether the window manager moves the window where the program asks. Only
// then can the program carry out a drag itself (and snap it); elsewhere the
// compositor runs the move. Through XWayland, wlroots compositors keep X
// windows where they put them; weston, mutter and kwin follow the program.
bool desktopFollowsClientPlacement();
