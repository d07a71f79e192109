# SPDX-License-Identifier: MIT
"""The widget on sway 1.7 (wlroots) on its headless backend, as an unprivileged user; swaybar's StatusNotifierItem tray."""

import unittest

from desktop_checks import DesktopChecks, DesktopTest
from wayland_session import SwaySession


class SwayTest(DesktopChecks, DesktopTest):
    session_class = SwaySession


if __name__ == "__main__":
    unittest.main()
