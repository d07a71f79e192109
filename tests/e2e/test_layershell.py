# SPDX-License-Identifier: MIT
"""The widget as a layer surface, natively on Wayland: sway with its bar at
the bottom, at scales 1, 1.5 and 2, and labwc. Needs a build with
LayerShellQt (the Debian 13 stage, scripts/test-wayland-native)."""

import unittest

from desktop_checks import DesktopTest
from layershell_checks import LayerShellChecks
from wayland_session import LabwcSession, SwaySession


class SwayLayerShellTest(LayerShellChecks, DesktopTest):
    session_class = SwaySession
    BAR_ROWS = range(800 - SwaySession.BAR_HEIGHT, 800)


class SwayLayerShellFractionalTest(SwayLayerShellTest):
    session_options = {"scale": 1.5}


class SwayLayerShellDoubleTest(SwayLayerShellTest):
    session_options = {"scale": 2}


class LabwcLayerShellTest(LayerShellChecks, DesktopTest):
    session_class = LabwcSession


if __name__ == "__main__":
    unittest.main()
