# SPDX-License-Identifier: MIT
"""The widget under a session manager that speaks XSMP (xfce4-session): it
registers, saves at the session manager's request without holding the
logout up, and ends with the session."""

import os
import signal
import unittest

from helpers import EVENT_KINDS, tray_command, widget_hidden
from session_end import (
    DRAGGED_TO, assert_ended, describe, foreign_file, saved_file, snap_on_and_drag)
from xfce_session import XfceSession
from xsession import DEFAULT_TIMEOUT, SessionTestCase, wait_until
import helpers


def file_identity(path):
    """What a write of the file changes: a replace its inode, an in-place write its times."""
    st = os.stat(path)
    return st.st_ino, st.st_mtime_ns, st.st_ctime_ns


def hide(s, events, program):
    tray_command(s, events, program, "Приховати")
    wait_until(lambda: widget_hidden(s, program.pid), what="the widget hidden")


class LogoutTest(unittest.TestCase):
    """A logout ends the widget with its state saved, shown or hidden."""

    def test_logout_saves_and_ends(self):
        cases = [  # label, what is done before the logout
            ("shown", None),
            ("hidden from the tray", hide),
        ]
        for label, before in cases:
            with self.subTest(label), XfceSession() as s, \
                    s.accessibility_events(*EVENT_KINDS) as events:
                install = s.install()
                install.ini.write_bytes(foreign_file())
                w = s.launch(install=install)
                win = w.wait_window()
                self.assertTrue(wait_until(lambda: s.registered(win), timeout=10,
                                           what="the program registered with the session "
                                                "manager"))
                w.tray_icon()
                snap_on_and_drag(s, events, w)
                if before:
                    before(s, events, w)
                s.log_out()
                assert_ended(self, w)
                self.assertEqual(s.manager.wait(DEFAULT_TIMEOUT), 0, s.manager.log())
                data = install.ini.read_bytes()
                self.assertEqual(data, saved_file(DRAGGED_TO), f"file holds {describe(data)}")


class SaveRequestTest(SessionTestCase):
    """The session manager's save request stores the state and lets the
    session go on; the end that follows writes only what changed since."""

    session_class = XfceSession

    def test_save_request_then_signal(self):
        s = self.session
        events = self.enterContext(s.accessibility_events(*EVENT_KINDS))
        cases = [  # label, drag again between the request and SIGTERM
            ("nothing changed since", False),
            ("dragged since", True),
        ]
        for label, drag_again in cases:
            with self.subTest(label):
                install = s.install()
                install.ini.write_bytes(foreign_file())
                w = s.launch(install=install)
                w.wait_window()
                w.tray_icon()
                snap_on_and_drag(s, events, w)
                saved = saved_file(DRAGGED_TO)
                s.checkpoint()
                wait_until(lambda: install.ini.read_bytes() == saved, timeout=10,
                           what="the save at the session manager's request")
                self.assertTrue(w.running, "the save request ended the widget")
                identity = file_identity(install.ini)
                place = DRAGGED_TO
                if drag_again:
                    place = (DRAGGED_TO[0] + 40, DRAGGED_TO[1] + 30)
                    helpers.drag_window(s, w.window, helpers.SKIN_POINT, place)
                    helpers.wait_geometry(s, w.window, helpers.Geometry(*place, 115, 117))
                w.signal(signal.SIGTERM)
                assert_ended(self, w)
                data = install.ini.read_bytes()
                self.assertEqual(data, saved_file(place), f"file holds {describe(data)}")
                if not drag_again:
                    self.assertEqual(file_identity(install.ini), identity,
                                     "the file was written again")
                s.programs.remove(w)


if __name__ == "__main__":
    unittest.main()
