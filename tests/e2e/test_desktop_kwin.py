# SPDX-License-Identifier: MIT
"""The widget on kwin_wayland 5.27, KDE Plasma's compositor, on a virtual output, as an unprivileged user."""

import unittest

from desktop_checks import DesktopChecks, DesktopTest
from wayland_session import KWinSession


class KWinTest(DesktopChecks, DesktopTest):
    session_class = KWinSession


if __name__ == "__main__":
    unittest.main()
