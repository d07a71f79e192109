# SPDX-License-Identifier: MIT
"""The checks every desktop gets, run against one session per test class.

A test module per desktop (test_desktop_<name>.py) names its session class;
what the desktop cannot do at all is said by the session class's SUPPORTS_*,
PLACES_ITSELF, COMPOSITES, TRAY and NO_INPUT, and the test skips that part
with the reason (or checks the documented difference) and checks the rest.

Pixels are read from the compositor's own screenshot and compared with the
desktop as it was before the widget came up.
"""

import time
import unittest

import helpers
from wayland_session import NoInput, Unavailable, log_dir
from xsession import Geometry, SessionTestCase, WaitTimeout, wait_until

DESIGN_GEOMETRY = Geometry(524, 428, 115, 117)
SIZE = (115, 117)
STORED_PLACE = (300, 200)
OPACITY = 175
BODY = (56, 56, 56)  # the skin's flat body colour
OTHER_WINDOW = (192, 160, 32)  # a flat window of another program
ABOVE = "_NET_WM_STATE_ABOVE"
SKIP_TASKBAR = "_NET_WM_STATE_SKIP_TASKBAR"
SKIN = (57, 110)  # a window point on the skin, a move handle
# Window points in the magenta surround: left and right edge columns, the
# corners the rounded panel leaves out, the row under the panel.
SURROUND_POINTS = [(1, 58), (110, 58), (113, 2), (0, 0), (114, 116), (57, 116)]
# Window points on the flat body of the skin, away from every text.
BODY_POINTS = [(10, 30), (95, 30), (10, 60), (100, 60)]
# Seconds between a drag's motions and before its release: a hand's pace
# rather than a machine's, since the widget (or the compositor) follows each
# motion with a move that goes through the compositor.
DRAG_STEP = 0.05
TOLERANCE = 3  # per channel: rounding in the blend and the colour conversion


def at(g):
    return (g.x, g.y)


def size(g):
    return (g.width, g.height)


def stored_place_ini(left, top):
    return helpers.file_bytes([f"[{helpers.PLACEMENT}]", f"Top={top}", f"Left={left}",
                                "Width=115", "Height=117"])


def write_ini(session, install, data):
    """The settings file, owned by whoever runs the program."""
    install.ini.write_bytes(data)
    if session.user:
        session.user.own(install.folder)


def blend(top, below, alpha=OPACITY):
    return tuple(round((t * alpha + b * (255 - alpha)) / 255) for t, b in zip(top, below))


def shaded(seen, behind, darkest=0.4):
    """seen is behind darkened by one factor (a shadow), at most to `darkest`."""
    k = max(seen) / max(max(behind), 1)
    return darkest <= k <= 1 and close_to(seen, tuple(round(c * k) for c in behind))


def close_to(a, b, tolerance=TOLERANCE):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class DesktopTest(SessionTestCase):
    """One desktop for the class; a screenshot of it without the widget first."""

    @classmethod
    def setUpClass(cls):
        try:
            super().setUpClass()
        except Unavailable as e:
            raise unittest.SkipTest(str(e))
        cls.desktop = None
        if not cls.sees_screen():
            return
        try:
            cls.desktop = cls.session.capture(keep_as=f"{cls.session.NAME}-desktop.png")
        except BaseException:
            cls.session.stop(failed=True)
            raise

    @classmethod
    def sees_screen(cls):
        """Whether the compositor gives the tests pictures of its screen."""
        return getattr(cls.session, "SCREENSHOTS", True)

    def needs_pictures(self):
        if not self.sees_screen():
            self.skipTest(f"{self.session.NAME} gives no pictures of its screen")

    def wait_for_bare_desktop(self):
        """Until the windows of earlier tests are off the screen, where the
        compositor fades a closed window out: it takes a moment to notice
        that a program has stopped, then fades its window for a while."""
        s = self.session
        if not s.FADES_OUT_CLOSED_WINDOWS or not self.sees_screen():
            return
        points = [(x, y) for y in range(0, s.size[1], 8) for x in range(0, s.size[0], 8)]

        def differs():
            shot = s.capture()
            return [(x, y, shot.pixel(x, y), self.desktop.pixel(x, y)) for x, y in points
                    if not close_to(shot.pixel(x, y), self.desktop.pixel(x, y))]
        try:
            wait_until(lambda: not differs(), timeout=15, interval=0.3, what="the bare desktop")
        except WaitTimeout:
            s.capture(keep_as=f"{s.NAME}-not-bare.png")
            raise AssertionError(f"the screen differs from the desktop at {differs()[:5]}") from None

    def wait_shown(self, win):
        """The window's place once its face is on the screen: the X server
        knows the place before the compositor shows the window there, and a
        click that comes sooner goes to whatever the screen still shows."""
        s = self.session
        if not self.sees_screen():
            g = self.place(win)
            time.sleep(1.0)  # the compositor shows it meanwhile
            return g

        def shown():
            g = s.geometry(win)
            x, y = g.x + BODY_POINTS[0][0], g.y + BODY_POINTS[0][1]
            return not close_to(s.capture().pixel(x, y), self.desktop.pixel(x, y)) and g
        return wait_until(shown, timeout=10, interval=0.2, what="the face on the screen")

    def place(self, win):
        """Where the window is, once the desktop has it at 115 x 117."""
        s = self.session

        def settled():
            g = s.geometry(win)
            return (g.width, g.height) == SIZE and g
        try:
            return wait_until(settled, timeout=10, what="the window at 115 x 117")
        except WaitTimeout:
            raise AssertionError(f"window at {s.geometry(win)}, not 115 x 117") from None


class DesktopChecks:
    """The tests; mixed into a DesktopTest subclass that names the session class."""

    def test_floats_at_its_place_at_its_size(self):
        s = self.session
        cases = [  # label, settings file, place expected where the desktop honours it
            ("no settings file", None, at(DESIGN_GEOMETRY)),
            ("stored place", stored_place_ini(*STORED_PLACE), STORED_PLACE),
        ]
        for label, ini, place in cases:
            with self.subTest(label):
                install = s.install()
                if ini is not None:
                    write_ini(s, install, ini)
                w = self.launch(install=install)
                g = self.place(w.window)
                if s.PLACES_ITSELF:
                    wait_until(lambda: at(s.geometry(w.window)) == place, timeout=5,
                               what=f"the window at {place}")
                else:
                    # The compositor chooses: the window floats, with its own size.
                    node = s.tree_node(w.window)
                    self.assertEqual(node["type"], "floating_con", node)
                    r = node["rect"]
                    self.assertEqual((r["width"], r["height"]), SIZE)
                    self.assertEqual((r["x"], r["y"]), (g.x, g.y))
                w.stop()

    def test_surround_shows_the_desktop_and_the_panel_blends(self):
        s = self.session
        self.needs_pictures()
        self.wait_for_bare_desktop()
        w = self.launch()
        g = self.place(w.window)
        if s.PLACES_ITSELF:
            g = wait_until(lambda: at(s.geometry(w.window)) == at(DESIGN_GEOMETRY)
                           and s.geometry(w.window), timeout=5, what="the design place")
        time.sleep(1.0)  # the first frames reach the screen
        shot = s.capture(keep_as=f"{s.NAME}.png")
        for x, y in SURROUND_POINTS:
            with self.subTest("surround", x=x, y=y):
                behind = self.desktop.pixel(g.x + x, g.y + y)
                seen = shot.pixel(g.x + x, g.y + y)
                if s.SHADOW_UNDER_WINDOWS:
                    # The desktop darkened by the compositor's shadow, never
                    # a colour of the window's own (black, magenta).
                    self.assertTrue(shaded(seen, behind), f"{seen}: not a shade of {behind}")
                else:
                    self.assertTrue(close_to(seen, behind), f"{seen} where the desktop shows {behind}")
        for x, y in BODY_POINTS:
            with self.subTest("panel", x=x, y=y):
                behind = self.desktop.pixel(g.x + x, g.y + y)
                expected = blend(BODY, behind) if s.COMPOSITES else BODY
                self.assertTrue(close_to(shot.pixel(g.x + x, g.y + y), expected),
                                f"{shot.pixel(g.x + x, g.y + y)}, not {expected} "
                                f"(body {BODY} over {behind})")

    def test_on_top_and_no_taskbar_entry(self):
        s = self.session
        w = self.launch()
        for label, atom, support in (("on top", ABOVE, s.SUPPORTS_ABOVE),
                                     ("no taskbar entry", SKIP_TASKBAR, s.SUPPORTS_TASKBAR_STATE)):
            with self.subTest(label):
                if support is not True:
                    self.skipTest(support)
                try:
                    wait_until(lambda: atom in s.net_wm_state(w.window), timeout=5,
                               what=f"{atom} in _NET_WM_STATE")
                except WaitTimeout:
                    self.fail(f"{atom} not in _NET_WM_STATE {s.net_wm_state(w.window)}")

    def test_drag_moves_it(self):
        s = self.session
        if getattr(s, "NO_INPUT", None):
            self.skipTest(s.NO_INPUT)
        w = self.launch()
        g = self.place(w.window)
        if s.PLACES_ITSELF:
            wait_until(lambda: at(s.geometry(w.window)) == at(DESIGN_GEOMETRY), timeout=5,
                       what="the design place")
        g = self.wait_shown(w.window)
        by = (60, 40)
        try:
            s.drag((g.x + SKIN[0], g.y + SKIN[1]), (g.x + SKIN[0] + by[0], g.y + SKIN[1] + by[1]),
                   step_delay=DRAG_STEP)
        except NoInput as e:
            self.skipTest(str(e))
        moved = (g.x + by[0], g.y + by[1])
        try:
            wait_until(lambda: at(s.geometry(w.window)) == moved, timeout=5, what="the dragged place")
        except WaitTimeout:
            self.fail(f"dragged by {by} from {at(g)}: window at {s.geometry(w.window)}")
        self.assertEqual(size(s.geometry(w.window)), SIZE)

        # At once a second drag, back: where the compositor moved the window,
        # its XWayland must not lose the press that follows.
        with self.subTest("a second drag"):
            lost = s.loses_press_after_move()
            if lost:
                self.skipTest(lost)
            time.sleep(0.3)
            s.drag((moved[0] + SKIN[0], moved[1] + SKIN[1]), (g.x + SKIN[0], g.y + SKIN[1]),
                   step_delay=DRAG_STEP)
            try:
                wait_until(lambda: at(s.geometry(w.window)) == at(g), timeout=5,
                           what="the place before the first drag")
            except WaitTimeout:
                self.fail(f"dragged back from {moved}: window at {s.geometry(w.window)}")

    def test_stays_above_an_active_window(self):
        s = self.session
        if s.SUPPORTS_ABOVE is not True:
            self.skipTest(s.SUPPORTS_ABOVE)
        self.needs_pictures()
        w = self.launch()
        g = self.place(w.window)
        # A flat window over the widget's place, then made the active one.
        colour = "#%02x%02x%02x" % OTHER_WINDOW
        other = s.start_helper(["xlogo", "-bg", colour, "-fg", colour,
                                "-geometry", f"400x400+{g.x - 100}+{g.y - 100}"], "xlogo")
        other_win = wait_until(lambda: next(iter(s.run("xdotool", "search", "--onlyvisible",
                                                       "--class", "xlogo").split()), None),
                               what="the other window")
        s.run("wmctrl", "-i", "-a", other_win)
        time.sleep(1.0)  # the desktop restacks and repaints
        g = s.geometry(w.window)
        shot = s.capture(keep_as=f"{s.NAME}-above.png")
        x, y = SURROUND_POINTS[0]
        self.assertTrue(close_to(shot.pixel(g.x + x, g.y + y), OTHER_WINDOW),
                        "the other window is not under the widget's place")
        expected = blend(BODY, OTHER_WINDOW) if s.COMPOSITES else BODY
        for x, y in BODY_POINTS:
            with self.subTest(x=x, y=y):
                self.assertTrue(close_to(shot.pixel(g.x + x, g.y + y), expected),
                                f"{shot.pixel(g.x + x, g.y + y)}, not the panel ({expected})")
        other.stop()

    def test_snaps_to_the_screen_edges(self):
        s = self.session
        if not s.WIDGET_MOVES_ITSELF:
            self.skipTest(getattr(s, "OWN_MOVES_REASON", None)
                          or f"{s.NAME} ignores an X client's own moves: the drag is the "
                          "compositor's, without snapping")
        install = s.install()
        write_ini(s, install, helpers.file_bytes([f"[{helpers.SNAP}]", "Snap=1"]))
        w = self.launch(install=install)
        g = self.place(w.window)
        right = s.size[0] - SIZE[0]
        cases = [  # label, proposed top-left, expected top-left
            ("left 9 px from the edge", (9, 300), (0, 300)),
            ("left 10 px from the edge", (10, 300), (10, 300)),
            ("top 9 px from the edge", (500, 9), (500, 0)),
            ("right 9 px from the edge", (right - 9, 300), (right, 300)),
        ]
        for label, proposed, expected in cases:
            with self.subTest(label):
                g = s.geometry(w.window)
                try:
                    s.drag((g.x + SKIN[0], g.y + SKIN[1]),
                           (proposed[0] + SKIN[0], proposed[1] + SKIN[1]), step_delay=DRAG_STEP)
                except NoInput as e:
                    self.skipTest(str(e))
                try:
                    wait_until(lambda: at(s.geometry(w.window)) == expected, timeout=5,
                               what=f"the window at {expected}")
                except WaitTimeout:
                    self.fail(f"dragged to {proposed}: window at {s.geometry(w.window)}")

    def test_close_saves_the_real_place_and_size(self):
        s = self.session
        install = s.install()
        write_ini(s, install, stored_place_ini(*STORED_PLACE))
        w = self.launch(install=install)
        g = self.place(w.window)
        if s.PLACES_ITSELF:
            wait_until(lambda: at(s.geometry(w.window)) == STORED_PLACE, timeout=5,
                       what="the stored place")
            g = s.geometry(w.window)
        s.close_window(w.window)
        try:
            status = w.wait()
        except WaitTimeout:
            s.screenshot(log_dir() / f"{s.NAME}-after-close.png")
            self.fail(f"still running after the close:\n{w.log()}\n{s.run('xwininfo', '-root', '-tree')}")
        self.assertEqual(status, 0, w.log())
        data = install.ini.read_bytes()
        saved = {key: helpers.ini_value(data, helpers.PLACEMENT, key)
                 for key in ("Left", "Top", "Width", "Height")}
        self.assertEqual(saved, {"Left": str(g.x), "Top": str(g.y),
                                 "Width": str(g.width), "Height": str(g.height)})

    def test_tray(self):
        s = self.session
        if s.TRAY is None:
            self.skipTest(f"{s.NAME} alone runs no tray host (the desktop's panel does)")
        w = self.launch()
        if s.TRAY == "xembed":
            icon = w.tray_icon()
            known = set(s.windows_of_pid(w.pid, visible_only=True))
            s.click_window(icon, 8, 8, button=3)
            menu = wait_until(lambda: next((x for x in s.windows_of_pid(w.pid, visible_only=True)
                                            if x not in known), None),
                              timeout=10, what="the tray menu")
            self.assertGreater(s.geometry(menu).height, 50)
            s.key("Escape")
        else:
            item = wait_until(lambda: s.sni_item_of(w.pid), timeout=20,
                              what="the program's item with the StatusNotifierWatcher")
            self.assertTrue(s.sni_property(item, "Menu").startswith("/"), "the item has no menu")


class SessionChecks:
    """The checks on a full desktop session (its own shell and panel), at the
    session's scale; mixed into a DesktopTest subclass whose session class
    takes a scale and tells its programs that scale as the desktop would.

    The program works in device-independent pixels: at scale s its place,
    size, snapping distance and the panel's edge are s times theirs in
    screen pixels, which is what X reports and the pointer moves by.
    """

    SNAP_DISTANCE = 10  # device-independent pixels

    def px(self, *values):
        """Device-independent pixels in the session's screen pixels."""
        scaled = tuple(round(v * self.session.scale) for v in values)
        return scaled if len(scaled) > 1 else scaled[0]

    def settled(self, win, place, what):
        """Waits for the window at place (screen pixels) at the scaled size."""
        s = self.session
        expected = Geometry(*place, *self.px(*SIZE))
        try:
            wait_until(lambda: s.geometry(win) == expected, timeout=10,
                       what=f"{what} at {expected}")
        except WaitTimeout:
            self.fail(f"{what}: window at {s.geometry(win)}, not {expected}")
        return expected

    def launch_at(self, place=None, snap=False, keep_as=None):
        """The program from a new install, placed by its settings file
        (place in device-independent pixels; None: no file); keep_as names
        a screenshot kept of it, taken before its place is checked."""
        s = self.session
        install = s.install()
        lines = []
        if place is not None:
            lines += [f"[{helpers.PLACEMENT}]", f"Top={place[1]}", f"Left={place[0]}",
                      "Width=115", "Height=117"]
        if snap:
            lines += [f"[{helpers.SNAP}]", "Snap=1"]
        if lines:
            write_ini(s, install, helpers.file_bytes(lines))
        w = self.launch(install=install)
        if keep_as:
            time.sleep(1.5)  # the first frames reach the screen
            s.capture(keep_as=keep_as)
        expected = self.px(*(place or at(DESIGN_GEOMETRY)))
        self.settled(w.window, expected, "the start place")
        return w

    def skin_point(self, g):
        return (g.x + self.px(SKIN[0]), g.y + self.px(SKIN[1]))

    def test_placed_at_its_place_at_its_size(self):
        s = self.session
        for label, place in (("no settings file: the design place", None),
                             ("the stored place", STORED_PLACE)):
            with self.subTest(label):
                shot = f"{s.NAME}-{s.scale:g}x.png" if place is None else None
                self.launch_at(place, keep_as=shot).stop()

    def test_press_without_moving_leaves_it_in_place(self):
        s = self.session
        w = self.launch_at(STORED_PLACE)
        g = self.wait_shown(w.window)
        # Past the first second on the screen, when the program reads its
        # place back from the server.
        time.sleep(1.5)
        self.assertEqual(s.geometry(w.window), g, "moved by itself after the first show")
        s.press(self.skin_point(g))
        time.sleep(1.5)
        self.assertEqual(s.geometry(w.window), g, "moved by a press without a move")

    def test_drag_follows_the_pointer(self):
        s = self.session
        w = self.launch_at(STORED_PLACE)
        g = self.wait_shown(w.window)
        by = (200, 100)  # screen pixels
        start = self.skin_point(g)
        s.drag(start, (start[0] + by[0], start[1] + by[1]), step_delay=DRAG_STEP)
        self.settled(w.window, (g.x + by[0], g.y + by[1]), f"dragged by {by} from {at(g)}")

    def snap_cases(self):
        """(label, proposed top-left, expected top-left), device-independent
        pixels, against the desktop's own panel."""
        raise NotImplementedError

    def test_snaps_to_the_panel(self):
        s = self.session
        w = self.launch_at(STORED_PLACE, snap=True)
        self.wait_shown(w.window)
        for i, (label, proposed, expected) in enumerate(self.snap_cases()):
            with self.subTest(label):
                g = s.geometry(w.window)
                start = self.skin_point(g)
                end = (self.px(proposed[0] + SKIN[0]), self.px(proposed[1] + SKIN[1]))
                s.drag(start, end, step_delay=DRAG_STEP)
                if i == 0:  # against the panel
                    time.sleep(0.5)
                    s.capture(keep_as=f"{s.NAME}-{s.scale:g}x-snapped.png")
                self.settled(w.window, self.px(*expected), f"dropped at {proposed}")

    def test_tray(self):
        s = self.session
        if s.TRAY is None:
            self.skipTest(s.NO_TRAY)
        w = self.launch()
        item = wait_until(lambda: s.sni_item_of(w.pid), timeout=20,
                          what="the program's item with the StatusNotifierWatcher")
        self.assertTrue(s.sni_property(item, "Menu").startswith("/"), "the item has no menu")
        # The desktop's own panel is the host that shows it.
        self.assertIn(s.tray_host_pid(), s.sni_hosts())

    def test_restart_lands_at_the_same_place(self):
        s = self.session
        install = s.install()
        write_ini(s, install, stored_place_ini(*STORED_PLACE))
        first = self.launch(install=install)
        g = self.settled(first.window, self.px(*STORED_PLACE), "the stored place")
        s.close_window(first.window)
        self.assertEqual(first.wait(), 0, first.log())
        again = self.launch(install=install)
        saved = helpers.ini_values(install.ini.read_bytes())
        self.settled(again.window, at(g), f"the restart (file {saved})")
