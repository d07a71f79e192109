# SPDX-License-Identifier: MIT
"""The widget on mutter 43, GNOME's compositor, headless with a virtual monitor."""

import unittest

from desktop_checks import DesktopChecks, DesktopTest
from wayland_session import MutterSession


class MutterTest(DesktopChecks, DesktopTest):
    session_class = MutterSession


if __name__ == "__main__":
    unittest.main()
