# SPDX-License-Identifier: MIT
"""Snapping and restored positions on a desktop of two monitors side by side."""

import unittest

from helpers import SKIN_POINT, SNAP_ON, drag_window, wait_geometry
from xsession import Geometry, SessionTestCase, wait_until

WIDTH, HEIGHT = 115, 117
CROSS = (96, 10)
MONITOR_SIZE = (1280, 800)
# RandR monitors: the first keeps the screen's output, the second is virtual.
MONITORS = [("E2E-LEFT", Geometry(0, 0, *MONITOR_SIZE), "screen"),
            ("E2E-RIGHT", Geometry(1280, 0, *MONITOR_SIZE), "none")]


def place(x, y):
    return Geometry(x, y, WIDTH, HEIGHT)


def set_monitor(s, name, g, output):
    s.run("xrandr", "--setmonitor", name, f"{g.width}/339x{g.height}/212+{g.x}+{g.y}", output)


class TwoMonitorTest(SessionTestCase):
    # trayer spans a tenth of the screen's width at its bottom right, so its
    # panel and strut lie on the second monitor only.
    session_options = {"size": (2 * MONITOR_SIZE[0], MONITOR_SIZE[1])}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        s = cls.session
        try:
            for monitor in MONITORS:
                set_monitor(s, *monitor)
            listing = s.run("xrandr", "--listmonitors")
            if "Monitors: 2" not in listing:
                raise AssertionError(f"expected two monitors:\n{listing}")
        except BaseException:
            cls.tearDownClass()
            raise

    def setUp(self):
        super().setUp()
        s = self.session
        strut = s.prop_cardinals(s.tray_panel(), "_NET_WM_STRUT_PARTIAL")
        bottom, start_x, end_x = strut[3], strut[10], strut[11]
        right = MONITORS[1][1]
        self.assertTrue(bottom > 0 and right.x <= start_x <= end_x < right.x + right.width,
                        f"the panel's strut is not on the second monitor only: {strut}")
        self.panel_top = s.size[1] - bottom

    def test_snapping_uses_the_work_area_of_the_window_s_monitor(self):
        s = self.session
        install = s.install()
        install.write_ini(SNAP_ON)
        w = self.launch(install=install)
        win = w.window
        first, second = MONITORS[0][1], MONITORS[1][1]
        screen_bottom = first.y + first.height
        cases = [  # label, monitor, proposed top-left, expected top-left
            ("second: bottom 9 px above the panel", second,
             (1700, self.panel_top - HEIGHT - 9), (1700, self.panel_top - HEIGHT)),
            ("second: bottom 9 px above the screen's bottom, which the panel covers", second,
             (1700, screen_bottom - HEIGHT - 9), (1700, screen_bottom - HEIGHT - 9)),
            ("second: left 9 px from the monitor's left edge", second,
             (second.x + 9, 300), (second.x, 300)),
            ("first: bottom 9 px above the screen's bottom", first,
             (500, screen_bottom - HEIGHT - 9), (500, screen_bottom - HEIGHT)),
            ("first: bottom 9 px above the other monitor's panel", first,
             (500, self.panel_top - HEIGHT - 9), (500, self.panel_top - HEIGHT - 9)),
            ("first: right 9 px from the monitor's right edge", first,
             (first.x + first.width - WIDTH - 9, 300), (first.x + first.width - WIDTH, 300)),
        ]
        for label, monitor, proposed, (ex, ey) in cases:
            with self.subTest(label):
                # The monitor in force is the one holding the window before
                # each step, so start from the middle of the intended one.
                park = (monitor.x + 500, 300)
                drag_window(s, win, SKIN_POINT, park)
                wait_geometry(s, win, place(*park))
                drag_window(s, win, SKIN_POINT, proposed)
                wait_geometry(s, win, place(ex, ey))

    def test_a_panel_with_only_the_older_strut_reserves_the_whole_edge(self):
        # _NET_WM_STRUT, unlike the partial form, reserves along the whole root
        # edge: its 30 px at the top count on both monitors.
        s = self.session
        panel = s.start_helper(["xclock"], "older-panel")
        win = wait_until(lambda: next((w for w in s.client_windows()
                                       if s.wm_class(w) == ("xclock", "XClock")), None),
                         what=f"xclock's window (pid {panel.pid})")
        s.run("xprop", "-id", win, "-f", "_NET_WM_STRUT", "32c",
              "-set", "_NET_WM_STRUT", "0, 0, 30, 0")
        install = s.install()
        install.write_ini(SNAP_ON)
        w = self.launch(install=install)
        for _, monitor, _ in MONITORS:
            with self.subTest(monitor):
                park = (monitor.x + 500, 300)
                drag_window(s, w.window, SKIN_POINT, park)
                wait_geometry(s, w.window, place(*park))
                drag_window(s, w.window, SKIN_POINT, (monitor.x + 500, 30 + 9))
                wait_geometry(s, w.window, place(monitor.x + 500, 30))

    def test_position_on_the_second_monitor_is_restored(self):
        s = self.session
        install = s.install()
        # No stored position at the first start: the first drag after
        # starting at one can go astray (a known fault of the program).
        w = self.launch(install=install)
        drag_window(s, w.window, SKIN_POINT, (2000, 350))
        wait_geometry(s, w.window, place(2000, 350))
        s.click_window(w.window, *CROSS)
        self.assertEqual(w.wait(timeout=15), 0, w.log())

        again = self.launch(install=install)
        wait_geometry(s, again.window, place(2000, 350))

    def test_a_window_left_on_a_monitor_that_went_comes_back(self):
        s = self.session
        install = s.install()
        w = self.launch(install=install)
        drag_window(s, w.window, SKIN_POINT, (1700, 300))
        wait_geometry(s, w.window, place(1700, 300))
        s.run("xrandr", "--delmonitor", MONITORS[1][0])
        try:
            # Into the work area of the one monitor left, as near as it gets.
            wait_geometry(s, w.window, place(MONITOR_SIZE[0] - WIDTH, 300))
        finally:
            set_monitor(s, *MONITORS[1])


class OneMonitorTest(SessionTestCase):
    def test_a_place_out_of_reach_comes_back_at_start(self):
        s = self.session
        cases = [  # stored left, top; expected top-left
            ("on a monitor that is gone", (1700, 300), (1280 - WIDTH, 300)),
            ("an 11 px sliver", (1269, 300), (1280 - WIDTH, 300)),
            ("20 px on the screen", (1260, 300), (1260, 300)),
            ("far above", (400, -3000), (400, 0)),
            ("the origin", (0, 0), (0, 0)),
        ]
        for label, (left, top), expected in cases:
            with self.subTest(label):
                install = s.install()
                install.write_ini(f"[Розміщення вікна]\r\nLeft={left}\r\nTop={top}\r\n")
                w = self.launch(install=install)
                wait_geometry(s, w.window, place(*expected))
                w.stop()


if __name__ == "__main__":
    unittest.main()
