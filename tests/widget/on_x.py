#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs a test program on the xcb platform of a private X desktop.

    on_x.py <program> [args...]

The desktop is the end-to-end tests' (Xvfb, a window manager, a tray); the
program inherits this environment (FONTCONFIG_FILE, QT_SCALE_FACTOR, ...).
"""

import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
from xsession import XSession  # noqa: E402


def main():
    with XSession() as session:
        # The program turns shared-memory images off (see app/main.cpp).
        # The desktop's own session bus: without one, libdbus would start a
        # bus for the display by itself (autolaunch).
        env = os.environ | {"DISPLAY": session.display, "QT_QPA_PLATFORM": "xcb",
                            "QT_XCB_NO_MITSHM": "1",
                            "DBUS_SESSION_BUS_ADDRESS": session.dbus_address}
        return subprocess.run(sys.argv[1:], env=env, stdin=subprocess.DEVNULL,
                              timeout=120).returncode


if __name__ == "__main__":
    sys.exit(main())
