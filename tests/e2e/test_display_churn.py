# SPDX-License-Identifier: MIT
"""The tray host, the window manager and the X server going away under the widget."""

import signal
import unittest
from pathlib import Path

from xsession import TRAYER_ARGS, Geometry, SessionTestCase, WaitTimeout, XSession, wait_until

ABOVE, SKIP_TASKBAR = "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"
TIMEOUT = 60.0  # only a hang takes this long


def running(session, name):
    """The session's helper processes of this name that still run."""
    return [p for p in session.procs if p.name.startswith(name) and p.running]


def waiting(pid):
    """Whether the process sleeps in poll or select, its main loop's wait."""
    try:
        call = Path(f"/proc/{pid}/syscall").read_text().split()[0]
    except (OSError, IndexError):
        return False
    return call in {"7", "23", "270", "271"}  # poll, select, pselect6, ppoll (x86-64)


def popups(session, program):
    """Mapped menus: neither a managed window (the widget, whatever its X id) nor an icon."""
    others = set(session.tray_icons(program.pid)) | set(session.client_windows(program.pid))
    return [w for w in session.windows_of_pid(program.pid, visible_only=True)
            if w != program.window and w not in others]


def tray_menu(session, program, *keys):
    """Open the tray menu and act on it with the keyboard."""
    session.click_window(program.tray_icon(), 11, 11, button=3)
    wait_until(lambda: popups(session, program), what="the tray menu")
    session.key(*keys)
    wait_until(lambda: not popups(session, program), what="the tray menu to close")


def hide_by_tray(session, program):
    tray_menu(session, program, "Down", "Down", "Return")  # "Приховати"
    wait_until(lambda: session.map_state(program.window) != "IsViewable", what="hidden")


def show_by_tray(session, program):
    session.click_window(program.tray_icon(), 11, 11)
    wait_until(lambda: session.map_state(program.window) == "IsViewable", what="shown")


class TrayAndWindowManagerChurnTest(unittest.TestCase):
    """A session per test: the tests replace the session's own tray host and window manager."""

    def setUp(self):
        self.session = XSession(accessibility=False)
        self.session.__enter__()
        self.addCleanup(lambda: self.session.__exit__(None, None, None))

    def launch(self):
        program = self.session.launch()
        program.wait_window()
        self.addCleanup(program.stop)
        return program

    def test_icon_returns_in_a_new_tray_host(self):
        s = self.session
        cases = [  # label, signal for the host, widget hidden while the host is away
            ("host killed, widget shown", signal.SIGKILL, False),
            ("host ended, widget hidden", signal.SIGTERM, True),
        ]
        for label, sig, hidden in cases:
            with self.subTest(label):
                w = self.launch()
                w.tray_icon()
                if hidden:
                    hide_by_tray(s, w)
                for host in running(s, "trayer"):
                    host.signal(sig)
                    host.wait(TIMEOUT)
                wait_until(lambda: s.tray_panel() is None, what="the old panel to go")
                self.assertTrue(w.running, f"the widget ended with its tray host\n{w.log()}")

                s.start_helper(TRAYER_ARGS, "trayer")
                wait_until(lambda: s.tray_panel(), TIMEOUT, what="the new panel")
                icon = w.tray_icon(timeout=TIMEOUT)
                self.assertEqual(s.tray_icons(w.pid), [icon], "not one icon in the new panel")

                # The new icon works both ways.
                show_by_tray(s, w)
                hide_by_tray(s, w)
                show_by_tray(s, w)
                w.stop()

    def test_window_manager_replaced(self):
        s = self.session
        # How the old window manager goes and the new one comes. Besides a
        # kill, each one's own way of handing over: openbox --replace takes
        # the ICCCM manager selection and the old one exits; fluxbox 1.3 has
        # no --replace, its restart (SIGHUP) lets go of every window and runs
        # itself anew in the same process.
        cases = [("killed, then a fresh one", "kill"),
                 {"openbox": ("openbox --replace", "replace"),
                  "fluxbox": ("fluxbox restarted in place", "restart")}[s.wm]]
        for label, how in cases:
            with self.subTest(label):
                w = self.launch()
                win = w.window
                # Off its design place, moved by the program itself.
                g0 = s.geometry(win)
                s.drag((g0.x + 57, g0.y + 58), (g0.x + 57 - 230, g0.y + 58 - 190), steps=5)
                place = wait_until(lambda: (g := s.geometry(win)) != g0 and g, what="the drag")
                wait_until(lambda: {ABOVE, SKIP_TASKBAR} <= set(s.net_wm_state(win)),
                           what="the states before")
                old_frame = s.frame(win)
                old_wms = running(s, s.wm)

                if how == "replace":
                    s.start_helper([*s.wm_argv(), "--replace"], f"{s.wm}-new")
                    for p in old_wms:
                        self.assertEqual(p.wait(TIMEOUT), 0, "the old window manager")
                elif how == "restart":
                    # The new instance may hand out the old one's ids again,
                    # so the reparenting itself tells that it took over.
                    reparents = s.watch_structure(win)
                    for p in old_wms:
                        # fluxbox does its X calls from the signal handler itself:
                        # a signal that lands within one of its X calls can hang it.
                        wait_until(lambda: waiting(p.pid), what="fluxbox to wait for events")
                        p.signal(signal.SIGHUP)
                    wait_until(lambda: reparents.log().count("ReparentNotify") >= 2, TIMEOUT,
                               what="the window let go and framed anew")
                    reparents.stop()
                    old_frame = win
                else:
                    for p in old_wms:
                        p.signal(signal.SIGKILL)
                        p.wait(TIMEOUT)
                    wait_until(lambda: s.frame(win) == win, what="the frame to go")
                    # A window manager that connects now may get the old one's ids.
                    old_frame = win
                    s.start_helper(s.wm_argv(), f"{s.wm}-new")
                wait_until(lambda: s.frame(win) not in (win, old_frame), TIMEOUT,
                           what="the widget managed by the new window manager")
                self.assertTrue(w.running, f"the widget ended with its window manager\n{w.log()}")

                # The new window manager frames the window at (0, 0) first and
                # then moves the frame where the window stood.
                try:
                    wait_until(lambda: s.geometry(win) == place, timeout=10,
                               what="the window back at its place")
                except WaitTimeout:
                    pass
                self.assertEqual(s.geometry(win), place)
                state = set(s.net_wm_state(win))
                self.assertLessEqual({ABOVE, SKIP_TASKBAR}, state)
                self.assertEqual(s.map_state(win), "IsViewable")

                # Above an ordinary window that has just been activated over it.
                cover = s.start_helper(["xclock", "-geometry",
                                        f"300x300+{place.x - 50}+{place.y - 50}"], "xclock")
                cover_win = wait_until(lambda: next(iter(s.client_windows(cover.pid)), None),
                                       what="the covering window")
                s.run("wmctrl", "-i", "-a", hex(cover_win))
                wait_until(lambda: s.window_at(place.x + 57, place.y + 58) in (win, s.frame(win)),
                           what="the widget above the activated window")
                cover.stop()

                # The next showing still carries the states; a drag still follows the pointer.
                hide_by_tray(s, w)
                show_by_tray(s, w)
                wait_until(lambda: {ABOVE, SKIP_TASKBAR} <= set(s.net_wm_state(win)),
                           what="the states after hide and show")
                s.drag((place.x + 57, place.y + 58), (place.x + 77, place.y + 73), steps=5)
                wait_until(lambda: s.geometry(win) == Geometry(place.x + 20, place.y + 15,
                                                               place.width, place.height),
                           what="the window to follow a drag")
                w.stop()


class ShowingAfterStyleChangeTest(SessionTestCase):
    """Every showing leaves the widget without a taskbar button, whatever came before."""

    session_options = {"accessibility": False}

    # A stay-on-top change, before the first showing or between showings,
    # must keep the window's id and its no-taskbar state.
    def test_no_taskbar_button_after_stay_on_top_change(self):
        s = self.session
        on_top_section = "Збереження параметрів: Відображати поверх вікон"

        def check_mark_twice(w):
            # The first click lands on the empty hotspot (on), the second turns it off.
            for _ in range(2):
                s.click_window(w.window, 12, 10)
            s.mouse_move(5, 5)
            wait_until(lambda: ABOVE not in s.net_wm_state(w.window), what="stay-on-top off")

        def menu_item(w):
            s.click_window(w.window, 100, 55, button=3)
            wait_until(lambda: popups(s, w), what="the context menu")
            s.key("Down", "Return")  # "Відображати поверх вікон"
            wait_until(lambda: ABOVE not in s.net_wm_state(w.window), what="stay-on-top off")

        cases = [  # label, settings file text, act before hiding and showing (None: no hiding)
            ("OnTop=0 in the settings file, first showing", f"[{on_top_section}]\r\nOnTop=0\r\n",
             None),
            ("check mark, then hidden and shown by the tray", None, check_mark_twice),
            ("menu item, then hidden and shown by the tray", None, menu_item),
        ]
        for label, ini, act in cases:
            with self.subTest(label):
                install = s.install()
                if ini:
                    install.write_ini(ini)
                w = self.launch(install=install)
                w.tray_icon()
                if act:
                    act(w)
                    hide_by_tray(s, w)
                    s.click_window(w.tray_icon(), 11, 11)
                win = wait_until(lambda: next(iter(s.client_windows(w.pid)), None), what="shown")
                wait_until(lambda: SKIP_TASKBAR in s.net_wm_state(win), timeout=5,
                           what=f"no taskbar button for window {win:#x} (first {w.window:#x})")
                w.stop()


class XServerGoneTest(unittest.TestCase):
    """When the display goes, the program ends by itself: no hang, no crash."""

    def test_program_ends_with_its_display(self):
        cases = [  # label, signal for Xvfb, set the program up before
            ("window shown", signal.SIGKILL, None),
            ("context menu open", signal.SIGTERM, "menu"),
            ("error box up", signal.SIGKILL, "error box"),
        ]
        for label, sig, before in cases:
            with self.subTest(label), XSession(accessibility=False) as s:
                install = s.install()
                if before == "error box":
                    install.ini.mkdir()  # the save cannot succeed
                w = s.launch(install=install)
                win = w.wait_window()
                if before == "menu":
                    s.click_window(win, 57, 58, button=3)
                    wait_until(lambda: [x for x in s.windows_of_pid(w.pid, visible_only=True)
                                        if x != win], what="the context menu")
                elif before == "error box":
                    s.close_window(win)
                    wait_until(lambda: [x for x in s.windows_of_pid(w.pid, visible_only=True)
                                        if x != win and s.window_name(x) == "Зорелік 2008"],
                               what="the error box")
                xvfb = running(s, "xvfb")[0]
                xvfb.signal(sig)
                code = w.wait(TIMEOUT)
                self.assertGreaterEqual(code, 0, f"ended by signal {-code}\n{w.log()}")


if __name__ == "__main__":
    unittest.main()
