# SPDX-License-Identifier: MIT
"""The widget as a layer surface, natively on Wayland: sway with its bar at
the bottom, at scales 1, 1.5 and 2, labwc, and kwin_wayland (Plasma's
compositor, no panel). Needs a build with LayerShellQt (the Debian 13 stage,
scripts/test-wayland-native)."""

import unittest

from desktop_checks import DesktopTest
from xsession import SessionTestCase
from layershell_checks import LayerShellBlindChecks, LayerShellChecks, TwoOutputChecks
from wayland_session import KWinNativeSession, LabwcSession, SwaySession


class SwayLayerShellTest(LayerShellChecks, DesktopTest):
    session_class = SwaySession
    BAR_ROWS = range(800 - SwaySession.BAR_HEIGHT, 800)


class SwayTwoOutputsTest(TwoOutputChecks, DesktopTest):
    session_class = SwaySession
    BAR_ROWS = SwayLayerShellTest.BAR_ROWS


class SwayLayerShellFractionalTest(SwayLayerShellTest):
    session_options = {"scale": 1.5}


class SwayLayerShellDoubleTest(SwayLayerShellTest):
    session_options = {"scale": 2}


class LabwcLayerShellTest(LayerShellChecks, DesktopTest):
    session_class = LabwcSession


class KWinLayerShellTest(LayerShellBlindChecks, SessionTestCase):
    session_class = KWinNativeSession


if __name__ == "__main__":
    unittest.main()
