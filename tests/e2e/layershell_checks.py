# SPDX-License-Identifier: MIT
"""The widget as a layer surface on Wayland compositors that offer
wlr-layer-shell: what a user sees and does, through the compositor's own
screenshots (grim) and a virtual pointer.

A layer surface is no X window and the compositor tells no client where
it is, so the face is found in the screenshot: the box of every pixel
unlike the same desktop's before the program started, outside the bar.
"""

import contextlib
import re
import subprocess
import time

import helpers
from desktop_checks import stored_place_ini, write_ini
from xsession import WaitTimeout, wait_until

# The face's visible pixels inside its 115 x 117 window at scale 1 (the
# skin's rounded panel; the magenta surround is transparent).
FACE_OFFSET = (5, 1)
FACE_SIZE = (100, 115)
CLOSE_BOX = (96, 10)  # the close picture, relative to the window
CHECK_MARK = (12, 10)  # the stay-on-top indicator, relative to the window
WIDGET = (115, 117)
DESIGN_PLACE = (524, 428)
RIGHT_BUTTON = 3


def face_box(image, reference, rows, corner=0):
    """The box (x0, y0, x1, y1), x1 and y1 past the end, of the pixels in
    rows unlike those of reference (the same desktop without the widget);
    None when there are none. The top-left corner x corner pixels is left
    out: the pointer is parked there."""
    # Where an output came or went, the part both pictures share.
    width = min(image.width, reference.width)
    top = bottom = left = right = None
    for y in rows:
        if y >= reference.height:
            break
        row = image.data[y * image.width * 3:][:width * 3]
        before = reference.data[y * reference.width * 3:][:width * 3]
        if y < corner:
            row, before = row[3 * corner:], before[3 * corner:]
        if row == before:
            continue
        skip = corner if y < corner else 0
        columns = [x + skip for x in range(len(row) // 3)
                   if row[3 * x:3 * x + 3] != before[3 * x:3 * x + 3]]
        top = y if top is None else top
        bottom = y + 1
        left = columns[0] if left is None else min(left, columns[0])
        right = columns[-1] + 1 if right is None else max(right, columns[-1] + 1)
    return None if top is None else (left, top, right, bottom)


class LayerShellHelpers:
    """Launching the program on a compositor with layer-shell, where it picks
    its platform itself, and finding its face in the compositor's pictures."""

    # Rows of the layout (logical pixels) the desktop's own bar covers, and
    # where the area it leaves begins: a layer surface's margins count from there.
    BAR_ROWS = range(0)
    USABLE_ORIGIN = (0, 0)

    @property
    def scale(self):
        return getattr(self.session, "scale", 1)

    def launch_native(self, ini=None, env=None):
        self.session.park_pointer()
        self.reference = self.settled_desktop() if self.session.SCREENSHOTS else None
        install = self.session.install()
        if ini is not None:
            write_ini(self.session, install, ini)
        # Each test's first program logs into the same file as the last test's.
        log = self.session.tmp / f"zorelik-{len(self.session.programs) + 1}.log"
        self.log_start = log.stat().st_size if log.exists() else 0
        program = self.session.launch(install, env={"QT_QPA_PLATFORM": None, **(env or {})})
        return program

    def settled_desktop(self):
        """The screen once two pictures in a row agree (a new output's
        background and bar come a moment after it)."""
        last = self.session.capture()
        for _ in range(25):
            time.sleep(0.2)
            shot = self.session.capture()
            if shot.data == last.data:
                return shot
            last = shot
        return last

    def own_log(self, program):
        """What this test's program wrote."""
        return program.log_path.read_bytes()[self.log_start:].decode(errors="replace")

    def face(self, image=None, what="the face"):
        """The window's place in the layout (logical pixels), from where its face shows."""
        s = self.scale
        # Not the bar: the program's tray icon shows there.
        bar = range(round(self.BAR_ROWS.start * s), round(self.BAR_ROWS.stop * s))
        rows = [y for y in range(image.height) if y not in bar]
        box = face_box(image, self.reference, rows, corner=round(40 * s))
        if box is None:
            return None
        x0, y0, x1, y1 = box
        return (round(x0 / s) - FACE_OFFSET[0], round(y0 / s) - FACE_OFFSET[1])

    def near(self, place, where):
        """At a fractional scale a logical place has no exact screen pixel:
        the compositor rounds it, and the face is found a pixel off."""
        slack = 0 if float(self.scale).is_integer() else 1
        return all(abs(a - b) <= slack for a, b in zip(place, where))

    def wait_face(self, where=None, program=None):
        """The window's place once its face shows (near `where`, when given)."""
        last = []

        def seen():
            if program is not None and not program.running:
                raise WaitTimeout(f"{program.name} exited:\n{program.log()}")
            place = self.face(self.session.capture())
            last[:] = [place]
            return place if place is not None and (where is None or self.near(place, where)) else None
        try:
            return wait_until(seen, what=f"the face at {where}" if where else "the face")
        except WaitTimeout:
            self.session.capture(keep_as=f"{self.session.NAME}-{self._testMethodName}.png")
            self.fail(f"the face at {last[0] if last else None}, not at {where}")

    def screen_point(self, place, point):
        """A point of the window in layout coordinates, for the pointer."""
        ox, oy = self.USABLE_ORIGIN
        return (place[0] + ox + point[0], place[1] + oy + point[1])

    def switches_layers(self, program, place):
        """The indicator's first click keeps stay-on-top on, as it was; the
        second turns it off (the bottom layer), the third on again (the top
        layer), each by set_layer on the surface made at the start."""
        layers = lambda: re.findall(r"zwlr_layer_surface_v1#?@?\d*\.set_layer\((\d)\)",
                                    self.own_log(program))
        for clicks, layer in ((2, "1"), (1, "2")):
            for _ in range(clicks):
                self.session.press(self.screen_point(place, CHECK_MARK), hold=0.05)
                time.sleep(0.3)
            wait_until(lambda: layers()[-1:] == [layer], what=f"layer {layer}")
        self.assertEqual(len(layers()), 2, layers())

    def close_by_its_button(self, program, place):
        self.session.press(self.screen_point(place, CLOSE_BOX), hold=0.05)
        program.wait(timeout=20)



class LayerShellChecks(LayerShellHelpers):
    """Mixed into a DesktopTest whose session runs a compositor with
    layer-shell."""

    def test_native_at_the_place_from_the_file(self):
        """The program picks Wayland for itself and its surface lands at the
        file's place, counted from the corner of what the bar leaves."""
        program = self.launch_native(stored_place_ini(300, 200))
        self.wait_face((300, 200), program)
        self.assertEqual(self.session.client_windows(program.pid) if self.session.display else [],
                         [], "an X window: the program ran through XWayland")

    def test_drag_follows_the_pointer_and_is_kept(self):
        program = self.launch_native(stored_place_ini(300, 200))
        place = self.wait_face((300, 200), program)
        start = self.screen_point(place, helpers.SKIN_POINT)
        self.session.drag(start, (start[0] + 180, start[1] - 130), step_delay=0.05)
        self.wait_face((480, 70), program)
        self.session.drag(self.screen_point((480, 70), helpers.SKIN_POINT),
                          self.screen_point((430, 120), helpers.SKIN_POINT), step_delay=0.05)
        self.wait_face((430, 120), program)
        self.close_by_its_button(program, (430, 120))
        saved = helpers.program_values(program.install.ini.read_bytes())
        self.assertEqual((saved["Left"], saved["Top"]), ("430", "120"))
        self.session.park_pointer()
        again = self.session.launch(program.install, env={"QT_QPA_PLATFORM": None})
        self.wait_face((430, 120), again)

    def test_snaps_to_the_edges_of_what_the_bar_leaves(self):
        program = self.launch_native(helpers.cp(helpers.SNAP_ON))
        place = self.wait_face(DESIGN_PLACE, program)
        width, height = self.session.size
        usable = (width, height - len(self.BAR_ROWS))
        # 6 pixels short of the right and bottom edges: flush with both.
        target = (usable[0] - WIDGET[0] - 6, usable[1] - WIDGET[1] - 6)
        start = self.screen_point(place, helpers.SKIN_POINT)
        self.session.drag(start, (start[0] + target[0] - place[0], start[1] + target[1] - place[1]),
                          step_delay=0.05)
        corner = (usable[0] - WIDGET[0], usable[1] - WIDGET[1])
        self.wait_face(corner, program)
        # 10 pixels from the right edge is not near enough; 9 from the top is.
        start = self.screen_point(corner, helpers.SKIN_POINT)
        self.session.drag(start, (start[0] - 10, start[1] + 9 - corner[1]), step_delay=0.05)
        self.wait_face((corner[0] - 10, 0), program)

    def test_drawn_at_the_output_scale(self):
        """Crisp: the buffers are the output's pixels, not the layout's enlarged."""
        program = self.launch_native(env={"WAYLAND_DEBUG": "client"})
        self.wait_face(DESIGN_PLACE, program)
        want = (round(WIDGET[0] * self.scale + 0.01), round(WIDGET[1] * self.scale + 0.01))
        buffers = {tuple(map(int, m)) for m in re.findall(
            r"wl_shm_pool#?@?\d*\.create_buffer\([^,]+, \d+, (\d+), (\d+),", self.own_log(program))}
        self.assertIn(want, buffers, f"buffers drawn: {sorted(buffers)}")

    def test_stay_on_top_is_the_layer(self):
        """Stay-on-top is the top layer, and off the bottom one, switched in
        place. The indicator's first click keeps it on, as it was; the
        second turns it off, the third on again."""
        program = self.launch_native(env={"WAYLAND_DEBUG": "client"})
        place = self.wait_face(DESIGN_PLACE, program)
        created = re.findall(r"get_layer_surface\([^)]*?, (\d), \"zorelik\"\)", self.own_log(program))
        self.assertEqual(created, ["2"], "made once, on the top layer")
        self.switches_layers(program, place)
        self.assertTrue(self.near(self.face(self.session.capture()), place))

    def test_menu_opens_at_the_pointer(self):
        program = self.launch_native()
        place = self.wait_face(DESIGN_PLACE, program)
        point = self.screen_point(place, helpers.SKIN_POINT)
        before = self.session.capture()
        self.session.click_at(point, button=RIGHT_BUTTON)
        s = self.scale

        def menu_shown():
            image = self.session.capture()
            px = image.pixel(round((point[0] + 40) * s), round((point[1] + 30) * s))
            return min(px) > 200 and px != before.pixel(round((point[0] + 40) * s),
                                                        round((point[1] + 30) * s))
        wait_until(menu_shown, what="the context menu below and right of the pointer")

    def test_tray_is_a_status_notifier_item(self):
        if self.session.TRAY != "sni":
            self.skipTest(f"{self.session.NAME} has no StatusNotifierItem host here")
        program = self.launch_native()
        self.wait_face(DESIGN_PLACE, program)
        wait_until(lambda: self.session.sni_item_of(program.pid),
                   what="the program's item with the StatusNotifierWatcher")

    def test_hidden_and_shown_from_the_tray(self):
        """The tray menu's hide and show: the surface goes, and comes back at
        its place on its layer."""
        if self.session.TRAY != "sni":
            self.skipTest(f"{self.session.NAME} has no StatusNotifierItem host here")
        s = self.session
        program = self.launch_native(stored_place_ini(300, 200), env={"WAYLAND_DEBUG": "client"})
        self.wait_face((300, 200), program)
        item = wait_until(lambda: s.sni_item_of(program.pid), what="the program's tray item")
        name, _, path = item.partition("/")
        menu = s.sni_property(item, "Menu")

        # gdbus, as the desktop's user: the session bus lets no other in.
        def click(label):
            layout = s._gdbus(name, menu, "com.canonical.dbusmenu.GetLayout", "--", "0", "-1",
                              "@as []")
            ids = dict((text, int(i)) for i, text in
                       re.findall(r"\((\d+), \{[^}]*'label': <'([^']*)'>", layout))
            s._gdbus(name, menu, "com.canonical.dbusmenu.Event", str(ids[label]), "clicked",
                     '<"">', "0")

        click("Приховати")
        wait_until(lambda: self.face(s.capture()) is None, what="the face gone")
        click("Показати")
        self.wait_face((300, 200), program)
        made = re.findall(r"get_layer_surface\([^)]*?, (\d), \"zorelik\"\)", self.own_log(program))
        self.assertEqual(made[-1:], ["2"], "shown again on the top layer")


class TwoOutputChecks(LayerShellHelpers):
    """A second output right of the first (sway's create_output): the
    widget moves onto the output a drag drops it on, and comes back onto
    the first when the second goes away."""

    def setUp(self):
        super().setUp()
        self.session.swaymsg("create_output")
        self.second = wait_until(lambda: next(
            (o for o in self.session.swaymsg(kind="get_outputs") if o["name"] != "HEADLESS-1"),
            None), what="the second output")
        name = self.second["name"]
        self.session.swaymsg(f"output {name} resolution 1280x800 position 1280 0")
        # The virtual pointer's absolute positions span the whole layout.
        pointer = self.session._pointer
        pointer.size = (2560, 800)
        self.addCleanup(setattr, pointer, "size", self.session.size)
        self.addCleanup(self.unplug, name)
        time.sleep(0.5)

    def unplug(self, name):
        with contextlib.suppress(subprocess.CalledProcessError):
            self.session.swaymsg(f"output {name} unplug")

    def test_dropped_on_the_second_output(self):
        program = self.launch_native(stored_place_ini(1000, 300))
        place = self.wait_face((1000, 300), program)
        start = self.screen_point(place, helpers.SKIN_POINT)
        self.session.drag(start, (start[0] + 500, start[1] + 100), step_delay=0.05)
        self.wait_face((1500, 400), program)
        self.close_by_its_button(program, (1500, 400))
        saved = helpers.program_values(program.install.ini.read_bytes())
        self.assertEqual((saved["Left"], saved["Top"]), ("1500", "400"))

    def test_back_on_the_first_when_the_second_goes(self):
        program = self.launch_native(stored_place_ini(1700, 300))
        self.wait_face((1700, 300), program)
        self.unplug(self.second["name"])
        place = self.wait_face(program=program)
        self.assertLess(place[0] + WIDGET[0], 1280 + 1, place)
        self.assertTrue(program.running)

    def test_stays_when_another_output_goes(self):
        program = self.launch_native(stored_place_ini(300, 200), env={"WAYLAND_DEBUG": "client"})
        self.wait_face((300, 200), program)
        self.unplug(self.second["name"])
        time.sleep(1)
        self.wait_face((300, 200), program)
        made = re.findall(r"get_layer_surface\([^)]*\"zorelik\"\)", self.own_log(program))
        self.assertEqual(len(made), 1, "its surface made again")


class LayerShellBlindChecks(LayerShellHelpers):
    """For a compositor that gives the tests no picture of its screen: what
    the program's own Wayland requests and its settings file tell."""

    def wait_surface(self, program):
        """The layer surface's first configure, acknowledged."""
        wait_until(lambda: re.search(r"zwlr_layer_surface_v1#?@?\d*\.ack_configure",
                                     self.own_log(program)) or (
            not program.running and self.fail(program.log())), what="the layer surface")
        time.sleep(0.5)  # mapped and drawn

    def test_drag_follows_the_pointer_and_is_kept(self):
        program = self.launch_native(stored_place_ini(300, 200), env={"WAYLAND_DEBUG": "client"})
        self.wait_surface(program)
        self.assertIn('"zorelik")', self.own_log(program))
        start = self.screen_point((300, 200), helpers.SKIN_POINT)
        self.session.drag(start, (start[0] + 180, start[1] - 130), step_delay=0.05)
        self.close_by_its_button(program, (480, 70))
        saved = helpers.program_values(program.install.ini.read_bytes())
        self.assertEqual((saved["Left"], saved["Top"]), ("480", "70"))

    def test_stay_on_top_is_the_layer(self):
        program = self.launch_native(env={"WAYLAND_DEBUG": "client"})
        self.wait_surface(program)
        self.switches_layers(program, DESIGN_PLACE)
