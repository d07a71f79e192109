"""Start-up, first look and shutdown of the real program on a private desktop."""

import re
import signal
import unittest

from xsession import Geometry, SessionTestCase, wait_until

CAPTION = 'Тимрук ВШ "Гомирь" Кверцин'
DESIGN_GEOMETRY = Geometry(524, 428, 115, 117)
MONDAY_MORNING = "2008-05-05 09:05:07"
# C.UTF-8 is a 24-hour locale with ":"; the faked clock runs on from 09:05:07.
TIME_TEXT = re.compile(r"^Час: 0?9:0[5-9]:[0-5]\d$")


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

    def test_close_requests_end_the_program(self):
        s = self.session
        cases = [  # how, expected exit status or None for any, settings written
            ("window manager close", lambda w: s.close_window(w.window), 0, True),
            ("SIGTERM", lambda w: w.signal(signal.SIGTERM), None, None),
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
