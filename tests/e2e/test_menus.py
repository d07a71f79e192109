# SPDX-License-Identifier: MIT
"""The context menu and the tray icon with its menu, driven on a private desktop.

Menus are chosen from with the keyboard; the focus events of the
accessibility bus confirm which item each key press reached, so a test
never picks an item by a guessed position.
"""

import time
import unittest

from helpers import (
    ABOVE, CAPTION, DESIGN_GEOMETRY, EVENT_KINDS, SKIN_POINT, context_command, current_window,
    drag_window_to, open_menu, open_tray_menu, park_pointer, tray_command, wait_geometry,
    wait_menus_closed, widget_hidden)
from xsession import Geometry, SessionTestCase, TRAY_HEIGHT, wait_until

CALENDAR_HEADING = "Сьогодні:"
ABOUT_HEADING = "Про прогр.."


def opacity_of(value):
    return value * 0x01010101


def heading(s, pid):
    """The name of the face's heading label that is showing."""
    names = {a.name for a in s.accessibility_tree(pid) if a.showing}
    found = names & {CALENDAR_HEADING, ABOUT_HEADING}
    if len(found) != 1:
        raise LookupError(f"headings showing: {found}")
    return found.pop()


def wait_heading(s, pid, text):
    wait_until(lambda: heading(s, pid) == text, interval=0.3, what=f"the heading {text!r}")


# ---- tests -------------------------------------------------------------------

class MenuTestCase(SessionTestCase):

    def launch_widget(self, **kwargs):
        w = self.launch(**kwargs)
        s = self.session
        park_pointer(s)
        self.events = self.enterContext(s.accessibility_events(*EVENT_KINDS))
        wait_geometry(s, w.window, DESIGN_GEOMETRY)
        return w


class ContextMenuTest(MenuTestCase):

    def test_opens_at_pointer_or_at_window_corner(self):
        s = self.session
        w = self.launch_widget()
        win = w.window
        g = s.geometry(win)
        pointer = (g.x + SKIN_POINT[0], g.y + SKIN_POINT[1])

        def by_keys(*keys):
            def run():
                s.mouse_move(900, 100)  # the pointer is not where the menu should open
                s.activate(win)
                s.key(*keys)
            return run

        cases = [  # how, open action, expected top-left corner of the menu
            ("right-click on the skin", lambda: s.click(*pointer, button=3), pointer),
            ("Shift+F10", by_keys("shift+F10"), (g.x, g.y)),
            ("Menu key", by_keys("Menu"), (g.x, g.y)),
        ]
        for label, action, corner in cases:
            with self.subTest(label):
                menu = open_menu(s, w.pid, action)
                self.assertEqual((menu.x, menu.y), corner)
                s.key("Escape")
                wait_menus_closed(s, w.pid)
                self.assertEqual(s.geometry(win), g)

    def test_commands(self):
        s = self.session
        w = self.launch_widget()
        win = w.window
        pid = w.pid

        def face():
            # Everything a command could change, the ticking time aside.
            names = frozenset(a.name for a in s.accessibility_tree(pid)
                              if a.showing and not a.name.startswith("Час:"))
            return (s.geometry(win), s.map_state(win), frozenset(s.net_wm_state(win)),
                    s.opacity(win), names)

        steps = [  # what, menu path, check after choosing
            ("30%", ("Прозорість форми", "30%"),
             lambda: s.opacity(win) == opacity_of(50)),
            ("Вимкнути (100%)", ("Прозорість форми", "Вимкнути (100%)"),
             lambda: s.opacity(win) == opacity_of(250)),
            ("stay-on-top off", ("Відображати поверх вікон",),
             lambda: ABOVE not in s.net_wm_state(win)),
            ("stay-on-top on again", ("Відображати поверх вікон",),
             lambda: ABOVE in s.net_wm_state(win)),
        ]
        for label, path, check in steps:
            with self.subTest(label):
                context_command(s, self.events, w, *path)
                wait_until(check, timeout=5, what=label)
                self.assertEqual(s.geometry(win), DESIGN_GEOMETRY)

        with self.subTest("Вибрати Скін changes nothing"):
            before = face()
            context_command(s, self.events, w, "Вибрати Скін")
            time.sleep(0.5)  # room for a wrong effect to show
            self.assertEqual(face(), before)

        with self.subTest("Прог програму ... shows the about view"):
            self.assertEqual(heading(s, pid), CALENDAR_HEADING)
            context_command(s, self.events, w, "Прог програму ...")
            wait_heading(s, pid, ABOUT_HEADING)
            # Choosing it again keeps the about view.
            context_command(s, self.events, w, "Прог програму ...")
            time.sleep(0.5)
            self.assertEqual(heading(s, pid), ABOUT_HEADING)

        with self.subTest("Закрити ends the program"):
            context_command(s, self.events, w, "Закрити")
            self.assertEqual(w.wait(timeout=15), 0, w.log())
            self.assertIsNotNone(w.install.read_ini())

    def test_snapping_item(self):
        s = self.session
        w = self.launch_widget()
        win = w.window
        left = s.workarea().x
        flush = Geometry(left, DESIGN_GEOMETRY.y, DESIGN_GEOMETRY.width, DESIGN_GEOMETRY.height)
        near = Geometry(left + 6, DESIGN_GEOMETRY.y, DESIGN_GEOMETRY.width,
                        DESIGN_GEOMETRY.height)

        with self.subTest("off at start: a drag to 6 px stays there"):
            drag_window_to(s, win, left + 6)
            wait_geometry(s, win, near)
            drag_window_to(s, win, DESIGN_GEOMETRY.x)
            wait_geometry(s, win, DESIGN_GEOMETRY)

        with self.subTest("choosing the item does not move the window"):
            context_command(s, self.events, w, "Захват вікна до екрану")
            time.sleep(0.5)
            self.assertEqual(s.geometry(win), DESIGN_GEOMETRY)

        with self.subTest("then a drag to 6 px snaps flush"):
            drag_window_to(s, win, left + 6)
            wait_geometry(s, win, flush)


class TrayTest(MenuTestCase):

    def tooltip_windows(self, pid):
        s = self.session
        return [n for n in s.tree() if n.depth == 1 and s.pid_of(n.id) == pid
                and s.map_state(n.id) == "IsViewable"
                and "_NET_WM_WINDOW_TYPE_TOOLTIP" in (s.prop_atoms(n.id, "_NET_WM_WINDOW_TYPE")
                                                      or [])]

    def test_icon_in_panel_with_caption_tooltip(self):
        s = self.session
        w = self.launch_widget()
        icon = w.tray_icon()
        self.assertEqual(s.tray_icons(w.pid), [icon])
        panel = s.geometry(s.tray_panel())
        g = s.geometry(icon)
        self.assertTrue(panel.contains(g.x, g.y) and panel.contains(g.x + g.width - 1,
                                                                    g.y + g.height - 1),
                        f"icon {g} outside the panel {panel}")

        s.run("xdotool", "mousemove", "--window", icon, 11, 11)
        tip = wait_until(lambda: self.tooltip_windows(w.pid), timeout=10,
                         what="a tooltip over the icon")[0]
        self.events.wait_for(lambda e: e.get("role") == "tool tip" and e.get("pid") == w.pid
                             and e.get("name") == CAPTION)
        # Beside the icon, not somewhere else on the screen.
        self.assertLess(abs(tip.geometry.y - g.y), 60, tip.geometry)
        park_pointer(s)

    def test_show_hide_author_and_close_while_hidden(self):
        s = self.session
        w = self.launch_widget()
        pid = w.pid
        icon = w.tray_icon()

        def hidden():
            return widget_hidden(s, pid)

        def shown():
            return not widget_hidden(s, pid)

        with self.subTest("the tray menu opens at the pointer"):
            s.run("xdotool", "mousemove", "--window", icon, 11, 11)
            px, py = s.pointer()
            menu = open_tray_menu(s, w)
            # Qt keeps a popup on the screen, so by the corner it sits beside the pointer.
            dx = max(menu.x - px, 0, px - (menu.x + menu.width - 1))
            dy = max(menu.y - py, 0, py - (menu.y + menu.height - 1))
            self.assertLessEqual(max(dx, dy), TRAY_HEIGHT, f"menu {menu}, pointer {(px, py)}")
            s.key("Escape")
            wait_menus_closed(s, pid)
            park_pointer(s)

        with self.subTest("Приховати hides"):
            context_command(s, self.events, w, "Прог програму ...")
            wait_heading(s, pid, ABOUT_HEADING)
            tray_command(s, self.events, w, "Приховати")
            wait_until(hidden, timeout=5, what="the window to hide")

        with self.subTest("a click shows the calendar view"):
            s.click_window(icon, 11, 11)
            park_pointer(s)
            wait_until(shown, timeout=5, what="the window to show")
            wait_heading(s, pid, CALENDAR_HEADING)
            win = current_window(s, w)
            self.assertEqual(s.geometry(win), DESIGN_GEOMETRY)
            self.assertIn(ABOVE, s.net_wm_state(win))
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", s.net_wm_state(win))
            wait_until(lambda: s.prop_cardinal(s.root(), "_NET_ACTIVE_WINDOW") == win,
                       timeout=5, what="the shown window to be active")

        with self.subTest("a double click leaves it hidden"):
            s.click_window(icon, 11, 11, repeat=2, delay_ms=80)
            park_pointer(s)
            wait_until(hidden, timeout=5, what="the window to hide")
            time.sleep(1)  # nothing shows it again
            self.assertTrue(hidden())

        with self.subTest("Автор ... shows the about view while hidden"):
            tray_command(s, self.events, w, "Автор ...")
            wait_until(shown, timeout=5, what="the window to show")
            wait_heading(s, pid, ABOUT_HEADING)

        with self.subTest("Показати switches to the calendar view"):
            tray_command(s, self.events, w, "Показати")
            wait_heading(s, pid, CALENDAR_HEADING)
            self.assertFalse(hidden())

        with self.subTest("Закрити while hidden ends the program"):
            tray_command(s, self.events, w, "Приховати")
            wait_until(hidden, timeout=5, what="the window to hide")
            tray_command(s, self.events, w, "Закрити")
            self.assertEqual(w.wait(timeout=15), 0, w.log())
            self.assertIsNotNone(w.install.read_ini(), "no settings file after close")
            self.assertEqual(s.tray_icons(pid), [])

    def test_keeps_working_after_toggles_and_cycles(self):
        s = self.session
        w = self.launch_widget()
        pid = w.pid
        icon = w.tray_icon()

        on_top = True
        for cycle in range(3):
            with self.subTest(cycle=cycle):
                for _ in range(cycle + 1):
                    context_command(s, self.events, w, "Відображати поверх вікон")
                    on_top = not on_top
                    wait_until(lambda: (ABOVE in s.net_wm_state(current_window(s, w))) == on_top,
                               timeout=5, what=f"stay-on-top {on_top}")
                tray_command(s, self.events, w, "Приховати")
                wait_until(lambda: widget_hidden(s, pid), timeout=5, what="the window to hide")
                s.click_window(icon, 11, 11)
                park_pointer(s)
                win = current_window(s, w)
                self.assertEqual(s.geometry(win), DESIGN_GEOMETRY)
                self.assertEqual(ABOVE in s.net_wm_state(win), on_top)
                self.assertEqual(s.tray_icons(pid), [icon])
        tray_command(s, self.events, w, "Закрити")
        self.assertEqual(w.wait(timeout=15), 0, w.log())
        self.assertEqual(s.tray_icons(pid), [])

    # A stay-on-top change must not cost the window its no-taskbar state at
    # the next show.
    def test_no_taskbar_button_after_stay_on_top_change_and_tray_show(self):
        s = self.session
        w = self.launch_widget()
        context_command(s, self.events, w, "Відображати поверх вікон")
        wait_until(lambda: ABOVE not in s.net_wm_state(w.window), timeout=5,
                   what="stay-on-top off")
        for _ in range(2):
            tray_command(s, self.events, w, "Приховати")
            wait_until(lambda: widget_hidden(s, w.pid), timeout=5, what="the window to hide")
            tray_command(s, self.events, w, "Показати")
            win = current_window(s, w)
            wait_until(lambda: "_NET_WM_STATE_SKIP_TASKBAR" in s.net_wm_state(win), timeout=5,
                       what="no taskbar button after the show")


if __name__ == "__main__":
    unittest.main()
