# SPDX-License-Identifier: MIT
"""Moving the window, snapping, and what the face's hotspots do, on a private desktop."""

import stat
import time
import unittest

from helpers import (
    ABOUT_TEXTS, DESIGN_GEOMETRY, MONDAY_MORNING, QUESTION_MARK, SKIN_POINT, SNAP_ON,
    drag_window, wait_geometry, wait_showing)
from xsession import Geometry, SessionTestCase, WaitTimeout, wait_until


# Window coordinates of points on face elements.
DAY_NUMBER = (50, 40)
HEADING = (30, 10)
WEEKDAY = (45, 92)
TIME_LABEL = (25, 73)
CHECK_MARK = (13, 11)
CROSS = (96, 10)

CHECK_ON_HINT = "Відображати поверх вікон (Ввімкнено)"  # the yellow check
CHECK_OFF_HINT = "Відображати поверх вікон (Вимкнено)"  # the empty hotspot
INFO_OPEN_HINT = "Інформація про програму (Відкрито)"  # the yellow question mark
INFO_CLOSED_HINT = "Інформація про програму (Закрито)"

# Time given to input that must have no effect, before checking that it had none.
QUIET = 0.6


def popups(s, pid, known):
    """Visible windows of pid that were not visible before (`known`) and are menu-sized
    (not tooltips); Qt may keep a closed menu's window for the next opening."""
    return [w for w in s.windows_of_pid(pid, visible_only=True)
            if w not in known and s.geometry(w).height > 50]


def wait_menu(s, pid, known):
    return wait_until(lambda: next(iter(popups(s, pid, known)), None), timeout=10,
                      what="a popup menu")


def press_in_menu(s, pid, menu, *keys):
    """Press keys that close the menu; wait until it has closed."""
    def closed():
        # Qt destroys a closed menu's window.
        return menu not in s.windows_of_pid(pid, visible_only=True)

    for attempt in range(3):
        s.key(*keys)
        try:
            wait_until(closed, timeout=4, what="the menu to close")
            return
        except WaitTimeout:
            # Keys that come before the menu holds the keyboard are lost
            # and leave it open; sending them again is then safe.
            if attempt == 2:
                raise


def choose_tray_item(s, program, downs):
    """Open the tray menu and choose its item `downs` steps from the top."""
    icon = program.tray_icon()
    known = set(s.windows_of_pid(program.pid, visible_only=True))
    s.click_window(icon, 11, 11, button=3)
    press_in_menu(s, program.pid, wait_menu(s, program.pid, known), *["Down"] * downs, "Return")


TRAY_SHOW, TRAY_HIDE = 1, 2  # "Показати", "Приховати"


class WindowMoveTest(SessionTestCase):

    def test_drag_moves_the_window_only_from_move_handles(self):
        s = self.session
        w = self.launch()
        win = w.window
        wait_geometry(s, win, DESIGN_GEOMETRY, "the design geometry")
        cases = [  # label, window point pressed, button, moves
            ("skin", SKIN_POINT, 1, True),
            ("day number", DAY_NUMBER, 1, True),
            ("heading", HEADING, 1, True),
            ("weekday", WEEKDAY, 1, True),
            ("time label", TIME_LABEL, 1, False),
            ("close hotspot", CROSS, 1, False),
            ("question mark", QUESTION_MARK, 1, False),
            ("right button on the skin", SKIN_POINT, 3, False),
        ]
        for i, (label, grab, button, moves) in enumerate(cases):
            with self.subTest(label):
                g = s.geometry(win)
                # Back and forth, so that the window stays well inside the screen.
                dx, dy = (73, -41) if i % 2 == 0 else (-73, 41)
                known = set(s.windows_of_pid(w.pid, visible_only=True))
                drag_window(s, win, grab, (g.x + dx, g.y + dy), button=button)
                if moves:
                    wait_geometry(s, win, Geometry(g.x + dx, g.y + dy, g.width, g.height),
                                  f"the window to follow the pointer by {dx},{dy}")
                else:
                    if button == 3:
                        # The release opens the context menu; close it again.
                        press_in_menu(s, w.pid, wait_menu(s, w.pid, known), "Escape")
                    time.sleep(QUIET)
                    self.assertEqual(s.geometry(win), g)
                self.assertTrue(w.running, "the drag ended the program")

    def test_without_snapping_the_window_stays_where_dropped(self):
        s = self.session
        w = self.launch()
        win = w.window
        wait_geometry(s, win, DESIGN_GEOMETRY, "the design geometry")
        area = s.workarea()
        width, height = DESIGN_GEOMETRY.width, DESIGN_GEOMETRY.height
        cases = [  # label, window top-left to drop at
            ("bottom edge 5 px above the panel", (400, area.y + area.height - height - 5)),
            ("left edge 3 px from the screen edge", (3, 300)),
            ("partly off the screen to the left and bottom", (-40, s.size[1] - height + 5)),
            ("half off the top", (600, -50)),
        ]
        for label, (x, y) in cases:
            with self.subTest(label):
                # The press point must stay on the screen to drag there.
                drag_window(s, win, SKIN_POINT if y >= 0 else (57, 60), (x, y))
                wait_geometry(s, win, Geometry(x, y, width, height), f"the window at {x},{y}")

    def test_place_at_the_screen_edges_kept_after_hide_and_show(self):
        # fluxbox places a window that maps with its top-left corner above or
        # left of the screen anew; the program asks again for its place.
        s = self.session
        w = self.launch()
        win = w.window
        wait_geometry(s, win, DESIGN_GEOMETRY, "the design geometry")
        width, height = DESIGN_GEOMETRY.width, DESIGN_GEOMETRY.height
        cases = [  # label, window top-left
            ("top edge", (700, 0)),
            ("partly off the screen to the left", (-30, 200)),
        ]
        for label, (x, y) in cases:
            with self.subTest(label):
                drag_window(s, win, SKIN_POINT, (x, y))
                place = Geometry(x, y, width, height)
                wait_geometry(s, win, place, f"the window at {x},{y}")
                choose_tray_item(s, w, TRAY_HIDE)
                wait_until(lambda: s.map_state(win) == "IsUnMapped", timeout=10,
                           what="the window to hide")
                choose_tray_item(s, w, TRAY_SHOW)
                wait_until(lambda: s.map_state(win) == "IsViewable", timeout=10,
                           what="the window to show")
                wait_geometry(s, win, place, "the window back at its place")

    def test_snapping_to_the_work_area_edges(self):
        s = self.session
        install = s.install()
        install.write_ini(SNAP_ON)
        w = self.launch(install=install)
        win = w.window
        wait_geometry(s, win, DESIGN_GEOMETRY, "the design geometry")

        area = s.workarea()
        self.assertLess(area.height, s.size[1], "the panel reserves no strut")
        left, top = area.x, area.y
        right, bottom = area.x + area.width, area.y + area.height
        width, height = DESIGN_GEOMETRY.width, DESIGN_GEOMETRY.height
        mid_x, mid_y = 500, 300
        cases = [  # label, proposed top-left, expected top-left
            ("bottom 9 px above the panel", (mid_x, bottom - height - 9), (mid_x, bottom - height)),
            ("bottom 10 px above the panel", (mid_x, bottom - height - 10),
             (mid_x, bottom - height - 10)),
            ("bottom 9 px into the panel", (mid_x, bottom - height + 9), (mid_x, bottom - height)),
            ("left 9 px from the edge", (left + 9, mid_y), (left, mid_y)),
            ("left 10 px from the edge", (left + 10, mid_y), (left + 10, mid_y)),
            ("left 9 px off the screen", (left - 9, mid_y), (left, mid_y)),
            ("right 9 px from the edge", (right - width - 9, mid_y), (right - width, mid_y)),
            ("right 10 px from the edge", (right - width - 10, mid_y),
             (right - width - 10, mid_y)),
            ("top 9 px from the edge", (mid_x, top + 9), (mid_x, top)),
            ("top 10 px from the edge", (mid_x, top + 10), (mid_x, top + 10)),
            ("bottom-left corner", (left + 4, bottom - height - 4), (left, bottom - height)),
        ]
        for label, proposed, (ex, ey) in cases:
            with self.subTest(label, proposed=proposed):
                drag_window(s, win, SKIN_POINT, proposed)
                wait_geometry(s, win, Geometry(ex, ey, width, height),
                              f"the window at {ex},{ey}")


class FaceClickTest(SessionTestCase):

    def test_check_mark_toggles_stay_on_top_in_place(self):
        s = self.session
        w = self.launch()
        win = w.window
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in s.net_wm_state(win), what="stay-on-top")
        structure = s.watch_structure(win)

        steps = [  # label, stays on top afterwards, indicator hint showing, hint hidden
            # The empty hotspot lies over the yellow check at start.
            ("first click: empty hotspot", True, CHECK_ON_HINT, CHECK_OFF_HINT),
            ("second click: yellow check", False, CHECK_OFF_HINT, CHECK_ON_HINT),
            ("third click: empty hotspot", True, CHECK_ON_HINT, CHECK_OFF_HINT),
        ]
        for label, above, showing, hidden in steps:
            with self.subTest(label):
                s.click_window(win, *CHECK_MARK)
                wait_showing(s, w.pid, present=[showing], absent=[hidden],
                             what="the check-mark indicator")
                wait_until(lambda: ("_NET_WM_STATE_ABOVE" in s.net_wm_state(win)) == above,
                           timeout=5, what=f"_NET_WM_STATE_ABOVE {'set' if above else 'unset'}")
                self.assertEqual(s.client_windows(w.pid), [win])
                self.assertEqual(s.map_state(win), "IsViewable")
                self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", s.net_wm_state(win))
        log = structure.log()
        for event in ("UnmapNotify", "DestroyNotify"):
            self.assertNotIn(event, log, "the window was re-created or unmapped")

    def test_no_taskbar_button_after_hide_and_show(self):
        s = self.session
        w = self.launch()
        win = w.window
        icon = w.tray_icon()
        wait_until(lambda: "_NET_WM_STATE_SKIP_TASKBAR" in s.net_wm_state(win),
                   what="no taskbar button at start")
        routes = [  # label, hide, show
            ("tray menu", lambda: choose_tray_item(s, w, TRAY_HIDE),
             lambda: choose_tray_item(s, w, TRAY_SHOW)),
            ("icon clicks", lambda: s.click_window(icon, 11, 11, repeat=2),
             lambda: s.click_window(icon, 11, 11)),
        ]
        for label, hide, show in routes:
            with self.subTest(label):
                g = s.geometry(win)
                # Showing from the tray switches back to the calendar view.
                s.click_window(win, *QUESTION_MARK)
                wait_showing(s, w.pid, present=ABOUT_TEXTS, what="the about view")
                hide()
                wait_until(lambda: s.map_state(win) == "IsUnMapped", timeout=10,
                           what="the window to hide")
                self.assertTrue(w.running)
                show()
                wait_until(lambda: s.map_state(win) == "IsViewable", timeout=10,
                           what="the window to show")
                wait_until(lambda: {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE"}
                           <= set(s.net_wm_state(win)), timeout=10,
                           what="no taskbar button and stay-on-top after showing")
                self.assertEqual(s.geometry(win), g)
                wait_showing(s, w.pid, present=["Сьогодні:"], absent=ABOUT_TEXTS,
                             what="the calendar view")

    def test_question_mark_flips_views(self):
        s = self.session
        w = self.launch(fake_time=MONDAY_MORNING)
        win = w.window
        wait_showing(s, w.pid, present=["05", "Сьогодні:"], what="the calendar view")
        date_labels = {"Понеділок", "Травень", "2008"}
        views = [  # label, texts showing, texts hidden, time label showing
            ("about", ABOUT_TEXTS | {"Про прогр..", INFO_OPEN_HINT} | date_labels,
             {"05", "Сьогодні:", INFO_CLOSED_HINT}, False),
            ("calendar", {"05", "Сьогодні:", INFO_CLOSED_HINT} | date_labels,
             ABOUT_TEXTS | {"Про прогр..", INFO_OPEN_HINT}, True),
        ]
        for label, present, absent, time_shows in views:
            with self.subTest(label):
                s.click_window(win, *QUESTION_MARK)
                names = wait_showing(s, w.pid, present=present, absent=absent,
                                     what=f"the {label} view")
                self.assertEqual(any(n.startswith("Час:") for n in names), time_shows, names)

    def test_contact_address_opens_mail_link(self):
        s = self.session
        bin_dir = s.tmp / "fake-bin"
        bin_dir.mkdir(exist_ok=True)
        log = s.tmp / "xdg-open.log"
        fake = bin_dir / "xdg-open"
        env_log = s.tmp / "xdg-open.env"
        fake.write_text(f'#!/bin/sh\nenv > "{env_log}"\n'
                        f'for a in "$@"; do printf "%s\\n" "$a" >> "{log}"; done\n')
        fake.chmod(fake.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
        # The platform left to the program, and a setting of the user's own.
        w = self.launch(env={"PATH": f"{bin_dir}:{s.env['PATH']}", "QT_QPA_PLATFORM": None,
                             "QT_SCALE_FACTOR": "1"})
        win = w.window
        g = s.geometry(win)

        s.click_window(win, *QUESTION_MARK)
        contact = s.accessible(w.pid, where=lambda a: a.showing and
                               (a.extents.x, a.extents.y) == (g.x + 18, g.y + 68))
        self.assertIn("@", contact.name)
        e = contact.extents
        s.click(e.x + e.width // 2, e.y + e.height // 2)
        args = wait_until(lambda: log.exists() and log.read_text().splitlines(), timeout=10,
                          what="xdg-open to be run")
        self.assertEqual(args, ["mailto:" + contact.name])
        self.assertTrue(w.running)
        # The mail program sees the user's environment, not what the widget
        # set for itself.
        env = dict(line.split("=", 1) for line in env_log.read_text().splitlines() if "=" in line)
        self.assertNotIn("QT_QPA_PLATFORM", env)
        self.assertNotIn("QT_XCB_NO_MITSHM", env)
        self.assertEqual(env.get("QT_SCALE_FACTOR"), "1")

    def test_cross_closes_on_left_click_only(self):
        s = self.session
        w = self.launch()
        win = w.window
        known = set(s.windows_of_pid(w.pid, visible_only=True))

        s.click_window(win, *CROSS, button=3)
        press_in_menu(s, w.pid, wait_menu(s, w.pid, known), "Escape")
        self.assertTrue(w.running, "a right click on the cross ended the program")
        self.assertIsNone(w.install.read_ini())

        s.click_window(win, *CROSS)
        self.assertEqual(w.wait(timeout=15), 0, w.log())
        ini = w.install.read_ini()
        self.assertIsNotNone(ini, "no settings file after closing")
        self.assertIn("Left=524", ini)


if __name__ == "__main__":
    unittest.main()
