# SPDX-License-Identifier: MIT
"""Start-up, first look and shutdown of the real program on a private desktop."""

import re
import signal
import time
import unittest
from pathlib import Path

from helpers import MONDAY_MORNING
from xsession import Geometry, SessionTestCase, wait_until

CAPTION = 'Тимрук ВШ "Гомирь" Кверцин'
DESIGN_GEOMETRY = Geometry(524, 428, 115, 117)
# C.UTF-8 is a 24-hour locale with ":"; the faked clock runs on from 09:05:07.
TIME_TEXT = re.compile(r"^Час: 0?9:0[5-9]:[0-5]\d$")
# A Wayland socket name no compositor listens on (in the session's runtime folder).
NO_COMPOSITOR = "wayland-zorelik-e2e"


def platform_plugins(pid):
    """File names of the Qt platform plugins loaded into the process."""
    maps = Path(f"/proc/{pid}/maps").read_text()
    return sorted({m.group(1) for m in re.finditer(r"/platforms/(lib[^/\s]+\.so)", maps)})


def environment_of(pid):
    """The environment the process was started with."""
    raw = Path(f"/proc/{pid}/environ").read_bytes()
    return dict(item.split("=", 1) for item in raw.decode().split("\0") if "=" in item)


def wayland_lines(log):
    return [line for line in log.splitlines() if "wayland" in line.lower()]


class StartupTest(SessionTestCase):

    def test_window_without_settings_file(self):
        cases = [
            ("no arguments", ()),
            # Qt would obey these (no X window at all) if it saw the command line.
            ("arguments are ignored", ("-platform", "offscreen", "-geometry", "200x150+10+10",
                                       "--anything")),
        ]
        for label, args in cases:
            with self.subTest(label):
                w = self.launch(args=args)
                s, win = self.session, w.window
                wait_until(lambda: s.geometry(win) == DESIGN_GEOMETRY, what="the design geometry")
                wait_until(lambda: {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"}
                           <= set(s.net_wm_state(win)), what="stay-on-top and no taskbar button")
                self.assertEqual(s.opacity(win), 175 * 0x01010101)
                self.assertEqual(s.window_name(win), CAPTION)
                # Settings are written at close, not at start.
                self.assertIsNone(w.install.read_ini())
                w.stop()

    def test_window_class_is_latin1(self):
        # WM_CLASS is a STRING (ICCCM), read as Latin-1 by window managers,
        # and the program's own name is Cyrillic. The caption stays Cyrillic
        # in the UTF-8 _NET_WM_NAME.
        w = self.launch()
        s = self.session
        for label, win in (("window", w.window), ("tray icon", w.tray_icon())):
            with self.subTest(label):
                wait_until(lambda: s.prop_bytes(win, "WM_CLASS") is not None, what="WM_CLASS")
                self.assertEqual(s.prop_bytes(win, "WM_CLASS"), b"zorelik\0Zorelik\0")
        self.assertEqual(s.prop_text(w.window, "_NET_WM_NAME"), CAPTION)
        w.stop()

    def test_wayland_session_runs_through_x11(self):
        # WAYLAND_DISPLAY and DISPLAY both set and no platform chosen: Qt 6.4
        # would try Wayland first ("wayland;xcb") and, with no compositor or
        # no Wayland plugin, warn ("Failed to create wl_display", "Could not
        # find the Qt platform plugin \"wayland\"") before it falls back to
        # X11; the program chooses X11 itself, so no such attempt is made.
        s = self.session
        self.assertFalse((s.runtime_dir / NO_COMPOSITOR).exists())
        w = self.launch(env={"WAYLAND_DISPLAY": NO_COMPOSITOR, "XDG_SESSION_TYPE": "wayland",
                             "QT_QPA_PLATFORM": None})
        started_with = environment_of(w.pid)
        self.assertNotIn("QT_QPA_PLATFORM", started_with)
        self.assertEqual(started_with.get("WAYLAND_DISPLAY"), NO_COMPOSITOR)

        win = w.window
        wait_until(lambda: s.geometry(win) == DESIGN_GEOMETRY, what="the design geometry")
        wait_until(lambda: {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"}
                   <= set(s.net_wm_state(win)), what="stay-on-top and no taskbar button")
        self.assertEqual(s.opacity(win), 175 * 0x01010101)
        self.assertEqual(s.window_name(win), CAPTION)
        w.tray_icon()
        self.assertEqual(platform_plugins(w.pid), ["libqxcb.so"])
        self.assertEqual(wayland_lines(w.log()), [], "Qt tried Wayland")

    def test_chosen_platform_is_respected_in_a_wayland_session(self):
        s = self.session
        wayland = {"WAYLAND_DISPLAY": NO_COMPOSITOR, "XDG_SESSION_TYPE": "wayland"}
        with self.subTest("QT_QPA_PLATFORM=xcb"):
            w = self.launch(env=wayland | {"QT_QPA_PLATFORM": "xcb"})
            wait_until(lambda: s.geometry(w.window) == DESIGN_GEOMETRY,
                       what="the design geometry")
            self.assertEqual(platform_plugins(w.pid), ["libqxcb.so"])
            self.assertEqual(wayland_lines(w.log()), [])
            w.stop()
        with self.subTest("QT_QPA_PLATFORM=offscreen"):
            # No window on the X display: the choice is not overridden.
            w = s.launch(env=wayland | {"QT_QPA_PLATFORM": "offscreen"})
            wait_until(lambda: not w.running or platform_plugins(w.pid),
                       what="a platform plugin loaded")
            time.sleep(1.0)  # room for a window to come up if one would
            self.assertTrue(w.running, w.log())
            self.assertEqual(platform_plugins(w.pid), ["libqoffscreen.so"])
            self.assertEqual(s.windows_of_pid(w.pid), [])
            self.assertEqual(wayland_lines(w.log()), [])
            w.stop()

    def test_magenta_passes_the_pointer_through(self):
        s = self.session
        # A window under the widget to receive what passes through.
        below = s.start_helper(["xclock", "-geometry", "400x400+400+300"], "xclock")
        below_win = wait_until(lambda: next(iter(s.client_windows(below.pid)), None),
                               what="xclock's window")
        below_windows = {below_win, s.frame(below_win)}

        w = self.launch()
        win = w.window
        widget_windows = {win, s.frame(win)}
        g = wait_until(lambda: s.geometry(win) == DESIGN_GEOMETRY and s.geometry(win),
                       what="the design geometry")
        points = [
            ("top-left corner", (1, 1), below_windows),
            ("top-right corner", (113, 1), below_windows),
            ("left edge column", (0, 58), below_windows),
            ("right edge column", (114, 58), below_windows),
            ("below the panel", (57, 116), below_windows),
            ("panel body", (57, 58), widget_windows),
            ("header band", (50, 12), widget_windows),
        ]
        for label, (x, y), expected in points:
            with self.subTest(label, x=x, y=y):
                under = s.window_at(g.x + x, g.y + y)
                self.assertIn(hex(under), set(map(hex, expected)),
                              f"widget and its frame: {sorted(map(hex, widget_windows))}")

    def test_face_reads_out_fixed_date_and_ticks(self):
        s = self.session
        w = self.launch(fake_time=MONDAY_MORNING, lang="C.UTF-8")
        g = wait_until(lambda: s.geometry(w.window) == DESIGN_GEOMETRY and s.geometry(w.window),
                       what="the design geometry")

        top = s.accessible(w.pid, name=CAPTION, where=lambda a: len(a.path) == 1)
        self.assertEqual(top.extents, g)

        labels = [  # text, design left and top of the label
            ("05", 32, 22),
            ("Понеділок", 33, 86),
            ("2008", 70, 97),
            ("Травень", 12, 97),
            ("Сьогодні:", 20, 4),
        ]
        for text, left, top_ in labels:
            with self.subTest(text):
                node = s.accessible(w.pid, name=text, where=lambda a: a.showing)
                self.assertEqual((node.extents.x, node.extents.y), (g.x + left, g.y + top_))

        def time_label():
            return s.accessible(w.pid, where=lambda a: a.name.startswith("Час: ") and a.showing)

        first = time_label()
        self.assertRegex(first.name, TIME_TEXT)
        self.assertEqual((first.extents.x, first.extents.y), (g.x + 16, g.y + 67))
        later = wait_until(lambda: (n := time_label()).name != first.name and n, timeout=10,
                           what="the time label to tick")
        self.assertRegex(later.name, TIME_TEXT)

        about_texts = {"Зорелік 1.1", ' ВШ "Гомирь" '}
        showing = {a.name for a in s.accessibility_tree(w.pid) if a.showing}
        self.assertFalse(about_texts & showing, "about view texts show in the calendar view")

    def test_date_turns_over_with_the_clock(self):
        # The last seconds of a year: every date label changes at midnight,
        # in the same tick as the time label shows it.
        s = self.session
        w = self.launch(fake_time="2008-12-31 23:59:57", lang="C.UTF-8")

        def showing():
            return {a.name for a in s.accessibility_tree(w.pid) if a.showing}

        wait_until(lambda: showing() >= {"31", "Середа", "Грудень", "2008"}, timeout=3,
                   what="the date labels of the last day")
        new_year = {"01", "Четвер", "Січень", "2009"}
        names = wait_until(lambda: (n := showing()) >= new_year and n, timeout=15,
                           what="the date labels of the new day")
        self.assertFalse({"31", "Середа", "Грудень", "2008"} & names, names)
        clock = next(n for n in names if n.startswith("Час: "))
        self.assertRegex(clock, r"^Час: 0?0:00:\d\d$")

    def test_close_requests_end_the_program(self):
        s = self.session
        cases = [  # how, expected exit status or None for any, settings written
            ("window manager close", lambda w: s.close_window(w.window), 0, True),
            ("SIGTERM", lambda w: w.signal(signal.SIGTERM), 0, True),
        ]
        for label, close, status, writes_settings in cases:
            with self.subTest(label):
                w = self.launch()
                win = w.window
                close(w)
                code = w.wait(timeout=15)
                if status is not None:
                    self.assertEqual(code, status, w.log())
                if writes_settings:
                    self.assertIsNotNone(w.install.read_ini(), "no settings file after close")
                self.assertNotIn(win, s.client_windows())

    def test_second_instance_runs_independently(self):
        s = self.session
        install = s.install()  # both share one folder, so one settings file
        first = self.launch(install=install)
        second = self.launch(install=install)

        self.assertNotEqual(first.window, second.window)
        for w in (first, second):
            self.assertEqual(s.map_state(w.window), "IsViewable")
            wait_until(lambda: s.geometry(w.window) == DESIGN_GEOMETRY, what="the design geometry")
            w.tray_icon()  # each has its own

        s.close_window(first.window)
        self.assertEqual(first.wait(timeout=15), 0)
        self.assertTrue(second.running, "closing the first instance ended the second")
        self.assertEqual(s.map_state(second.window), "IsViewable")
        self.assertEqual(len(s.tray_icons(second.pid)), 1)


if __name__ == "__main__":
    unittest.main()
