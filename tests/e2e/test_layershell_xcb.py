# SPDX-License-Identifier: MIT
"""sway 1.10 and labwc of test_layershell.py with the user's
QT_QPA_PLATFORM=xcb: the widget through XWayland, as on the desktops
without layer-shell. Needs the Debian 13 stage
(scripts/test-wayland-native)."""

import unittest

from desktop_checks import DesktopChecks, DesktopTest
from wayland_session import LabwcSession, SwaySession


class SwayXcbTest(DesktopChecks, DesktopTest):
    session_class = SwaySession


class LabwcXcbTest(DesktopChecks, DesktopTest):
    session_class = LabwcSession


if __name__ == "__main__":
    unittest.main()
