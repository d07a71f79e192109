# SPDX-License-Identifier: MIT
"""The desktops of test_layershell.py with the user's QT_QPA_PLATFORM=xcb:
the widget through XWayland, as on the desktops without layer-shell. Needs
the Debian 13 stage (scripts/test-wayland-native)."""

import unittest

from desktop_checks import DesktopChecks, DesktopTest
from wayland_session import KWinSession, LabwcSession, SwaySession


class SwayXcbTest(DesktopChecks, DesktopTest):
    session_class = SwaySession


class LabwcXcbTest(DesktopChecks, DesktopTest):
    session_class = LabwcSession


class KWinXcbTest(DesktopChecks, DesktopTest):
    session_class = KWinSession


if __name__ == "__main__":
    unittest.main()
