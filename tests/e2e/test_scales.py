# SPDX-License-Identifier: MIT
"""The widget on a high-DPI screen, at each scale and by each way a desktop
asks Qt programs for one: QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS (what a
Plasma X11 session exports) and the X resource Xft.dpi (what GNOME, Xfce and
MATE set). Everything X says is in screen pixels; the program and its file
count device-independent ones."""

import math
import time
import unittest

from helpers import SKIN_POINT, SNAP_ON, drag_window
from xsession import Geometry, SessionTestCase, wait_until

WIDTH, HEIGHT = 115, 117
DESIGN = (524, 428)
CROSS = (96, 10)
SCREEN = (2560, 1600)

# method, scale: how the desktop asks for it.
CASES = [(method, scale) for method in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "Xft.dpi")
         for scale in (1, 1.25, 1.5, 2)]


def native(value, scale):
    # Qt rounds half away from zero.
    return math.floor(value * scale + 0.5)


class ScaleMatrixTest(SessionTestCase):
    session_options = {"size": SCREEN}

    def start_at(self, method, scale, install):
        s = self.session
        s.run("xrdb", "-load", "/dev/null")
        env = {"QT_SCALE_FACTOR": None, "QT_SCREEN_SCALE_FACTORS": None,
               "QT_ENABLE_HIGHDPI_SCALING": None, "QT_AUTO_SCREEN_SCALE_FACTOR": None}
        if method == "Xft.dpi":
            s.run("xrdb", "-merge", input_text=f"Xft.dpi: {round(96 * scale)}\n")
        else:
            env[method] = f"{scale:g}"
        return self.launch(install=install, env=env)

    def wait_place(self, win, x, y, scale, what):
        """The window's corner at (x, y) screen pixels, its size the scaled one."""
        expected = Geometry(x, y, native(WIDTH, scale), native(HEIGHT, scale))

        def there():
            g = self.session.geometry(win)
            return (g.x, g.y) == (x, y) and abs(g.width - expected.width) <= 1 \
                and abs(g.height - expected.height) <= 1

        try:
            wait_until(there, timeout=5, what=what)
        except AssertionError:
            self.fail(f"{what}: window at {self.session.geometry(win)}, not near {expected}")

    def add_top_panel(self, height):
        """A panel reserving `height` screen pixels along the top edge."""
        s = self.session
        panel = s.start_helper(["xclock", "-geometry", "100x100+0+0"], "top-panel")
        win = wait_until(lambda: next((w for w in s.client_windows()
                                       if s.wm_class(w) == ("xclock", "XClock")), None),
                         what=f"xclock's window (pid {panel.pid})")
        s.run("xprop", "-id", win, "-f", "_NET_WM_STRUT", "32c",
              "-set", "_NET_WM_STRUT", f"0, 0, {height}, 0")
        wait_until(lambda: s.workarea().y == height, timeout=5, what="the top panel's strut")

    def test_place_press_drag_snap_and_restart(self):
        s = self.session
        # An odd panel height: at 2 its edge lies between two
        # device-independent pixels.
        top_panel = 27
        self.add_top_panel(top_panel)
        panel_top = s.workarea().y + s.workarea().height
        for method, scale in CASES:
            with self.subTest(method=method, scale=scale):
                install = s.install()
                install.write_ini(SNAP_ON)
                w = self.start_at(method, scale, install)
                win = w.window
                x, y = native(DESIGN[0], scale), native(DESIGN[1], scale)
                self.wait_place(win, x, y, scale, "the design place, scaled")

                # A press without a move, and the check a second after the
                # first showing, leave the window where it is.
                grab = (native(SKIN_POINT[0], scale), native(SKIN_POINT[1], scale))
                s.click_window(win, *grab)
                time.sleep(1.2)
                self.wait_place(win, x, y, scale, "after a press")

                # The window keeps to the pointer, screen pixel for screen
                # pixel, at fractional scales too.
                drag_window(s, win, grab, (x + 200, y + 100))
                wait_until(lambda: s.geometry(win).x != x, timeout=5, what="the drag")
                g = s.geometry(win)
                self.assertEqual((g.x, g.y), (x + 200, y + 100), f"dragged to {g}")

                # Dropped 6 device-independent pixels above the bottom panel
                # and below the top one: the edge meets the panel's, on any
                # screen pixel.
                drop_y = panel_top - g.height - native(6, scale)
                drag_window(s, win, grab, (g.x, drop_y))
                wait_until(lambda: s.geometry(win).y != g.y, timeout=5, what="the drop")
                time.sleep(0.2)
                dropped = s.geometry(win)
                gap = panel_top - (dropped.y + dropped.height)
                self.assertEqual(gap, 0, f"snapped to {dropped}, panel at {panel_top}")
                drag_window(s, win, grab, (g.x, top_panel + native(6, scale)))
                wait_until(lambda: s.geometry(win).y != dropped.y, timeout=5, what="the drop")
                time.sleep(0.2)
                dropped = s.geometry(win)
                self.assertEqual(dropped.y, top_panel, f"snapped to {dropped}")

                # Closed and started again: the same screen pixel.
                s.click_window(win, native(CROSS[0], scale), native(CROSS[1], scale))
                self.assertEqual(w.wait(timeout=15), 0, w.log())
                again = self.start_at(method, scale, install)
                self.wait_place(again.window, dropped.x, dropped.y, scale, "after a restart")
                again.stop()


class CarriedFileTest(SessionTestCase):
    """A file written at one scale keeps the widget at the same spot of the
    desktop at another."""

    session_options = {"size": SCREEN}

    def test_the_same_spot_at_scale_1_and_2(self):
        s = self.session
        install = s.install()
        install.write_ini("[Розміщення вікна]\r\nLeft=300\r\nTop=200\r\n")
        env1 = {"QT_SCALE_FACTOR": "1"}
        env2 = {"QT_SCALE_FACTOR": "2"}
        w = self.launch(install=install, env=env2)
        wait_until(lambda: s.geometry(w.window) == Geometry(600, 400, 230, 234), timeout=5,
                   what="(300, 200) at scale 2")
        s.click_window(w.window, 2 * CROSS[0], 2 * CROSS[1])
        self.assertEqual(w.wait(timeout=15), 0, w.log())
        text = install.read_ini()
        self.assertIn("Left=300", text)
        self.assertIn("Top=200", text)
        self.assertIn("Width=115", text)
        w = self.launch(install=install, env=env1)
        wait_until(lambda: s.geometry(w.window) == Geometry(300, 200, 115, 117), timeout=5,
                   what="(300, 200) at scale 1")


if __name__ == "__main__":
    unittest.main()
