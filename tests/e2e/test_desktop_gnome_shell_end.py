# SPDX-License-Identifier: MIT
"""GNOME Shell 43 on Wayland ending under the widget, which runs through
XWayland: the shell takes XWayland with it, and the widget saves what it
showed from what it knew, since the display is gone."""

import contextlib
import signal
import unittest

from desktop_checks import DRAG_STEP, SKIN, write_ini
from helpers import wait_geometry
from session_end import DISPLAY_GONE, DRAGGED_TO, assert_ended, describe, foreign_file, saved_file
from wayland_session import GnomeShellSession, Unavailable
from xsession import Geometry, wait_until


class ShellEndTest(unittest.TestCase):

    @contextlib.contextmanager
    def shell_session(self):
        session = GnomeShellSession()
        try:
            session.__enter__()
        except Unavailable as e:
            self.skipTest(str(e))
        try:
            yield session
        finally:
            session.__exit__(None, None, None)

    def test_shell_ends_under_the_widget(self):
        cases = [  # label, signal for gnome-shell
            ("the shell quits", signal.SIGTERM),
            ("the shell is killed", signal.SIGKILL),
        ]
        for label, sig in cases:
            with self.subTest(label), self.shell_session() as s:
                install = s.install()
                write_ini(s, install, foreign_file())
                w = s.launch(install=install)
                win = w.wait_window()
                g = wait_geometry(s, win, Geometry(524, 428, 115, 117))
                # Snapping on from the context menu: its second item.
                s.click_window(win, *SKIN, button=3)
                wait_until(lambda: [x for x in s.windows_of_pid(w.pid, visible_only=True)
                                    if x != win], what="the context menu")
                s.key("Down", "Down", "Return")
                wait_until(lambda: [x for x in s.windows_of_pid(w.pid, visible_only=True)
                                    if x != win] == [], what="the context menu to close")
                s.drag((g.x + SKIN[0], g.y + SKIN[1]),
                       (DRAGGED_TO[0] + SKIN[0], DRAGGED_TO[1] + SKIN[1]), step_delay=DRAG_STEP)
                wait_geometry(s, win, Geometry(*DRAGGED_TO, 115, 117))

                next(p for p in s.procs if p.name == "gnome-shell").signal(sig)
                assert_ended(self, w, DISPLAY_GONE)
                data = install.ini.read_bytes()
                self.assertEqual(data, saved_file(DRAGGED_TO), f"file holds {describe(data)}")


if __name__ == "__main__":
    unittest.main()
