# SPDX-License-Identifier: MIT
"""Settings files the widget must not lose or choke on: a full disk at close,
a link through "..", an outsized sparse file, a size larger than the desktop
and two instances closing together, on a real display."""

import ctypes
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from helpers import (
    DESIGN_GEOMETRY, TITLE, cp, file_bytes, foreign_with, fresh_lines, program_values,
    setpriv_nobody, start_program, stray_files)
from xsession import DEFAULT_TIMEOUT, Geometry, Install, SessionTestCase, wait_until

MiB = 1 << 20
GiB = 1 << 30


def fresh_file(**values):
    return file_bytes(fresh_lines(**values))


# Seven lines the widget does not own.
FOREIGN = cp("; Налаштування віджета\r\n[Інше]\r\nA=1\r\nB=два\r\n\r\n[Кінець]\r\nC=3\r\n")


def file_state(path):
    """Everything about a file a write could change, links not followed."""
    st = os.lstat(path)
    return (st.st_ino, st.st_mode, st.st_uid, st.st_gid, st.st_size, st.st_blocks,
            st.st_mtime_ns)


_private_mounts = None


def private_mounts():
    """Mounts made from now on stay with this process and its children, and
    go with them. None, or why that is not possible."""
    global _private_mounts
    if _private_mounts is None:
        if os.geteuid() != 0:
            _private_mounts = "mounting a small file system to fill needs root"
        else:
            libc = ctypes.CDLL(None, use_errno=True)
            clone_newns, ms_rec, ms_private = 0x20000, 0x4000, 0x40000
            if libc.unshare(clone_newns) != 0 or \
                    libc.mount(b"none", b"/", None, ms_rec | ms_private, None) != 0:
                _private_mounts = f"no mount namespace: {os.strerror(ctypes.get_errno())}"
            else:
                _private_mounts = ""
    return _private_mounts or None


def fill_up(path):
    """Write to path until its file system takes not a byte more."""
    chunk = b"x" * MiB
    with open(path, "wb", buffering=0) as f:
        size = len(chunk)
        while size:
            try:
                while f.write(chunk[:size]) == size:
                    pass
            except OSError:
                pass
            size //= 2


def pad_to_page(data):
    """data and a comment line, ending at a page boundary: growing it then
    needs a new page of the file system."""
    pad = -len(data) % 4096
    if pad < 4:
        pad += 4096
    return data + b"; " + b"-" * (pad - 4) + b"\r\n"


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


class DurabilityTestCase(SessionTestCase):

    def error_box(self, w):
        """The error box's window, once the program shows it."""
        return w.titled_window(TITLE)

    def dismiss(self, box):
        s = self.session
        s.activate(box)
        s.key("Return")

    def nobody(self):
        """Wrapper and user to run the program unprivileged, as root only."""
        if os.geteuid() != 0:
            self.skipTest("acting as another user needs root")
        return setpriv_nobody(self), pwd.getpwnam("nobody")

    def reachable_folder(self):
        """A folder every user may reach, outside the session's root-only tree."""
        folder = Path(tempfile.mkdtemp(prefix="zorelik-durable-"))
        self.addCleanup(shutil.rmtree, folder, True)
        folder.chmod(0o755)
        return folder

    def mount_tmpfs(self, folder, size):
        reason = private_mounts()
        if reason:
            self.skipTest(reason)
        folder.mkdir()
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs",
                        str(folder)], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", str(folder)], check=False)


class FullDiskTest(DurabilityTestCase):
    """A close that finds the disk full reports it and leaves the file as it was."""

    session_options = {"accessibility": False}

    def test_full_disk_at_close(self):
        s = self.session
        for path in ("replacing the file", "in place"):
            with self.subTest(path):
                prefix, env, user = [], {}, None
                if path == "in place":
                    # A user who may write the file but add nothing to its folder.
                    prefix, user = self.nobody()
                top = self.reachable_folder()
                disk = top / "disk"
                self.mount_tmpfs(disk, 4 * MiB)  # room for the program itself
                install = Install(os.environ["ZORELIK_BIN"], disk / "app")
                install.folder.chmod(0o755)
                install.ini.write_bytes(pad_to_page(FOREIGN))
                if user:
                    os.chown(install.ini, user.pw_uid, user.pw_gid)
                    home = top / "home"
                    runtime = home / "runtime"
                    runtime.mkdir(parents=True, mode=0o700)
                    for p in (home, runtime):
                        os.chown(p, user.pw_uid, user.pw_gid)
                    env = {"HOME": str(home), "XDG_RUNTIME_DIR": str(runtime),
                           "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"}
                fill_up(disk / "filler")
                before = install.ini.read_bytes(), file_state(install.ini)

                w = start_program(s, install, prefix, env, accessibility=False)
                win = w.wait_window()
                s.close_window(win)
                self.dismiss(self.error_box(w))
                self.assertEqual(w.wait(timeout=DEFAULT_TIMEOUT), 0, w.log())

                self.assertEqual((install.ini.read_bytes(), file_state(install.ini)), before)
                self.assertEqual(stray_files(install), [], "files left beside the settings file")


class LinkTest(DurabilityTestCase):
    """A link through a linked folder and ".." is read and written where the
    kernel resolves it: app/zorelik.ini -> sub/../real.ini, app/sub -> ../deep/dir."""

    session_options = {"accessibility": False}

    def test_link_through_dot_dot(self):
        s = self.session
        for exists in (True, False):
            with self.subTest("target exists" if exists else "dangling link"):
                top = Path(tempfile.mkdtemp(dir=s.tmp))
                install = Install(os.environ["ZORELIK_BIN"], top / "app")
                (top / "deep" / "dir").mkdir(parents=True)
                (install.folder / "sub").symlink_to("../deep/dir")
                install.ini.symlink_to("sub/../real.ini")
                real = top / "deep" / "real.ini"
                if exists:
                    real.write_bytes(FOREIGN + fresh_file(top=300, left=200))
                place = Geometry(200, 300, 115, 117) if exists else DESIGN_GEOMETRY

                w = start_program(s, install, accessibility=False)
                win = w.wait_window()
                wait_until(lambda: s.geometry(win) == place, what=f"the window at {place}")
                s.close_window(win)
                self.assertEqual(w.wait(timeout=DEFAULT_TIMEOUT), 0, w.log())

                expected = fresh_file(top=place.y, left=place.x)
                self.assertEqual(real.read_bytes(), FOREIGN + expected if exists else expected)
                self.assertEqual(os.readlink(install.ini), "sub/../real.ini")
                self.assertFalse((install.folder / "real.ini").exists(),
                                 "written where '..' points by text")


class OutsizedFileTest(DurabilityTestCase):
    """Files and values far beyond what the widget keeps cost it nothing."""

    session_options = {"accessibility": False}

    def test_two_gigabyte_sparse_file(self):
        s = self.session
        install = s.install()
        # A valid value at its start: read, it would move the window.
        with open(install.ini, "wb") as f:
            f.write(fresh_file(left=200))
            f.truncate(2 * GiB)
        # An access time before the modification time, which any read of the
        # content updates (relatime), so that it shows whether the file was read.
        st = os.stat(install.ini)
        os.utime(install.ini, ns=(st.st_mtime_ns - 10**9, st.st_mtime_ns))
        before = file_state(install.ini), os.stat(install.ini).st_atime_ns

        started = time.monotonic()
        w = start_program(s, install, accessibility=False)
        win = w.wait_window()
        shown = time.monotonic() - started
        wait_until(lambda: s.geometry(win) == DESIGN_GEOMETRY, what="the window at its design place")
        peak = peak_rss_kib(w.pid)
        sys.stderr.write(f"\n[2 GiB sparse file] window shown after {shown:.2f} s, "
                         f"peak RSS {peak} KiB\n")
        # Reading it would have taken gigabytes.
        self.assertLess(peak, 256 * 1024, "the file was read into memory")

        s.close_window(win)
        self.dismiss(self.error_box(w))
        self.assertEqual(w.wait(timeout=DEFAULT_TIMEOUT), 0, w.log())
        self.assertEqual((file_state(install.ini), os.stat(install.ini).st_atime_ns), before,
                         "the file was read or changed")

    def test_size_larger_than_the_desktop(self):
        s = self.session
        install = s.install()
        install.ini.write_bytes(fresh_file(width=32767, height=32767))
        screen_w, screen_h = s.size

        w = start_program(s, install, accessibility=False)
        win = w.wait_window()
        wait_until(lambda: (s.geometry(win).width, s.geometry(win).height) == (screen_w, screen_h),
                   what="the window as large as the desktop")
        peak = peak_rss_kib(w.pid)
        started = time.monotonic()
        s.close_window(win)
        self.assertEqual(w.wait(timeout=DEFAULT_TIMEOUT), 0, w.log())
        sys.stderr.write(f"\n[Width=32767] peak RSS {peak} KiB, closed "
                         f"{time.monotonic() - started:.2f} s after the request\n")
        text = install.ini.read_bytes()
        self.assertIn(cp(f"Width={screen_w}\r\n"), text)
        self.assertIn(cp(f"Height={screen_h}\r\n"), text)


class InstancesClosedTogetherTest(DurabilityTestCase):
    """Two instances on one settings file, closed at the same moment, each with
    values of its own: the file holds the values of one of them, never a mix, the
    other lines stay, and neither reports an error nor logs a word about the file.
    Replacing the file, and writing it in place as a user who may write the file but
    add nothing to its folder."""

    session_options = {"accessibility": False}
    ROUNDS = 5

    def test_two_instances_closed_together(self):
        s = self.session
        # What each instance loads, every value different.
        loads = ({"Top": "100", "Left": "150", "Width": "115", "Height": "117", "OnTop": "0",
                  "Snap": "1"},
                 {"Top": "300", "Left": "450", "Width": "130", "Height": "120", "OnTop": "1",
                  "Snap": "0"})
        for path in ("replacing the file", "in place"):
            with self.subTest(path):
                prefix, env, user = [], {}, None
                if path == "in place":
                    prefix, user = self.nobody()
                top = self.reachable_folder()
                install = Install(os.environ["ZORELIK_BIN"], top / "app")
                install.folder.chmod(0o755)
                if user:
                    home = top / "home"
                    runtime = home / "runtime"
                    runtime.mkdir(parents=True, mode=0o700)
                    for p in (home, runtime):
                        os.chown(p, user.pw_uid, user.pw_gid)
                    env = {"HOME": str(home), "XDG_RUNTIME_DIR": str(runtime),
                           "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"}
                for rnd in range(self.ROUNDS):
                    ctx = f"round {rnd}"
                    programs = []
                    for values in loads:
                        install.ini.write_bytes(file_bytes(foreign_with(**values)))
                        if user:
                            os.chown(install.ini, user.pw_uid, user.pw_gid)
                        w = start_program(s, install, prefix, env, accessibility=False)
                        place = Geometry(int(values["Left"]), int(values["Top"]),
                                         int(values["Width"]), int(values["Height"]))
                        win = w.wait_window()
                        wait_until(lambda: s.geometry(win) == place, what=f"{ctx}: {place}")
                        programs.append((w, win))
                    inode = install.ini.stat().st_ino
                    closes = [subprocess.Popen(["wmctrl", "-i", "-c", hex(win)], env=s.env)
                              for _, win in programs]
                    for close in closes:
                        self.assertEqual(close.wait(timeout=30), 0)
                    for w, _ in programs:
                        self.assertEqual(w.wait(timeout=DEFAULT_TIMEOUT), 0,
                                         f"{ctx}: an error or a crash\n{w.log()}")
                        # A save that goes its normal way, in place too, logs nothing.
                        self.assertNotIn("Settings file", w.log(), ctx)
                        s.programs.remove(w)

                    data = install.ini.read_bytes()
                    got = program_values(data)
                    self.assertIn(got, loads, f"{ctx}: not the values of one instance")
                    self.assertEqual(data, file_bytes(foreign_with(**got)),
                                     f"{ctx}: other lines changed")
                    self.assertEqual(stray_files(install), [], f"{ctx}: files left")
                    if user:
                        self.assertEqual(install.ini.stat().st_ino, inode, f"{ctx}: replaced")
                sys.stderr.write(f"\n[{path}] {self.ROUNDS} rounds of two instances closed "
                                 "together\n")


if __name__ == "__main__":
    unittest.main()
