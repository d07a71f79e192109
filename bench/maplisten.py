# SPDX-License-Identifier: MIT
"""Reports each top-level window that gets mapped, as JSON lines on stdout.

Listens on the root window for MapNotify (SubstructureNotify), so nothing is
polled: a line carries the CLOCK_MONOTONIC time at which the event arrived,
then the window's owner, read after the time was taken:

    {"ready": true}
    {"t": 1234567890, "window": 2097167, "pid": 4242, "class": ["xclock", "XClock"]}

A managed client is mapped inside its window manager's frame, so the frame
(a child of the root) is what maps on the root; its owner is read from the
frame or its children (_NET_WM_PID, WM_CLASS).
"""

import json
import sys
import time

from Xlib import X, display as xdisplay, error as xerror


def owner(d, window, atoms):
    """(pid, wm_class) of the window or its first child that has either."""
    candidates = [window]
    try:
        candidates += window.query_tree().children
    except xerror.XError:
        return None, None
    for w in candidates:
        try:
            prop = w.get_full_property(atoms["_NET_WM_PID"], X.AnyPropertyType)
            pid = int(prop.value[0]) if prop and len(prop.value) else None
            cls = w.get_wm_class()
        except xerror.XError:
            continue
        if pid is not None or cls:
            return pid, list(cls) if cls else None
    return None, None


def main():
    d = xdisplay.Display()
    root = d.screen().root
    atoms = {"_NET_WM_PID": d.intern_atom("_NET_WM_PID")}
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    out = sys.stdout
    out.write(json.dumps({"ready": True}) + "\n")
    out.flush()
    while True:
        ev = d.next_event()
        t = time.monotonic_ns()
        if ev.type != X.MapNotify or ev.event.id != root.id:
            continue
        pid, cls = owner(d, ev.window, atoms)
        out.write(json.dumps({"t": t, "window": ev.window.id, "pid": pid, "class": cls}) + "\n")
        out.flush()


if __name__ == "__main__":
    try:
        main()
    except (BrokenPipeError, KeyboardInterrupt):
        pass
