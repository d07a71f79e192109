# SPDX-License-Identifier: MIT
"""The settings file beside the executable: what start-up reads from it, what
each close writes and an unwritable path (kills in the middle of a save are in
test_reliability)."""

import contextlib
import os
import unittest

from helpers import (
    ABOVE, DESIGN_GEOMETRY, EVENT_KINDS, FOREIGN_LINES, SKIN_POINT, TITLE, context_command,
    drag_window_to, file_bytes, foreign_with, fresh_lines, ini_value, park_pointer,
    start_program, tray_command, wait_geometry, widget_hidden)
from helpers import ON_TOP as ON_TOP_NAME, PLACEMENT as PLACEMENT_NAME, SNAP as SNAP_NAME
from xsession import Geometry, Install, SessionTestCase, WaitTimeout, wait_until

SKIP_TASKBAR = "_NET_WM_STATE_SKIP_TASKBAR"
# Section header lines (desktop_checks builds its files with these too).
PLACEMENT, ON_TOP, SNAP = (f"[{name}]" for name in (PLACEMENT_NAME, ON_TOP_NAME, SNAP_NAME))


def drag_to(s, win, x, y):
    """Drag the window by its skin to (x, y) and wait until it is there."""
    g = s.geometry(win)
    start = (g.x + SKIN_POINT[0], g.y + SKIN_POINT[1])
    s.drag(start, (start[0] + x - g.x, start[1] + y - g.y), steps=4)
    return wait_geometry(s, win, Geometry(x, y, g.width, g.height))


class SettingsTestCase(SessionTestCase):

    def start(self, lines=None, eol="\r\n"):
        """Launch a fresh copy with a crafted settings file (or none)."""
        s = self.session
        install = s.install()
        if lines is not None:
            install.ini.write_bytes(file_bytes(lines, eol))
        w = self.launch(install=install)
        park_pointer(s)
        # Set once the window manager has taken the window in, with its state.
        wait_until(lambda: s.prop_cardinals(w.window, "_NET_FRAME_EXTENTS"), timeout=5,
                   what="the window manager to manage the window")
        return w

    def snaps(self, win):
        """Whether a drag that ends 6 px from the work area's left edge snaps to it."""
        s = self.session
        left = s.workarea().x
        y = s.geometry(win).y
        drag_window_to(s, win, left + 6)
        g = wait_until(lambda: (g := s.geometry(win)).x in (left, left + 6) and g.y == y and g,
                       timeout=5, what="the drag to end")
        return g.x == left


class ReadTest(SettingsTestCase):

    def test_start_from_crafted_files(self):
        mixed = [
            "; a comment, then a section of the same key",
            "[Інше]",
            "Top=5",
            "[розміщення ВІКНА]",
            "tOP=100",
            "Unknown=1",
            "LEFT=200",
            "wIdTh=130",
            "height=120",
            "[ЗБЕРЕЖЕННЯ ПАРАМЕТРІВ: відображати поверх вікон]",
            "onTop=0",
            "[Збереження параметрів: Захват вікна до екрану]",
            "SNAP=1",
            "[Ще одна]",
            "Snap=0",
        ]
        d = DESIGN_GEOMETRY
        at_top = Geometry(d.x, 32, d.width, d.height)
        cases = [
            # label, file lines or None, line end, geometry, stay-on-top, snapping,
            # whether to try a drag (only from the design position, see FOREIGN_LINES)
            ("no file", None, "\r\n", d, True, False, True),
            ("OnTop=0", fresh_lines(on_top=0), "\r\n", d, False, False, False),
            ("Top=$20", fresh_lines(top="$20"), "\r\n", at_top, True, False, False),
            ("Top=x20", fresh_lines(top="x20"), "\r\n", at_top, True, False, False),
            ("Top=0x20", fresh_lines(top="0x20"), "\r\n", at_top, True, False, False),
            ("Top=-0x20", fresh_lines(top="-0x20"), "\r\n",
             Geometry(d.x, -32, d.width, d.height), True, False, False),
            # fluxbox places a window asking for less than its title bar's
            # height from the top anew; the program asks again for its place.
            ("Top=0, at the top edge", fresh_lines(top=0), "\r\n",
             Geometry(d.x, 0, d.width, d.height), True, False, False),
            ("Left=12px", fresh_lines(left="12px"), "\r\n", d, True, False, False),
            ("Left=1.5", fresh_lines(left="1.5"), "\r\n", d, True, False, False),
            ("Left=2147483648", fresh_lines(left="2147483648"), "\r\n", d, True, False, False),
            # 20 px on the screen are enough to grab it; 15 are not.
            ("Left=-95, partly off the screen", fresh_lines(left="-95"), "\r\n",
             Geometry(-95, d.y, d.width, d.height), True, False, False),
            ("Left=-100, out of reach", fresh_lines(left="-100"), "\r\n",
             Geometry(0, d.y, d.width, d.height), True, False, False),
            ("Snap=5", fresh_lines(snap=5), "\r\n", d, True, True, True),
            ("Snap=$FFFFFFFF", fresh_lines(snap="$FFFFFFFF"), "\r\n", d, True, True, False),
            ("Snap=abc", fresh_lines(snap="abc"), "\r\n", d, True, False, True),
            ("comments, foreign sections, odd case, LF only", mixed, "\n",
             Geometry(200, 100, 130, 120), False, True, False),
        ]
        s = self.session
        for label, lines, eol, geometry, on_top, snapping, drag in cases:
            with self.subTest(label):
                w = self.start(lines, eol=eol)
                win = w.window
                # A place the window manager did not grant is asked for
                # again once the window is up (see settlePlacement).
                with contextlib.suppress(WaitTimeout):
                    wait_geometry(s, win, geometry)
                self.assertEqual(s.geometry(win), geometry)
                self.assertEqual(ABOVE in s.net_wm_state(win), on_top)
                if drag:
                    self.assertEqual(self.snaps(win), snapping)
                # The two check items as the program holds them come back in the file.
                s.close_window(win)
                self.assertEqual(w.wait(timeout=15), 0, w.log())
                data = w.install.ini.read_bytes()
                self.assertEqual((ini_value(data, ON_TOP, "OnTop"), ini_value(data, SNAP, "Snap")),
                                 (str(int(on_top)), str(int(snapping))))

    # A place no one could reach is not kept: the window comes back to the
    # nearest place on the screen (window managers would each put it
    # somewhere else: openbox 12 px in, fluxbox at the origin).
    def test_far_off_screen_position_comes_back(self):
        w = self.start(fresh_lines(left="-2000"))
        wait_geometry(self.session, w.window, Geometry(0, 428, 115, 117))

    # A stay-on-top change before the first show must not cost the window
    # its no-taskbar state.
    def test_no_taskbar_button_when_started_not_on_top(self):
        s = self.session
        w = self.start(fresh_lines(on_top=0))
        wait_until(lambda: SKIP_TASKBAR in s.net_wm_state(w.window), timeout=5,
                   what="no taskbar button")


class WriteTest(SettingsTestCase):

    def close_by(self, how, w):
        s = self.session
        if how == "cross":
            s.click_window(w.window, 96, 10)
        elif how == "context menu":
            context_command(s, self.events, w, "Закрити")
        elif how == "tray menu while hidden":
            tray_command(s, self.events, w, "Приховати")
            wait_until(lambda: widget_hidden(s, w.pid), timeout=5,
                       what="the window to hide")
            tray_command(s, self.events, w, "Закрити")
        else:
            raise ValueError(how)

    def setUp(self):
        super().setUp()
        self.events = self.enterContext(self.session.accessibility_events(*EVENT_KINDS))

    def test_close_writes_the_file(self):
        s = self.session
        x, y = 424, 378  # where each window is dragged before it is closed
        partial = [PLACEMENT, "Top=0x1AC", "Left=$20C", "Width=$73", "[Інше]", "A=1"]
        files = {  # lines before (None: no file), lines expected after the close
            "no file": (None, fresh_lines(top=y, left=x)),
            "foreign lines": (FOREIGN_LINES, foreign_with(Top=y, Left=x, Width=115, Height=117,
                                                          OnTop=1, Snap=0)),
            # A missing key goes to the end of its section, a missing section to the end.
            "missing key and sections": (partial, fresh_lines(top=y, left=x)[:5] + partial[4:]
                                         + fresh_lines()[5:]),
        }
        cases = [  # close command, file
            ("cross", "no file"),
            ("cross", "foreign lines"),
            ("cross", "missing key and sections"),
            ("context menu", "no file"),
            ("context menu", "foreign lines"),
            ("tray menu while hidden", "no file"),
            ("tray menu while hidden", "foreign lines"),
        ]
        for how, file in cases:
            before, expected = files[file]
            with self.subTest(how=how, file=file):
                w = self.start(before)
                drag_to(s, w.window, x, y)
                self.close_by(how, w)
                self.assertEqual(w.wait(timeout=15), 0, w.log())
                self.assertEqual(w.install.ini.read_bytes().decode("cp1251").splitlines(),
                                 expected)  # readable differences first
                self.assertEqual(w.install.ini.read_bytes(), file_bytes(expected))

    def test_unwritable_path_reports_error_then_ends(self):
        s = self.session

        def dismiss_with_return(w):
            s.key("Return")

        def click_ok(w):
            ok = next(a for a in s.accessibility_tree(w.pid)
                      if a.role == "push button" and a.name == "OK" and a.showing)
            e = ok.extents
            s.click(e.x + e.width // 2, e.y + e.height // 2)

        cases = [  # close command, how the box is dismissed
            ("cross", dismiss_with_return),
            ("context menu", click_ok),
        ]
        for how, dismiss in cases:
            with self.subTest(how):
                install = s.install()
                install.ini.mkdir()
                w = self.launch(install=install)
                park_pointer(s)
                self.close_by(how, w)
                box = w.titled_window(TITLE)
                alert = s.accessible(w.pid, role="alert", name=TITLE,
                                     where=lambda a: a.showing)
                texts = [a.name for a in s.accessibility_tree(w.pid)
                         if a.path[:len(alert.path)] == alert.path and a.role == "label"
                         and a.name]
                self.assertEqual(texts, [f"Unable to write to {install.ini.resolve()}."])
                self.assertTrue(w.running, "ended before the error was dismissed")
                s.activate(box)
                dismiss(w)
                w.wait(timeout=15)
                self.assertTrue(install.ini.is_dir())


class FolderNameTest(SettingsTestCase):

    session_options = {"accessibility": False}

    # Any bytes Linux allows in a folder name, not only UTF-8: old archives unpack
    # names in Windows-1251. The file beside the program is read and written, and
    # nothing lands in the working folder.
    def test_folder_named_in_windows_1251(self):
        s = self.session
        folder = s.tmp / os.fsdecode("Зорелік".encode("cp1251"))
        install = Install(os.environ["ZORELIK_BIN"], folder)
        # Spelled otherwise than the program writes them, so that the close rewrites them.
        install.ini.write_bytes(file_bytes(fresh_lines(top="0x1AC", left="$20C", width="$82",
                                                       on_top=0)))
        work = s.tmp / "work"
        work.mkdir()

        w = start_program(s, install, accessibility=False, cwd=work)
        win = w.wait_window()
        wait_geometry(s, win, Geometry(524, 428, 130, 117))
        self.assertNotIn(ABOVE, s.net_wm_state(win))
        s.close_window(win)
        self.assertEqual(w.wait(timeout=15), 0, w.log())
        self.assertEqual(install.ini.read_bytes(), file_bytes(fresh_lines(width=130, on_top=0)))
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["zorelik", "zorelik.ini"])
        self.assertEqual(list(work.iterdir()), [], "files in the working folder")


if __name__ == "__main__":
    unittest.main()
