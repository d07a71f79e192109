# SPDX-License-Identifier: MIT
"""The widget in a KDE Plasma 5.27 session on X11 (kwin_x11, plasmashell and
its panel at the bottom), at scale 1 and at a 200 % scale."""

import unittest

from desktop_checks import DesktopTest, SessionChecks
from wayland_session import PlasmaX11Session


class PlasmaX11Checks(SessionChecks):
    session_class = PlasmaX11Session

    def snap_cases(self):
        s = self.session
        w = s.size[0] / s.scale
        above_panel = s.panel_top / s.scale - 117  # the window's bottom on the panel's edge
        return [
            ("6 px above the panel", (300, above_panel - 6), (300, above_panel)),
            ("12 px above the panel", (300, above_panel - 12), (300, above_panel - 12)),
            ("6 px into the panel", (500, above_panel + 6), (500, above_panel)),
            ("left 9 px from the screen's edge", (9, 300), (0, 300)),
            ("right 9 px from the screen's edge", (w - 115 - 9, 300), (w - 115, 300)),
        ]


class PlasmaX11Test(PlasmaX11Checks, DesktopTest):
    session_options = {"scale": 1}


class PlasmaX11Scale2Test(PlasmaX11Checks, DesktopTest):
    session_options = {"scale": 2}


if __name__ == "__main__":
    unittest.main()
