# SPDX-License-Identifier: MIT
"""The widget on weston 10 with XWayland, and without a usable X server.

weston's headless backend has no input device, so the drag is checked on a
second weston that runs on its x11 backend in a private Xvfb, where the
Xvfb's pointer is weston's own.
"""

import random
import re
import secrets
import signal
import time
import unittest
from pathlib import Path

import helpers
from desktop_checks import BODY, DRAG_STEP, SKIN, DesktopChecks, DesktopTest, at, blend, close_to
from helpers import file_bytes, foreign_with
from session_end import DISPLAY_GONE, assert_ended, describe
from wayland_session import BACKGROUND, WestonSession, log_dir
from xsession import SessionTestCase, wait_until


class WestonTest(DesktopChecks, DesktopTest):
    session_class = WestonSession


class WestonDragTest(DesktopTest):
    session_class = WestonSession
    session_options = {"backend": "x11"}

    test_drag_moves_it = DesktopChecks.test_drag_moves_it

    def test_dragged_place_reaches_the_file(self):
        """weston runs the drags itself and tells X where the window went:
        the close saves that place, and the next start comes back to it."""
        s = self.session
        w = self.launch()
        g = self.wait_shown(w.window)
        for _ in range(3):
            start = (g.x + SKIN[0], g.y + SKIN[1])
            s.drag(start, (start[0] + 60, start[1] + 40), step_delay=DRAG_STEP)
            moved = (g.x + 60, g.y + 40)
            wait_until(lambda: at(s.geometry(w.window)) == moved, timeout=5,
                       what=f"the drag to {moved}")
            g = s.geometry(w.window)
        s.close_window(w.window)
        self.assertEqual(w.wait(), 0, w.log())
        data = w.install.ini.read_bytes()
        saved = (helpers.ini_value(data, helpers.PLACEMENT, "Left"),
                 helpers.ini_value(data, helpers.PLACEMENT, "Top"))
        self.assertEqual(saved, (str(g.x), str(g.y)))
        again = self.launch(install=w.install)
        wait_until(lambda: at(s.geometry(again.window)) == at(g), timeout=10,
                   what=f"the restart at {at(g)}")


def platform_plugins(pid):
    maps = Path(f"/proc/{pid}/maps").read_text()
    return sorted({m.group(1) for m in re.finditer(r"/platforms/(lib[^/\s]+\.so)", maps)})


def unused_display():
    """A display number nothing listens on."""
    while True:
        number = random.randrange(2000, 3000)
        if not any(Path(p).exists() for p in (f"/tmp/.X11-unix/X{number}", f"/tmp/.X{number}-lock")):
            return f":{number}"


def wait_face_on_screen(s):
    # The skin's body, at the chosen opacity over weston's background,
    # covers some 550 of the points on a 4-pixel grid.
    body = blend(BODY, BACKGROUND)

    def face_shown():
        shot = s.capture()
        return sum(close_to(shot.pixel(x, y), body) for y in range(0, s.size[1], 4)
                   for x in range(0, s.size[0], 4)) > 300
    wait_until(face_shown, timeout=15, interval=0.5, what="the face on the screen")


def wait_native(w):
    wait_until(lambda: not w.running or "libqwayland" in " ".join(platform_plugins(w.pid)),
               what="the Wayland platform plugin")


class WithoutX11Test(SessionTestCase):
    """DISPLAY set but no X server to be had."""

    session_class = WestonSession

    def refusing_x_server(self):
        """An X server that wants a cookie the program does not have."""
        s = self.session
        authority = s.tmp / "refusing.xauth"
        s.run("xauth", "-f", authority, "add", ":0", "MIT-MAGIC-COOKIE-1", secrets.token_hex(16))
        return s.start_x_server(["-auth", authority], "refusing-xvfb")

    def test_runs_natively_on_wayland_when_x_cannot_be_reached(self):
        s = self.session
        for label, display in (("X server refuses", self.refusing_x_server()),
                               ("no X server", unused_display())):
            with self.subTest(label, display=display):
                w = s.launch(env={"DISPLAY": display, "QT_QPA_PLATFORM": None})
                wait_native(w)
                self.assertTrue(w.running, f"exited with {w.returncode}:\n{w.log()}")

                wait_face_on_screen(s)
                s.screenshot(log_dir() / f"weston-native-{len(s.programs)}.png")
                self.assertTrue(w.running, w.log())
                w.stop()

    def test_fails_cleanly_when_neither_can_be_reached(self):
        s = self.session
        for label, env in (("no Wayland socket named", {"WAYLAND_DISPLAY": None}),
                           ("Wayland socket missing", {"WAYLAND_DISPLAY": "wayland-nothing"})):
            with self.subTest(label):
                w = s.launch(env=env | {"DISPLAY": unused_display(), "QT_QPA_PLATFORM": None})
                status = w.wait(20)
                # A signal (abort, segfault) gives a negative status.
                self.assertGreater(status, 0, w.log())
                lines = [line for line in w.log().splitlines() if line.strip()]
                self.assertEqual(len(lines), 1, lines)


class CompositorGoneTest(unittest.TestCase):
    """weston ends under the widget running natively on Wayland: the widget
    saves from what it knows, keeps the lines of others and ends without a
    crash. Qt ends the program at once there, without the exit() that the
    X11 platform calls."""

    def test_compositor_gone(self):
        for label, sig in (("weston quits", signal.SIGTERM), ("weston is killed", signal.SIGKILL)):
            with self.subTest(label), WestonSession() as s:
                install = s.install()
                # A stored place other than the design one, spelled otherwise than
                # the widget writes it.
                install.ini.write_bytes(file_bytes(foreign_with(Top="0x12C", Left="$C8")))
                w = s.launch(install=install, env={"DISPLAY": None, "QT_QPA_PLATFORM": "wayland"})
                wait_native(w)
                wait_face_on_screen(s)
                self.assertTrue(w.running, w.log())
                next(p for p in s.procs if p.name == "weston").signal(sig)
                assert_ended(self, w, DISPLAY_GONE)
                data = install.ini.read_bytes()
                # Every value respelled as the widget writes it; the place is the
                # stored one, the only one the program knows.
                self.assertEqual(data, file_bytes(foreign_with(Top=300, Left=200, Width=115,
                                                               Height=117, OnTop=1, Snap=0)),
                                 f"file holds {describe(data)}")


if __name__ == "__main__":
    unittest.main()
