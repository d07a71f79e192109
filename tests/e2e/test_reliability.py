# SPDX-License-Identifier: MIT
"""Hostile settings files and saves cut short by SIGKILL, on a real display."""

import os
import pwd
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from helpers import (
    DESIGN, FIELDS, FOREIGN_KEYS, FOREIGN_LINES, ON_TOP, PLACEMENT, SNAP, TITLE, cp,
    file_bytes, foreign_with, fresh_lines, program_values, section, setpriv_nobody,
    start_program, stray_files)
from xsession import DEFAULT_TIMEOUT, Geometry, Install, SessionTestCase, wait_until

MiB = 1 << 20
SLOW = 120.0  # only a hang takes this long, even for a 50 MiB file
SEED = int(os.environ.get("ZORELIK_TEST_SEED", random.randrange(1 << 32)))


def assert_in_order(test, data, pieces):
    """Each piece occurs in data byte for byte, in the given order."""
    at = 0
    for i, piece in enumerate(pieces):
        found = data.find(piece, at)
        test.assertGreaterEqual(found, 0, f"foreign bytes #{i} ({piece[:40]!r}..., {len(piece)} "
                                          f"bytes) lost or changed")
        at = found + len(piece)


def drag_by(session, win, dx, dy):
    """Drag the window by its skin; its settled geometry afterwards."""
    start = session.geometry(win)
    grab = (start.x + 57, start.y + 58)
    session.drag(grab, (grab[0] + dx, grab[1] + dy), steps=3, step_delay=0.01)
    wait_until(lambda: session.geometry(win) != start, what="the window to follow the drag")
    last = [None]

    def settled():
        now = session.geometry(win)
        same, last[0] = now == last[0], now
        return same and now

    return wait_until(settled, interval=0.05, what="the window to settle")


def temp_writer(name):
    """The pid a temporary file of the settings file names, or None."""
    match = re.fullmatch(r"\.zorelik\.ini\.([1-9][0-9]*)\.[A-Za-z0-9]{6}\.tmp", name)
    return int(match.group(1)) if match else None


# ---- hostile settings files ---------------------------------------------------

def random_bytes(folder, ini, rng):
    junk = rng.randbytes(256 * 1024)
    ini.write_bytes(junk + b"\r\n" + section(PLACEMENT) + b"Top=100\r\n")
    return [junk]


def fifty_mib(folder, ini, rng):
    # Keys of the program's names in other sections must not be taken.
    unit = section("Чуже") + b"Top=1\r\nLeft=2\r\n; comment Snap=1\r\n\r\nnoise line\r\n"
    filler = unit * (50 * MiB // len(unit) + 1)
    ini.write_bytes(filler + section(PLACEMENT) + b"Left=200\r\n" + section(SNAP) + b"Snap=1\r\n")
    return [filler]


def hundred_thousand_lines(folder, ini, rng):
    def block(first, count):
        return b"".join(b"[Section %d]\r\nTop=%d\r\nLeft=%d\r\n;x=%d\r\n\r\n" % (i, i, i, i)
                        for i in range(first, first + count))
    before, after = block(0, 10_000), block(10_000, 10_000)
    ini.write_bytes(before + section(PLACEMENT) + b"tOP=250\r\n" + section(ON_TOP)
                    + b"OnTop=0\r\n" + after)
    return [before, after]


def nul_bytes(folder, ini, rng):
    head = b"\x00\x00\x00\r\n[\x00Foreign\x00]\r\nkey=\x00value\x00\r\n\x00=\x00\r\n"
    inner = b"\x00\r\nNul\x00Key=1\r\n"
    ini.write_bytes(head + section(PLACEMENT) + b"Top=300\r\n" + inner)
    return [head, inner]


def one_mib_line(folder, ini, rng):
    comment = b"; " + b"x" * MiB + b"\r\n"
    # A value longer than any profile buffer is read cut short: far out of range.
    tail = b"[Other]\r\n" + b"y" * MiB  # no line end at the end of the file
    ini.write_bytes(section(PLACEMENT) + comment + b"Top=150\r\nLeft=" + b"7" * MiB + b"\r\n"
                    + tail)
    return [comment, tail]


def directory(folder, ini, rng):
    ini.mkdir()
    (ini / "keep").write_bytes(b"keep me\r\n")
    return []


def unreadable(folder, ini, rng):
    ini.write_bytes(b"[Foreign]\r\na=1\r\n" + section(PLACEMENT) + b"Top=100\r\n")
    ini.chmod(0o200)
    return []


def link_loop(folder, ini, rng):
    other = folder / "zorelik.loop"
    ini.symlink_to(other.name)
    other.symlink_to(ini.name)
    return []


def link_to_file(folder, ini, rng):
    target = folder / "real" / "settings.ini"
    target.parent.mkdir()
    head = b"; kept\r\n"
    target.write_bytes(head + section(PLACEMENT) + b"Left=-40\r\n")
    ini.symlink_to(target)
    return [head]


def snapshot(path):
    """What is at path, links not followed: kind, target or bytes, mode."""
    st = os.lstat(path)
    if os.path.islink(path):
        return ("link", os.readlink(path))
    if os.path.isdir(path):
        return ("dir", {p.name: p.read_bytes() for p in Path(path).iterdir()}, st.st_mode)
    try:
        return ("file", Path(path).read_bytes(), st.st_mode)
    except PermissionError:  # not root: lend ourselves read permission for a moment
        os.chmod(path, st.st_mode | 0o400)
        try:
            return ("file", Path(path).read_bytes(), st.st_mode)
        finally:
            os.chmod(path, st.st_mode)


class HostileSettingsFileTest(SessionTestCase):
    """Whatever lies at the settings path, the widget starts, runs and ends cleanly."""

    def setUp(self):
        super().setUp()
        self.rng = random.Random(SEED)
        sys.stderr.write(f"\n[seed {SEED}] ")

    def _private_folder(self, owner):
        """A folder outside the session's root-only tree, owned by owner."""
        folder = Path(tempfile.mkdtemp(prefix="zorelik-rel-"))
        self.addCleanup(shutil.rmtree, folder, True)
        folder.chmod(0o755)
        os.chown(folder, owner.pw_uid, owner.pw_gid)
        return folder

    def test_hostile_settings_files(self):
        s = self.session
        cases = [  # label, make, expected (x, y), on top, written values or None for an error
            ("random bytes, then a valid section", random_bytes, (524, 100), True,
             DESIGN | {"Top": "100"}),
            ("50 MiB file", fifty_mib, (200, 428), True, DESIGN | {"Left": "200", "Snap": "1"}),
            ("100 000 lines", hundred_thousand_lines, (524, 250), False,
             DESIGN | {"Top": "250", "OnTop": "0"}),
            ("NUL bytes", nul_bytes, (524, 300), True, DESIGN | {"Top": "300"}),
            ("a line of 1 MiB", one_mib_line, (524, 150), True, DESIGN | {"Top": "150"}),
            ("a directory", directory, (524, 428), True, None),
            ("no read permission", unreadable, (524, 428), True, None),
            ("a symbolic link loop", link_loop, (524, 428), True, None),
            ("a symbolic link to a file", link_to_file, (-40, 428), True,
             DESIGN | {"Left": "-40"}),
        ]
        for label, make, (x, y), on_top, written in cases:
            with self.subTest(label):
                prefix, env, owner = [], {}, pwd.getpwuid(os.geteuid())
                if make is unreadable:
                    # Only a process that permissions bind can be refused the file.
                    if os.geteuid() == 0:
                        prefix = setpriv_nobody(self)
                        owner = pwd.getpwnam("nobody")
                if prefix:
                    folder = self._private_folder(owner)
                    home = folder / "home"
                    runtime = home / "runtime"
                    home.mkdir()
                    runtime.mkdir(mode=0o700)
                    for p in (home, runtime):
                        os.chown(p, owner.pw_uid, owner.pw_gid)
                    # Root's session bus would refuse it; an unset address would make
                    # the bus library start a daemon that outlives the test.
                    env = {"HOME": str(home), "XDG_RUNTIME_DIR": str(runtime),
                           "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent",
                           "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": None}
                    install = Install(os.environ["ZORELIK_BIN"], folder)
                else:
                    install = s.install()
                foreign = make(install.folder, install.ini, self.rng)
                if prefix:
                    os.lchown(install.ini, owner.pw_uid, owner.pw_gid)
                before = snapshot(install.ini)

                w = start_program(s, install, prefix, env, accessibility=not prefix)
                win = w.wait_window(timeout=SLOW)
                wait_until(lambda: s.geometry(win) == Geometry(x, y, 115, 117),
                           timeout=SLOW, what=f"the window at ({x}, {y})")
                wait_until(lambda: ("_NET_WM_STATE_ABOVE" in s.net_wm_state(win)) == on_top,
                           what=f"stay-on-top {on_top}")
                w.tray_icon(timeout=SLOW)
                # A drag makes the program's idea of its place agree with the
                # screen's (see PositionAfterLoadTest); the save must write that place.
                place = drag_by(s, win, 12, 9)
                self.assertTrue(w.running)
                if written is not None:
                    written = written | {"Left": str(place.x), "Top": str(place.y)}

                s.close_window(win)
                if written is None:
                    box = w.titled_window(TITLE, timeout=SLOW)
                    if not prefix:
                        path = os.path.realpath(install.ini)
                        s.accessible(w.pid, role="label", name=f"Unable to write to {path}.")
                    s.activate(box)
                    s.key("Return")
                code = w.wait(timeout=SLOW)
                self.assertEqual(code, 0, f"exit status {code}\n{w.log()}")

                if written is None:
                    self.assertEqual(snapshot(install.ini), before,
                                     "the unwritable settings path was changed")
                else:
                    data = Path(os.path.realpath(install.ini)).read_bytes()
                    self.assertEqual(program_values(data), written)
                    assert_in_order(self, data, foreign)
                    if before[0] == "link":
                        self.assertEqual(snapshot(install.ini), before, "the link was replaced")
                self.assertEqual([f for f in stray_files(install) if f not in
                                  ("zorelik.loop", "real", "home")], [],
                                 "files left beside the settings file")


class PositionAfterLoadTest(SessionTestCase):
    """The place read from the settings file is the place the program works with."""

    session_options = {"accessibility": False}
    # The fault shows in one start in three to ten, depending on load; this
    # many starts of each case all but rule out a pass while it is there.
    ATTEMPTS = 20

    # After a start at a place read from the settings file, the window
    # manager's reparenting can leave Qt believing the window is at (0, 0):
    # the next drag must not jump and a close must write the real place.
    def test_loaded_place_survives_a_drag_and_a_close(self):
        s = self.session

        def after_drag(w):
            g = drag_by(s, w.window, 12, 9)
            return g.x, g.y

        def after_close(w):
            s.close_window(w.window)
            self.assertEqual(w.wait(), 0, w.log())
            values = program_values(w.install.ini.read_bytes())
            return int(values["Left"]), int(values["Top"])

        place_only = cp(f"[{PLACEMENT}]\r\nTop=300\r\nLeft=200\r\n")
        whole_file = file_bytes(fresh_lines(top=300, left=400))
        symptoms = [  # label, settings file, the place it holds, act and report a place,
            # the place expected
            ("a drag moves the window by the pointer's distance", place_only, (200, 300),
             after_drag, (212, 309)),
            ("a close writes the window's place", place_only, (200, 300), after_close,
             (200, 300)),
            ("a close writes the place of a whole file", whole_file, (400, 300), after_close,
             (400, 300)),
        ]
        for attempt in range(self.ATTEMPTS * len(symptoms)):
            label, data, (x, y), act, expected = symptoms[attempt % len(symptoms)]
            context = f"start {attempt + 1}: {label}"
            install = s.install()
            install.ini.write_bytes(data)
            w = start_program(s, install, accessibility=False)
            # Set once the window manager has taken the window in; it stands
            # at the loaded place by then.
            wait_until(lambda: s.prop_cardinals(w.window, "_NET_FRAME_EXTENTS"), timeout=5,
                       what="the window manager to manage the window")
            self.assertEqual(s.geometry(w.window), Geometry(x, y, 115, 117),
                             f"{context}: the loaded place")
            self.assertEqual(act(w), expected, context)
            w.stop()
            s.programs.remove(w)


# ---- saves cut short -------------------------------------------------------------

def render(template, values):
    """template with each of the six values in place of its %KEY% mark."""
    for key, value in values.items():
        template = template.replace(b"%" + cp(key.upper()) + b"%", cp(value))
    return template


def crash_template(rng):
    """A settings file with ~200 KiB of foreign lines around and between the program's."""
    def filler(tag, lines):
        out = []
        for i in range(lines):
            kind = rng.randrange(4)
            if kind == 0:
                out.append(b"; %s comment %d \xe3\xee\xf0\xe0\r\n" % (tag, i))
            elif kind == 1:
                out.append(b"%s_%d = value with blanks %d  \r\n" % (tag, i, rng.randrange(10**9)))
            elif kind == 2:
                out.append(b"\r\n")
            else:
                out.append(b"Top_%s%d=%d\n" % (tag, i, i))  # LF alone, a near-miss name
        return b"".join(out)

    return (b"[Foreign head]\r\n" + filler(b"h", 2500) + section(PLACEMENT)
            + b"Top=%TOP%\r\n" + filler(b"p", 200) + b"Left=%LEFT%\r\nWidth=%WIDTH%\r\n"
            + b"Height=%HEIGHT%\r\n[Foreign middle]\r\n" + filler(b"m", 2500) + section(ON_TOP)
            + b"OnTop=%ONTOP%\r\n" + section(SNAP) + b";\r\nSnap=%SNAP%\r\n"
            + b"[Foreign tail]\r\n" + filler(b"t", 2500) + b"last line without end")


def foreign_template():
    """FOREIGN_LINES with the program's six values to fill in, and the values as
    spelled there: each reads as the design value but is not spelled as the
    program writes it."""
    template = file_bytes(foreign_with(**{key: f"%{key.upper()}%" for key in FOREIGN_KEYS}))
    spelled = {key: FOREIGN_LINES[i].split("=", 1)[1] for key, i in FOREIGN_KEYS.items()}
    return template, spelled


class CrashSafeSaveTest(SessionTestCase):
    """Saves killed with SIGKILL at random moments never leave a damaged file."""

    session_options = {"accessibility": False}
    ROUNDS = int(os.environ.get("ZORELIK_KILL_ROUNDS", 200))
    CLOSES = {  # how the close is asked for
        "window manager close": lambda win: ["wmctrl", "-i", "-c", hex(win)],
        "close hotspot": lambda win: ["xdotool", "mousemove", "--window", win, 96, 10,
                                      "click", "1"],
    }

    def test_kill_during_close(self):
        rng = random.Random(SEED)
        spelled_template, spelled = foreign_template()
        cases = [
            # label, settings file, rounds, close commands, longest wait before the kill,
            # whether some kills must fall inside the close
            ("random values, another writer between load and close", crash_template(rng),
             self.ROUNDS, ("window manager close", "close hotspot"), 0.030, True),
            ("the design values spelled otherwise, reloaded each round", spelled_template,
             30, ("window manager close",), 0.060, False),
        ]
        for label, template, rounds, closes, longest, must_land in cases:
            with self.subTest(label):
                self.kill_rounds(rng, template, spelled if template is spelled_template else None,
                                 rounds, closes, longest, must_land)

    def kill_rounds(self, rng, template, spelled, rounds, closes, longest, must_land):
        """Rounds of load, drag, close and kill on one file. With spelled, each
        round loads the file with those values and the program's own go unchanged
        but for the drag; without, each loads random values and another writer
        replaces the file before the close."""
        s = self.session
        install = s.install()
        screen_w, screen_h = s.size
        current = dict(spelled or DESIGN)
        install.ini.write_bytes(render(template, current))
        outcomes, strays = {}, []
        pending = []  # temporary files a killed save left, for the next save to remove

        for rnd in range(rounds):
            label = closes[rnd % len(closes)]
            close = self.CLOSES[label]
            if spelled:
                loaded, new = spelled, dict(DESIGN)
                # Somewhere new, so that Top and Left change in value too.
                to = (rng.randrange(100, 1000), rng.randrange(50, 600))
                drag = (to[0] - int(DESIGN["Left"]), to[1] - int(DESIGN["Top"]))
            else:
                # What the program loads; a drag then changes its place.
                loaded = new = {"Top": str(rng.randrange(0, screen_h - 200)),
                                "Left": str(rng.randrange(0, screen_w - 160)),
                                "Width": "115", "Height": "117",
                                "OnTop": rng.choice("01"), "Snap": rng.choice("01")}
                drag = (rng.randrange(8, 30), rng.randrange(8, 30))
            delay = rng.uniform(0.0, longest)
            ctx = f"round {rnd} ({label}, kill {delay * 1000:.1f} ms after the request)"

            # Each round starts from what the previous one left.
            self.assertEqual(install.ini.read_bytes(), render(template, current),
                             f"{ctx}: file changed between rounds")
            install.ini.write_bytes(render(template, loaded))
            w = start_program(s, install, accessibility=False)
            win = w.wait_window()
            target = Geometry(int(new["Left"]), int(new["Top"]), 115, 117)
            wait_until(lambda: s.geometry(win) == target, what=f"{ctx}: the window at {target}")
            place = drag_by(s, win, *drag)
            new = new | {"Top": str(place.y), "Left": str(place.x)}
            if spelled:
                old = spelled
            else:
                # What another writer leaves meanwhile: every value differs.
                old = {"Top": str(place.y + 1 + rng.randrange(50)), "Left": str(-place.x - 1),
                       "Width": str(rng.randrange(200, 400)),
                       "Height": str(rng.randrange(1, 100)),
                       "OnTop": "1" if new["OnTop"] == "0" else "0",
                       "Snap": "1" if new["Snap"] == "0" else "0"}
                tmp = install.folder / "zorelik.ini.prepare"
                tmp.write_bytes(render(template, old))
                tmp.rename(install.ini)

            subprocess.run([str(a) for a in close(win)], env=s.env, check=True, timeout=30)
            time.sleep(delay)
            w.signal(signal.SIGKILL)
            code = w.wait(timeout=DEFAULT_TIMEOUT)
            s.programs.remove(w)

            self.assertIn(code, (0, -signal.SIGKILL), f"{ctx}: exit status\n{w.log()}")
            data = install.ini.read_bytes()
            self.assertTrue(data, f"{ctx}: empty settings file")
            got = program_values(data)
            self.assertNotIn(None, got.values(), f"{ctx}: values missing: {got}")
            for key in got:
                self.assertIn(got[key], (old[key], new[key]),
                              f"{ctx}: {key} is neither old nor new")
            self.assertEqual(data, render(template, got),
                             f"{ctx}: foreign lines changed, lost or truncated")
            written = [got[k] == new[k] for _, k in FIELDS]
            # All six in one save: the old values or the new ones, never some of each.
            self.assertIn(written.count(True), (0, len(written)),
                          f"{ctx}: some values old, some new: {got}")
            if code == 0:
                self.assertTrue(all(written), f"{ctx}: a finished close did not write every value")
            outcome = (code == 0, written.count(True))
            outcomes[outcome] = outcomes.get(outcome, 0) + 1
            left = stray_files(install)
            # A save that wrote a value began by removing what killed saves left.
            if written[0]:
                self.assertEqual([name for name in pending if name in left], [],
                                 f"{ctx}: a killed save's temporary file outlived the next save")
            left_now = [name for name in left if name not in pending]
            # Only a save killed between naming its temporary file and renaming it
            # leaves one, named for it.
            for name in left_now:
                self.assertEqual((code, temp_writer(name)), (-signal.SIGKILL, w.pid),
                                 f"{ctx}: stray file {name}")
            if left_now:
                strays.append((rnd, left_now))
            pending = left
            current = got

        summary = ", ".join(f"{'exited' if ex else 'killed'} after {n} of 6 values: {c}"
                            for (ex, n), c in sorted(outcomes.items()))
        sys.stderr.write(f"\n[seed {SEED}] {rounds} rounds: {summary}; "
                         f"temporary files left by kills: {strays or 'none'}\n")
        if must_land:
            # Some kills fell inside the close. Which side of the save's commit they
            # fall on depends on how fast the save is on this machine, so the split is
            # reported above, not required.
            killed = sum(c for (exited, _), c in outcomes.items() if not exited)
            self.assertGreater(killed, 0, f"no kill fell inside a close: {summary}")

        # A save left alone removes whatever killed ones left, and leaves nothing itself.
        w = start_program(s, install, accessibility=False)
        s.close_window(w.wait_window())
        self.assertEqual(w.wait(timeout=DEFAULT_TIMEOUT), 0, w.log())
        self.assertEqual(stray_files(install), [], "files left beside the settings file")


if __name__ == "__main__":
    unittest.main()
