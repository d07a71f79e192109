# SPDX-License-Identifier: MIT
"""The widget through XWayland in the Debian 13 stage
(scripts/test-wayland-native): on sway 1.10, labwc and kwin_wayland 6 of
test_layershell.py with the user's QT_QPA_PLATFORM=xcb, and in GNOME Shell
48, which offers no layer-shell, at scales 1 and 2. kwin gives no pictures
of its screen there: its checks are those that need none."""

import unittest

import test_desktop_gnome_shell as gnome
from desktop_checks import DesktopChecks, DesktopTest
from wayland_session import KWinNativeSession, LabwcSession, SwaySession


class SwayXcbTest(DesktopChecks, DesktopTest):
    session_class = SwaySession


class LabwcXcbTest(DesktopChecks, DesktopTest):
    session_class = LabwcSession


class KWinXcbTest(DesktopChecks, DesktopTest):
    session_class = KWinNativeSession


class GnomeShellXcbTest(gnome.GnomeShellChecks, DesktopTest):
    session_options = {"scale": 1}


class GnomeShellXcbScale2Test(gnome.GnomeShellChecks, DesktopTest):
    session_options = {"scale": 2}


if __name__ == "__main__":
    unittest.main()
