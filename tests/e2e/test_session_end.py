# SPDX-License-Identifier: MIT
"""The end of a session without a close command: SIGTERM, SIGHUP and SIGINT
(what a logout, a shutdown or a terminal sends), and the X server going away.
The widget saves what it shows, keeps the lines of others, ends by itself
and never by a signal or a core dump."""

import os
import signal
import sys
import time
import unittest

from helpers import (
    ABOUT_TEXTS, EVENT_KINDS, SKIN_POINT, TITLE, context_command, drag_window, open_context_menu,
    open_tray_menu, park_pointer, program_values, start_program, tray_command, wait_geometry,
    wait_menus_closed, wait_showing, widget_hidden)
from session_end import (
    DISPLAY_GONE, DRAGGED_TO, SNAP_ITEM, assert_ended, describe, foreign_file, saved_file,
    snap_on_and_drag)
from xsession import Geometry, SessionTestCase, XSession, wait_until


def show_about(s, events, program):
    context_command(s, events, program, "Прог програму ...")
    wait_showing(s, program.pid, present=ABOUT_TEXTS, what="the about view")


def open_context(s, events, program):
    open_context_menu(s, program)


def open_tray(s, events, program):
    park_pointer(s)
    open_tray_menu(s, program)


def hide(s, events, program):
    tray_command(s, events, program, "Приховати")
    wait_until(lambda: widget_hidden(s, program.pid), what="the widget hidden")


class SignalTest(SessionTestCase):
    """Each signal runs the close sequence and ends the program with status 0,
    whatever is up when it comes."""

    def test_signal_saves_and_ends(self):
        s = self.session
        events = self.enterContext(s.accessibility_events(*EVENT_KINDS))
        cases = [  # label, signal, a file before, what is up when the signal comes
            ("SIGTERM", signal.SIGTERM, True, None),
            ("SIGHUP", signal.SIGHUP, True, None),
            ("SIGINT", signal.SIGINT, True, None),
            ("SIGTERM on a first run, no file before", signal.SIGTERM, False, None),
            ("SIGTERM with the context menu open", signal.SIGTERM, True, open_context),
            ("SIGHUP with the tray menu open", signal.SIGHUP, True, open_tray),
            ("SIGINT with the about view showing", signal.SIGINT, True, show_about),
            ("SIGTERM while hidden from the tray", signal.SIGTERM, True, hide),
        ]
        for label, sig, with_file, before in cases:
            with self.subTest(label):
                install = s.install()
                if with_file:
                    install.ini.write_bytes(foreign_file())
                w = start_program(s, install)
                w.wait_window()
                w.tray_icon()
                snap_on_and_drag(s, events, w)
                if before:
                    before(s, events, w)
                w.signal(sig)
                assert_ended(self, w)
                data = install.ini.read_bytes() if install.ini.exists() else None
                self.assertEqual(data, saved_file(DRAGGED_TO, first_run=not with_file),
                                 f"file holds {describe(data)}")
                s.programs.remove(w)

    def test_signal_during_the_close_error_box(self):
        # The close's save failed and its box waits in a loop of its own; the
        # save is not tried again.
        s = self.session
        install = s.install()
        install.ini.mkdir()  # no file can be written there
        w = start_program(s, install, accessibility=False)
        s.close_window(w.wait_window())
        w.titled_window(TITLE)
        w.signal(signal.SIGTERM)
        assert_ended(self, w)
        self.assertTrue(install.ini.is_dir())
        self.assertNotIn(f"Unable to write to {install.ini}", w.log())

    def test_failed_save_is_reported_on_stderr(self):
        # A box would hold the logout up until someone answered it.
        s = self.session
        install = s.install()
        install.ini.mkdir()  # no file can be written there
        w = start_program(s, install, accessibility=False)
        w.wait_window()
        w.signal(signal.SIGTERM)
        assert_ended(self, w)
        self.assertIn(f"zorelik: Unable to write to {install.ini}.\n", w.log())

    def test_signal_ignored_from_the_start_stays_ignored(self):
        # As under nohup: a hangup must not end the widget.
        s = self.session
        install = s.install()
        w = start_program(s, install, ["python3", "-c",
                                       "import os, signal, sys;"
                                       "signal.signal(signal.SIGHUP, signal.SIG_IGN);"
                                       "os.execv(sys.argv[1], sys.argv[1:])"],
                          accessibility=False)
        win = w.wait_window()
        w.signal(signal.SIGHUP)
        # A menu opened after the signal comes up in a loop that saw the signal first.
        open_context_menu(s, w)
        self.assertTrue(w.running, w.log())
        s.key("Escape")
        wait_menus_closed(s, w.pid)
        s.close_window(win)
        assert_ended(self, w)
        self.assertIsNotNone(install.read_ini())


class LockHeldTest(SessionTestCase):
    """Another process holds a lock on the settings file as the session ends:
    the save waits for it only a little, then replaces the file all the same,
    and the widget ends."""

    session_options = {"accessibility": False}

    def test_signal_with_the_file_locked(self):
        s = self.session
        install = s.install()
        install.ini.write_bytes(saved_file((400, 250), snap=0))
        w = start_program(s, install, accessibility=False)
        win = w.wait_window()
        drag_window(s, win, SKIN_POINT, DRAGGED_TO)
        wait_geometry(s, win, Geometry(*DRAGGED_TO, 115, 117))
        # A reader that never lets go, as another user's might.
        holder = s.start_helper(["flock", "--shared", install.ini, "sleep", "600"], "flock")
        wait_until(lambda: str(holder.pid) in "".join(lock_holders(install.ini)),
                   what="the lock to be held")
        started = time.monotonic()
        w.signal(signal.SIGTERM)
        assert_ended(self, w)
        sys.stderr.write(f"\n[lock held] the widget ended {time.monotonic() - started:.2f} s "
                         "after SIGTERM\n")
        data = install.ini.read_bytes()
        self.assertEqual(data, saved_file(DRAGGED_TO, snap=0), f"file holds {describe(data)}")


def lock_holders(path):
    """The lines of /proc/locks for the file at path."""
    inode = os.stat(path).st_ino
    with open("/proc/locks") as locks:
        return [line for line in locks if f":{inode} " in line]


class DisplayGoneTest(unittest.TestCase):
    """The X server ends under the widget: it saves from what it knows, since
    the display can no longer be asked, and ends without a crash."""

    def wm_move(self, s, program):
        s.run("xdotool", "windowmove", program.window, *DRAGGED_TO)
        wait_geometry(s, program.window, Geometry(*DRAGGED_TO, 115, 117))

    def test_x_server_gone(self):
        cases = [  # label, signal for Xvfb, how the widget came to its place
            ("Xvfb killed after a drag", signal.SIGKILL, "drag"),
            ("Xvfb ended after a drag", signal.SIGTERM, "drag"),
            ("Xvfb killed after the window manager moved the window", signal.SIGKILL, "wm"),
        ]
        for label, sig, how in cases:
            with self.subTest(label), XSession() as s, \
                    s.accessibility_events(*EVENT_KINDS) as events:
                install = s.install()
                install.ini.write_bytes(foreign_file())
                w = start_program(s, install)
                w.wait_window()
                w.tray_icon()
                if how == "drag":
                    snap_on_and_drag(s, events, w)
                else:
                    context_command(s, events, w, SNAP_ITEM)
                    self.wm_move(s, w)
                next(p for p in s.procs if p.name == "xvfb").signal(sig)
                assert_ended(self, w, DISPLAY_GONE)
                data = install.ini.read_bytes()
                self.assertEqual(data, saved_file(DRAGGED_TO), f"file holds {describe(data)}")

    # Qt learns the window's place from the window manager's events; right
    # after a start it has not always heard the last of them.
    ATTEMPTS = 10

    def test_x_server_gone_soon_after_a_start_at_a_stored_place(self):
        place = (200, 300)
        # Each attempt needs a display of its own to lose.
        for attempt in range(self.ATTEMPTS):
            with self.subTest(attempt=attempt), XSession(accessibility=False, tray=False) as s:
                install = s.install()
                install.ini.write_bytes(saved_file(place, snap=0))
                w = start_program(s, install, accessibility=False)
                wait_until(lambda: s.prop_cardinals(w.window, "_NET_FRAME_EXTENTS"), timeout=5,
                           what="the window manager to manage the window")
                wait_geometry(s, w.window, Geometry(*place, 115, 117))
                next(p for p in s.procs if p.name == "xvfb").signal(signal.SIGKILL)
                assert_ended(self, w, DISPLAY_GONE)
                values = program_values(install.ini.read_bytes())
                self.assertEqual((values["Left"], values["Top"]), tuple(map(str, place)))


if __name__ == "__main__":
    unittest.main()
