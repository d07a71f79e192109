# SPDX-License-Identifier: MIT
"""The widget in GNOME Shell 43 on Wayland (headless, with its top bar),
through XWayland, at scale 1 and at a 200 % scale."""

import unittest

from desktop_checks import DesktopTest, SessionChecks
from wayland_session import GnomeShellSession


class GnomeShellChecks(SessionChecks):
    session_class = GnomeShellSession

    def snap_cases(self):
        s = self.session
        bar = s.TOP_BAR  # drawn by the shell: only _NET_WORKAREA tells of it
        return [
            ("4 px below the top bar", (400, bar + 4), (400, bar)),
            ("12 px below the top bar", (400, bar + 12), (400, bar + 12)),
        ]


class GnomeShellTest(GnomeShellChecks, DesktopTest):
    session_options = {"scale": 1}


class GnomeShellScale2Test(GnomeShellChecks, DesktopTest):
    session_options = {"scale": 2}


if __name__ == "__main__":
    unittest.main()
