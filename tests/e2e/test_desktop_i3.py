# SPDX-License-Identifier: MIT
"""The widget on i3 4.22 on Xvfb: an X11 tiling window manager without a compositor; i3bar's XEmbed tray."""

import unittest

from desktop_checks import DesktopChecks, DesktopTest
from wayland_session import I3Session


class I3Test(DesktopChecks, DesktopTest):
    session_class = I3Session


if __name__ == "__main__":
    unittest.main()
