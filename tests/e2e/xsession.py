# SPDX-License-Identifier: MIT
"""A private X desktop for end-to-end tests of the widget.

XSession starts Xvfb on a free display with a window manager (openbox, or
fluxbox with ZORELIK_E2E_WM=fluxbox), a trayer panel, an optional compositor,
a private session bus and the accessibility bus, and tears all of it down
again, also when a test fails:

    with XSession() as s:
        w = s.launch(fake_time="2008-05-05 09:05:07")
        win = w.wait_window()
        s.geometry(win)            # Geometry(x=524, y=428, width=115, height=117)
        s.accessible(w.pid, name="05")

SessionTestCase shares one session across the tests of a class.

For a D-Bus tray, start_sni_host() runs a StatusNotifierItem host for the
programs started after it; bus(), dbus_call() and dbus_monitor() call on and
watch the session's bus.

Accessibility queries run in a fresh /usr/bin/python3 subprocess (this file
run as a script): libatspi binds a process to one bus for its whole life and
caches what it has read, so an in-process client could neither follow a new
session nor be trusted to see a change.
"""

import atexit
import contextlib
import ctypes
import json
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings
from dataclasses import dataclass, field
from pathlib import Path

SCREEN_SIZE = (1280, 800)
TRAY_HEIGHT = 24
DEFAULT_TIMEOUT = 20.0
FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, the one with pyatspi
HERE = Path(__file__).resolve()

TRAYER_ARGS = [
    "trayer", "--edge", "bottom", "--align", "right", "--SetDockType", "true",
    "--SetPartialStrut", "true", "--expand", "true", "--width", "10",
    "--height", str(TRAY_HEIGHT), "--transparent", "false", "--tint", "0x303030",
]


# The window managers a session can run, chosen by ZORELIK_E2E_WM.
WINDOW_MANAGERS = ("openbox", "fluxbox")
DEFAULT_WINDOW_MANAGER = "openbox"

# fluxbox's own configuration, in the session's private HOME. Its toolbar
# would carry a system tray competing with trayer's, so it shows none and is
# hidden; the slit (a dock for dockapps) has nothing to hold and stays
# hidden too. The overlay keeps the style from setting a wallpaper (its
# helper would show a message box when that fails). One workspace, no edge
# snapping or key and mouse bindings of the window manager's own, no
# migration of an old configuration.
FLUXBOX_FILES = {
    "init": """\
session.configVersion: 13
session.menuFile: ~/.fluxbox/menu
session.keyFile: ~/.fluxbox/keys
session.appsFile: ~/.fluxbox/apps
session.slitlistFile: ~/.fluxbox/slitlist
session.styleFile: /usr/share/fluxbox/styles/Squared_for_Debian
session.styleOverlay: ~/.fluxbox/overlay
session.screen0.workspaces: 1
session.screen0.toolbar.visible: false
session.screen0.toolbar.tools: clock
session.screen0.slit.autoHide: false
session.screen0.slit.maxOver: false
session.screen0.edgeSnapThreshold: 0
session.screen0.focusModel: ClickFocus
session.screen0.windowPlacement: RowSmartPlacement
""",
    "keys": "! no bindings of the window manager's own\n",
    "apps": "",
    "menu": "[begin] (fluxbox)\n[end]\n",
    "slitlist": "",
    "overlay": "background: none\n",
}


def window_manager_choice():
    """The window manager the tests run under: ZORELIK_E2E_WM, openbox by default."""
    name = os.environ.get("ZORELIK_E2E_WM") or DEFAULT_WINDOW_MANAGER
    if name not in WINDOW_MANAGERS:
        raise ValueError(f"ZORELIK_E2E_WM={name!r}: not one of {', '.join(WINDOW_MANAGERS)}")
    return name


class WaitTimeout(AssertionError):
    """A condition did not come true in time; a test failure, not an error."""


class DBusError(OSError):
    """A call on the session bus failed; name is the D-Bus error name, if any."""

    def __init__(self, message, name=None):
        super().__init__(message)
        self.name = name


def gio():
    """The Gio and GLib modules (Debian's python3-gi), imported on first use."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ImportWarning)  # gi's importer, under unittest
        from gi.repository import Gio, GLib
    return Gio, GLib


def wait_until(condition, timeout=DEFAULT_TIMEOUT, interval=0.1, what=None):
    """Call condition() until it returns something truthy and return that.

    Exceptions from condition() count as "not yet" (windows and accessible
    objects come and go while a program starts); the last one is reported
    if the time runs out.
    """
    deadline = time.monotonic() + timeout
    last_error = None
    last_value = None
    while True:
        try:
            last_value = condition()
            if last_value:
                return last_value
        except (subprocess.SubprocessError, OSError, LookupError, ValueError) as e:
            last_error = e
        if time.monotonic() >= deadline:
            text = f"timed out after {timeout:g} s waiting for {what or condition}"
            text += f"; last value {last_value!r}"
            if last_error is not None:
                text += f"; last error {last_error!r}"
            raise WaitTimeout(text)
        time.sleep(interval)


@dataclass(frozen=True)
class Geometry:
    x: int
    y: int
    width: int
    height: int

    def contains(self, x, y):
        return self.x <= x < self.x + self.width and self.y <= y < self.y + self.height


@dataclass(frozen=True)
class WindowNode:
    """One line of `xwininfo -root -tree`."""
    id: int
    depth: int
    parent: int
    wm_class: tuple  # (instance, class) or ()
    geometry: Geometry  # absolute


@dataclass(frozen=True)
class Accessible:
    """One object of an application's accessibility tree."""
    path: tuple  # child indices from the application
    role: str
    name: str
    description: str
    extents: Geometry  # screen coordinates
    states: frozenset = field(default_factory=frozenset)

    @property
    def showing(self):
        return "showing" in self.states

    @property
    def visible(self):
        return "visible" in self.states


def _read_line(fd, timeout):
    """One line from a pipe, stripped; what came so far on EOF or timeout."""
    data = b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(fd, 256) if ready else b""
        if not chunk:
            break
        data += chunk
    return data.decode(errors="replace").strip()


def _die_with_parent():
    # Children must not outlive a test process that is killed outright.
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Proc:
    """A child in its own process group, its output in a log file."""

    def __init__(self, name, argv, env, log_dir, pass_fds=(), cwd=None):
        self.name = name
        self.argv = [str(a) for a in argv]
        self.log_path = Path(log_dir) / f"{name}.log"
        with open(self.log_path, "ab") as log:
            self.popen = subprocess.Popen(
                self.argv, env=env, stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT, start_new_session=True,
                pass_fds=pass_fds, cwd=cwd, preexec_fn=_die_with_parent)
        self.pid = self.popen.pid

    @property
    def returncode(self):
        return self.popen.poll()

    @property
    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """Exit status (negative: killed by that signal); WaitTimeout on a hang."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"{self.name} (pid {self.pid}) still running after {timeout:g} s")

    def signal(self, sig):
        if self.running:
            os.kill(self.pid, sig)

    def stop(self, grace=5.0):
        """End the whole process group: TERM, then KILL; reap the leader."""
        for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, grace)):
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.killpg(self.pid, sig)
            try:
                self.popen.wait(wait)
                # Members that ignore TERM would keep the group alive.
                with contextlib.suppress(ProcessLookupError, PermissionError):
                    os.killpg(self.pid, signal.SIGKILL)
                return
            except subprocess.TimeoutExpired:
                continue

    def log(self):
        try:
            return self.log_path.read_text(errors="replace")
        except OSError:
            return ""


@dataclass(frozen=True)
class UserAccount:
    """An unprivileged account that a session runs everything as.

    Some compositors refuse to run as root (sway) or drop privileges they
    were never given (kwin_wayland); a desktop is a user's anyway.
    """
    name: str
    uid: int
    gid: int

    # The system's own unprivileged account: the tests add none of their own,
    # since they change nothing outside their folders.
    NAME = "nobody"

    @classmethod
    def for_tests(cls):
        """The account to run desktops as: none when not root (run as
        ourselves), else nobody."""
        if os.geteuid() != 0:
            return None
        import pwd
        entry = pwd.getpwnam(cls.NAME)
        return cls(cls.NAME, entry.pw_uid, entry.pw_gid)

    def command(self, argv):
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--init-groups", "--",
                *argv]

    def own(self, path):
        """Give a folder and everything in it to the account."""
        for folder, dirs, files in os.walk(path):
            os.chown(folder, self.uid, self.gid)
            for name in files:
                os.chown(os.path.join(folder, name), self.uid, self.gid, follow_symlinks=False)


class Install:
    """A copy of the program in a folder of its own.

    The program keeps its settings file beside its executable, so each test
    runs a private copy and controls that file.
    """

    def __init__(self, binary, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.exe = self.folder / "zorelik"
        shutil.copy2(binary, self.exe)
        self.ini = self.folder / "zorelik.ini"

    def write_ini(self, text, encoding="cp1251"):
        self.ini.write_bytes(text.encode(encoding))

    def read_ini(self, encoding="cp1251"):
        """The settings file's text, or None when there is none."""
        try:
            return self.ini.read_bytes().decode(encoding)
        except FileNotFoundError:
            return None


class Program(Proc):
    """The widget running in a session."""

    def __init__(self, session, install, name, argv, env, cwd=None):
        super().__init__(name, argv, env, session.tmp, cwd=cwd)
        self.session = session
        self.install = install
        self._window = None

    def wait_window(self, timeout=DEFAULT_TIMEOUT):
        """The program's managed top-level window, once it is mapped."""
        if self._window is None:
            def mapped():
                if not self.running:
                    raise WaitTimeout(f"{self.name} exited with {self.returncode}:\n{self.log()}")
                wins = [w for w in self.session.client_windows(self.pid)
                        if self.session.map_state(w) == "IsViewable"]
                return wins[0] if wins else None
            self._window = wait_until(mapped, timeout, what=f"a mapped window of {self.name}")
        return self._window

    @property
    def window(self):
        return self.wait_window()

    def titled_window(self, title, timeout=DEFAULT_TIMEOUT):
        """A window of the program's that the window manager manages, by its title.

        Only managed windows count: the tray icon's window, which Qt names after
        the application as the error box is named, is embedded in the panel.
        """
        s = self.session
        return wait_until(lambda: next((c for c in s.client_windows(self.pid)
                                        if s.window_name(c) == title), None),
                          timeout, what=f"a window of {self.name} titled {title!r}")

    def tray_icon(self, timeout=DEFAULT_TIMEOUT):
        return wait_until(lambda: next(iter(self.session.tray_icons(self.pid)), None),
                          timeout, what=f"a tray icon of {self.name}")


def _parse_geometry(text):
    """Absolute geometry from `xwininfo -id` output."""
    values = {}
    for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
        m = re.search(rf"^\s*{key}:\s+(-?\d+)", text, re.M)
        if not m:
            raise ValueError(f"no {key} in xwininfo output")
        values[key] = int(m.group(1))
    return Geometry(values["Absolute upper-left X"], values["Absolute upper-left Y"],
                    values["Width"], values["Height"])


_TREE_LINE = re.compile(
    r"^(?P<indent> +)(?P<id>0x[0-9a-f]+) .*?(?:\((?:\"(?P<inst>[^\"]*)\" \"(?P<cls>[^\"]*)\")?\))?"
    r"\s+(?P<w>\d+)x(?P<h>\d+)\+-?\d+\+-?\d+\s+\+(?P<ax>-?\d+)\+(?P<ay>-?\d+)\s*$")


def parse_tree(text, root):
    """WindowNodes from `xwininfo -root -tree` output, in its order."""
    nodes = []
    stack = [(0, root)]  # (indent, id)
    for line in text.splitlines():
        m = _TREE_LINE.match(line)
        if not m:
            continue
        indent = len(m.group("indent"))
        while len(stack) > 1 and stack[-1][0] >= indent:
            stack.pop()
        wid = int(m.group("id"), 16)
        wm_class = (m.group("inst"), m.group("cls")) if m.group("cls") is not None else ()
        nodes.append(WindowNode(
            wid, len(stack), stack[-1][1], wm_class,
            Geometry(int(m.group("ax")), int(m.group("ay")), int(m.group("w")), int(m.group("h")))))
        stack.append((indent, wid))
    return nodes


class Image:
    """A screenshot as raw RGB, for reading pixels."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])


# Remembers process groups until told "done"; if the test process dies first
# (its end of the pipe closes), kills them all, grandchildren included.
_WATCHDOG = """
groups=
while read -r line; do
    [ "$line" = done ] && exit 0
    groups="$groups $line"
done
for group in $groups; do kill -9 "-$group" 2>/dev/null; done
[ -n "$1" ] && rm -rf "$1"
"""


class _Watchdog:
    def __init__(self, remove_dir):
        self.popen = subprocess.Popen(["/bin/sh", "-c", _WATCHDOG, "watchdog", remove_dir],
                                      stdin=subprocess.PIPE,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True)

    def watch(self, pgid):
        self.popen.stdin.write(f"{pgid}\n".encode())
        self.popen.stdin.flush()

    def release(self):
        with contextlib.suppress(OSError):
            self.popen.stdin.write(b"done\n")
            self.popen.stdin.close()
        self.popen.wait(10)


_live_sessions = set()


@atexit.register
def _stop_leftover_sessions():
    # A session never exited (a crashed test runner) must not leave its
    # grandchildren, such as the accessibility bus, running.
    for session in list(_live_sessions):
        session.stop()


class DesktopSession:
    """What every desktop of the tests shares: a private folder with HOME and
    XDG_RUNTIME_DIR, children watched until the end, the program under test,
    and X tools, the pointer and the keyboard against DISPLAY.

    Subclasses start the desktop itself in _start_desktop(). With a user
    (see UserAccount), the session's folder belongs to that account and every
    child, tool and program runs as it.
    """

    # The class (of WM_CLASS) of the window that holds the tray icons.
    TRAY_PANEL_CLASS = "trayer"

    def __init__(self, size=SCREEN_SIZE, accessibility=False, user=None):
        self.size = size
        self.with_accessibility = accessibility
        self.user = user
        self.procs = []
        self.programs = []
        self.display = None
        self.dbus_address = None
        self.tmp = None
        self._launches = 0
        self._watchdog = None

    # ---- lifecycle -------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop(failed=True)
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        self.stop(failed=exc_type is not None)
        return False

    def start(self):
        _live_sessions.add(self)
        self.tmp = Path(tempfile.mkdtemp(prefix="zorelik-e2e-"))
        self._watchdog = _Watchdog("" if os.environ.get("ZORELIK_E2E_KEEP") else str(self.tmp))
        self.home = self.tmp / "home"
        self.runtime_dir = self.tmp / "runtime"
        self.home.mkdir()
        self.runtime_dir.mkdir(mode=0o700)
        if self.user:
            self.user.own(self.tmp)
        self._start_desktop()

    def _start_desktop(self):
        raise NotImplementedError

    def stop(self, failed=False):
        _live_sessions.discard(self)
        for proc in reversed(self.programs + self.procs):
            proc.stop()
        if failed and self.tmp is not None:
            self.dump_logs(sys.stderr)
        self.programs, self.procs = [], []
        if self._watchdog is not None:
            self._watchdog.release()
            self._watchdog = None
        if self.tmp is not None and not os.environ.get("ZORELIK_E2E_KEEP"):
            shutil.rmtree(self.tmp, ignore_errors=True)

    def dump_logs(self, stream):
        for proc in self.programs + self.procs:
            text = proc.log()
            if text.strip():
                stream.write(f"--- {proc.name} log (tail) ---\n{text[-4000:]}\n")

    def _start_xvfb(self, size=None):
        """Xvfb on a free display number, as the session's display."""
        self.display = self.start_x_server(size=size)
        wait_until(lambda: self._ok(["xdpyinfo"]), what="Xvfb to answer")

    def start_x_server(self, extra_args=(), name="xvfb", attempts=10, size=None):
        """Another Xvfb on a free display number; returns its DISPLAY.

        The number is picked at random well above the ones people type by hand
        (:0, :1, :99), so that a desktop or a hand-started Xvfb cannot take
        our display while we start; losing a race just means another try.
        """
        w, h = size or self.size
        for _ in range(attempts):
            number = random.randrange(200, 2000)
            taken = (f"/tmp/.X11-unix/X{number}", f"/tmp/.X{number}-lock")
            if any(Path(p).exists() for p in taken):
                continue
            read_fd, write_fd = os.pipe()
            try:
                xvfb = self._start(["Xvfb", f":{number}", "-displayfd", str(write_fd),
                                    "-screen", "0", f"{w}x{h}x24", "-nolisten", "tcp",
                                    "-noreset", *extra_args], name, pass_fds=(write_fd,))
                os.close(write_fd)
                write_fd = None
                # Xvfb writes the number once it accepts connections.
                answer = _read_line(read_fd, DEFAULT_TIMEOUT)
            finally:
                os.close(read_fd)
                if write_fd is not None:
                    os.close(write_fd)
            if answer == str(number):
                return f":{number}"
            xvfb.stop()
            self.procs.remove(xvfb)
        raise WaitTimeout(f"no free display in {attempts} tries")

    def _start_buses(self):
        read_fd, write_fd = os.pipe()
        try:
            self._start(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                         f"--print-address={write_fd}"], "dbus", pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            address = _read_line(read_fd, DEFAULT_TIMEOUT)
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)
        if not address:
            raise WaitTimeout("dbus-daemon gave no address")
        self.dbus_address = address
        if self.with_accessibility:
            self._start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "at-spi")
            wait_until(lambda: self._ok(["dbus-send", "--session", "--print-reply",
                                         "--dest=org.a11y.Bus", "/org/a11y/bus",
                                         "org.a11y.Bus.GetAddress"]),
                       what="the accessibility bus")

    def _base_env(self):
        env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": str(self.home) if self.tmp else "/nonexistent",
            "XDG_RUNTIME_DIR": str(self.runtime_dir) if self.tmp else "/nonexistent",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        }
        if self.display:
            env["DISPLAY"] = self.display
        if self.dbus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.dbus_address
        return env

    @property
    def env(self):
        """Environment for tools run against this session."""
        return self._base_env()

    def _start(self, argv, name, pass_fds=(), env=None, as_user=True):
        """as_user=False: argv runs as it is (it changes user itself)."""
        proc = Proc(name, self._as_user(argv) if as_user else [str(a) for a in argv],
                    env or self._base_env(), self.tmp, pass_fds=pass_fds)
        self.procs.append(proc)
        self._watchdog.watch(proc.pid)
        return proc

    def _as_user(self, argv):
        """argv as text, run as the session's user when it has one."""
        argv = [str(a) for a in argv]
        return self.user.command(argv) if self.user else argv

    def start_helper(self, argv, name=None, env=None):
        """Start another program (xclock, a fake handler, ...) in the session.

        A value of None in env removes that variable.
        """
        name = name or f"{Path(argv[0]).name}-{len(self.procs)}"
        helper_env = {k: v for k, v in (self._base_env() | (env or {})).items() if v is not None}
        return self._start(argv, name, env=helper_env)

    # ---- the program under test ------------------------------------------

    def install(self, binary=None):
        """A private copy of the program (ZORELIK_BIN) in a fresh folder."""
        binary = binary or os.environ.get("ZORELIK_BIN")
        if not binary:
            raise RuntimeError("ZORELIK_BIN is not set: point it at the built program")
        self._launches += 1
        install = Install(binary, self.tmp / f"install-{self._launches}")
        if self.user:
            self.user.own(install.folder)
        return install

    def launch(self, install=None, lang="C.UTF-8", fake_time=None, tz="UTC", env=None,
               args=()):
        """Start the program from `install` (a fresh copy by default).

        fake_time "2008-05-05 09:05:07" starts the program's clock there (it
        runs on), in the same process so that _NET_WM_PID stays its pid.
        A value of None in env removes that variable (QT_QPA_PLATFORM too).
        """
        install = install or self.install()
        program_env = self._base_env() | {
            "LANG": lang, "LC_ALL": lang, "TZ": tz,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        }
        if fake_time:
            program_env |= {
                "LD_PRELOAD": FAKETIME_LIB,
                "FAKETIME": fake_time if fake_time[0] in "@+-" else "@" + fake_time,
                # A faked monotonic clock is known to hang timers.
                "FAKETIME_DONT_FAKE_MONOTONIC": "1",
            }
        program_env |= env or {}
        program_env = {k: v for k, v in program_env.items() if v is not None}
        name = f"zorelik-{len(self.programs) + 1}"
        program = Program(self, install, name, self._as_user([install.exe, *args]), program_env)
        self.programs.append(program)
        self._watchdog.watch(program.pid)
        return program

    # ---- running X tools ---------------------------------------------------

    def run(self, *argv, check=True, timeout=30, env=None, input_text=None):
        """Run a tool against the display; its stdout as text."""
        stdin = {"stdin": subprocess.DEVNULL} if input_text is None else \
            {"input": input_text.encode()}
        result = subprocess.run(self._as_user(argv), env=self._base_env() | (env or {}),
                                capture_output=True, timeout=timeout, **stdin)
        if check and result.returncode != 0:
            raise subprocess.CalledProcessError(result.returncode, argv, result.stdout,
                                                result.stderr)
        return result.stdout.decode("utf-8", errors="replace")

    def activate(self, window, timeout=DEFAULT_TIMEOUT):
        """Make window the active one, asking again while the window manager has not.

        xdotool gives up after about a second of waiting; a window manager busy
        with a just-mapped dialog can take longer.
        """
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.run("xdotool", "windowactivate", "--sync", str(window), timeout=timeout)
                return
            except subprocess.CalledProcessError as e:
                if time.monotonic() > deadline:
                    raise WaitTimeout(f"window {window} not activated: "
                                      f"{e.stderr.decode(errors='replace').strip()}") from e
            time.sleep(0.1)

    def _ok(self, argv):
        try:
            self.run(*argv, timeout=10)
            return True
        except (subprocess.SubprocessError, OSError):
            return False

    # ---- windows -----------------------------------------------------------

    def root(self):
        m = re.search(r"Window id: (0x[0-9a-f]+)", self.run("xwininfo", "-root"))
        return int(m.group(1), 16)

    def tree(self):
        """Every window, as WindowNodes, parents before children."""
        return parse_tree(self.run("xwininfo", "-root", "-tree"), self.root())

    def windows_of_pid(self, pid, visible_only=False):
        """Every window whose _NET_WM_PID is pid (popups and tray icon included)."""
        argv = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + ["--pid", pid]
        out = self.run(*argv, check=False)
        return [int(line) for line in out.split()]

    def client_windows(self, pid=None):
        """Managed top-level windows (_NET_CLIENT_LIST), optionally of one pid."""
        wins = self.prop_cardinals(self.root(), "_NET_CLIENT_LIST", fmt="32x") or []
        return [w for w in wins if pid is None or self.pid_of(w) == pid]

    def geometry(self, win):
        """Absolute position and size of a window."""
        return _parse_geometry(self.run("xwininfo", "-id", win))

    def map_state(self, win):
        """'IsViewable', 'IsUnMapped' or 'IsUnviewable'."""
        m = re.search(r"Map State: (\w+)", self.run("xwininfo", "-id", win))
        return m.group(1)

    def parent(self, win):
        out = self.run("xwininfo", "-children", "-id", win)
        m = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
        return int(m.group(1), 16)

    def frame(self, win):
        """The top-level ancestor of win (the window manager's frame)."""
        root = self.root()
        while True:
            parent = self.parent(win)
            if parent in (root, 0):
                return win
            win = parent

    def _prop(self, win, atom, fmt):
        """Raw comma-separated value of one property, or None when unset."""
        out = self.run("xprop", "-id", win, "-notype", "-f", atom, fmt, "=$0+\n", atom)
        for line in out.splitlines():
            if line.startswith(atom + "="):
                return line[len(atom) + 1:].strip()
        return None

    def prop_atoms(self, win, atom):
        value = self._prop(win, atom, "32a")
        return None if value is None else [a.strip() for a in value.split(",") if a.strip()]

    def prop_cardinals(self, win, atom, fmt="32c"):
        value = self._prop(win, atom, fmt)
        return None if value is None else [int(v, 0) for v in value.split(",") if v.strip()]

    def prop_cardinal(self, win, atom):
        values = self.prop_cardinals(win, atom)
        return values[0] if values else None

    def prop_bytes(self, win, atom):
        """An 8-bit property's raw bytes, or None when unset."""
        value = self._prop(win, atom, "8x")
        if value is None:
            return None
        return bytes(int(v, 16) for v in value.split(",") if v.strip())

    def prop_text(self, win, atom):
        """A text property decoded from its raw bytes, or None when unset.

        Qt writes UTF-8 even where the type says STRING (Latin-1).
        """
        raw = self.prop_bytes(win, atom)
        if raw is None:
            return None
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            return raw.decode("latin-1")

    def net_wm_state(self, win):
        return self.prop_atoms(win, "_NET_WM_STATE") or []

    def opacity(self, win):
        """_NET_WM_WINDOW_OPACITY as an int (0xFFFFFFFF is opaque), None when unset."""
        return self.prop_cardinal(win, "_NET_WM_WINDOW_OPACITY")

    def window_name(self, win):
        name = self.prop_text(win, "_NET_WM_NAME")
        return name if name is not None else self.prop_text(win, "WM_NAME")

    def wm_class(self, win):
        value = self.prop_text(win, "WM_CLASS")
        return tuple(value.split("\0")[:2]) if value else ()

    def pid_of(self, win):
        return self.prop_cardinal(win, "_NET_WM_PID")

    def workarea(self):
        """The first desktop's work area, or None before the window manager sets it."""
        values = self.prop_cardinals(self.root(), "_NET_WORKAREA")
        return Geometry(*values[:4]) if values else None

    def tray_panel(self):
        """The window that holds the tray icons (trayer's panel), or None."""
        return next((n.id for n in self.tree() if n.wm_class[1:] == (self.TRAY_PANEL_CLASS,)), None)

    def tray_icons(self, pid=None):
        """Windows embedded in the tray panel, optionally only those of pid.

        An icon's own window carries its program's _NET_WM_PID; the panel's
        wrapper windows around it carry none.
        """
        nodes = self.tree()
        panel = next((n for n in nodes if n.wm_class[1:] == (self.TRAY_PANEL_CLASS,)), None)
        if panel is None:
            return []
        panel_pid = self.pid_of(panel.id)
        inside = {panel.id}
        icons = []
        for n in nodes:
            if n.parent in inside:
                inside.add(n.id)
                owner = self.pid_of(n.id)
                if owner not in (None, panel_pid) and (pid is None or owner == pid):
                    icons.append(n.id)
        return icons

    def close_window(self, win):
        """Ask politely, as a window manager's close button does."""
        self.run("wmctrl", "-i", "-c", hex(win))

    # ---- pointer and keyboard ------------------------------------------------

    def mouse_move(self, x, y):
        self.run("xdotool", "mousemove", x, y)

    def pointer(self):
        info = self._shell_vars(self.run("xdotool", "getmouselocation", "--shell"))
        return int(info["X"]), int(info["Y"])

    def window_at(self, x, y):
        """Move the pointer to (x, y) and name the top-level window under it.

        X reports the top-level child of the root: the window manager's frame
        for managed windows, so compare with frame(win) as well as win.
        """
        out = self.run("xdotool", "mousemove", x, y, "getmouselocation", "--shell")
        info = self._shell_vars(out)
        return int(info["WINDOW"])

    @staticmethod
    def _shell_vars(text):
        return dict(line.split("=", 1) for line in text.split() if "=" in line)

    def mouse_down(self, button=1):
        self.run("xdotool", "mousedown", button)

    def mouse_up(self, button=1):
        self.run("xdotool", "mouseup", button)

    # Separate clicks are kept further apart than the double-click time, so
    # that two of them in a row are never taken for a double click.
    CLICK_SPACING = 0.5

    def _space_clicks(self):
        last = getattr(self, "_last_click", 0.0)
        wait = last + self.CLICK_SPACING - time.monotonic()
        if wait > 0:
            time.sleep(wait)

    def _clicked(self):
        self._last_click = time.monotonic()

    def click(self, x=None, y=None, button=1, repeat=1, delay_ms=80):
        self._space_clicks()
        argv = ["xdotool"]
        if x is not None:
            argv += ["mousemove", x, y]
        argv += ["click", "--repeat", repeat, "--delay", delay_ms, button]
        self.run(*argv)
        self._clicked()

    def click_window(self, win, x, y, button=1, repeat=1, delay_ms=80):
        """Click at (x, y) relative to a window's top-left corner."""
        self._space_clicks()
        self.run("xdotool", "mousemove", "--window", win, x, y,
                 "click", "--repeat", repeat, "--delay", delay_ms, button)
        self._clicked()

    def drag(self, start, end, steps=10, button=1, step_delay=0.02):
        """Press at start, move to end in steps, release there."""
        (x0, y0), (x1, y1) = start, end
        argv = ["xdotool", "mousemove", x0, y0, "mousedown", button]
        for i in range(1, steps + 1):
            argv += ["sleep", step_delay, "mousemove",
                     round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps)]
        argv += ["sleep", step_delay, "mouseup", button]
        self.run(*argv)

    def key(self, *keys):
        """Press and release keys by X keysym name ("Escape", "ctrl+q", ...)."""
        self.run("xdotool", "key", *keys)

    # ---- pictures ------------------------------------------------------------

    def watch_structure(self, win):
        """Log win's structure and property events (xev, its log); returns once it listens."""
        xev = self.start_helper(["stdbuf", "-oL", "xev", "-id", hex(win), "-event", "structure",
                                 "-event", "property"], "xev")
        probe = "_ZORELIK_E2E_PROBE"

        def listening():
            self.run("xprop", "-id", hex(win), "-f", probe, "8s", "-set", probe, "1")
            return probe in xev.log()
        wait_until(listening, timeout=10, interval=0.2, what="xev to listen")
        return xev

    def screenshot(self, path=None, window=None):
        """Save the screen (or one window) as PNG; returns the path."""
        path = Path(path) if path else self.tmp / f"shot-{time.monotonic_ns()}.png"
        self.run("import", "-window", hex(window) if window else "root", path)
        return path

    def capture(self, window=None):
        """The screen (or one window) as an Image; with picom, blends included."""
        target = hex(window) if window else "root"
        raw = subprocess.run(self._as_user(["import", "-window", target, "-depth", "8", "rgb:-"]),
                             env=self._base_env(), capture_output=True, check=True,
                             timeout=30).stdout
        geometry = self.geometry(window) if window else Geometry(0, 0, *self.size)
        if len(raw) != geometry.width * geometry.height * 3:
            raise ValueError(f"capture of {len(raw)} bytes for {geometry}")
        return Image(geometry.width, geometry.height, raw)

    # ---- accessibility ---------------------------------------------------------

    def accessibility_tree(self, pid):
        """The accessible objects of the application with this pid, depth first.

        Raises LookupError while the application is not (yet) registered.
        """
        result = subprocess.run(self._as_user([SYSTEM_PYTHON, HERE, "atspi-tree", pid]),
                                env=self._base_env(), capture_output=True, timeout=60)
        if result.returncode == 3:
            raise LookupError(f"no accessible application with pid {pid}")
        if result.returncode != 0:
            raise subprocess.CalledProcessError(result.returncode, "atspi-tree", result.stdout,
                                                result.stderr)
        return [Accessible(tuple(r["path"]), r["role"], r["name"], r["description"],
                           Geometry(*r["extents"]), frozenset(r["states"]))
                for r in json.loads(result.stdout)]

    def accessible(self, pid, name=None, role=None, where=None, timeout=DEFAULT_TIMEOUT):
        """Wait for the first accessible object matching name/role/where."""
        def match():
            for node in self.accessibility_tree(pid):
                if ((name is None or node.name == name) and (role is None or node.role == role)
                        and (where is None or where(node))):
                    return node
            return None
        return wait_until(match, timeout, interval=0.3,
                          what=f"an accessible object name={name!r} role={role!r} of pid {pid}")

    @contextlib.contextmanager
    def accessibility_events(self, *kinds):
        """Record AT-SPI events ("window:create", "object:state-changed", ...).

        Yields an EventLog; events are recorded from the moment it is yielded.
        """
        log_path = self.tmp / f"events-{time.monotonic_ns()}.jsonl"
        proc = self._start([SYSTEM_PYTHON, HERE, "atspi-events", log_path, *kinds], "atspi-events")
        events = EventLog(log_path, proc)
        try:
            wait_until(lambda: events.ready, what="the event listener")
            yield events
        finally:
            proc.stop()

    # ---- the session bus -------------------------------------------------------

    def bus(self):
        """The test's own Gio connection to the session's bus, made on first use."""
        Gio, _ = gio()
        bus = getattr(self, "_bus", None)
        if bus is None or bus.is_closed():
            bus = Gio.DBusConnection.new_for_address_sync(
                self.dbus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            self._bus = bus
        return bus

    def dbus_calls(self, *calls, timeout=DEFAULT_TIMEOUT):
        """Send method calls one right after the other, then wait for all answers.

        Each call is (destination, path, "interface.Method", signature, args);
        the answers come back in order as tuples of values, or as DBusErrors.
        """
        Gio, GLib = gio()
        bus = self.bus()
        answers = [None] * len(calls)

        def answered(connection, result, index):
            try:
                reply = connection.call_finish(result)
                answers[index] = reply.unpack() if reply is not None else ()
            except GLib.Error as e:
                answers[index] = DBusError(e.message, Gio.DBusError.get_remote_error(e))

        for index, (dest, path, method, signature, args) in enumerate(calls):
            interface, member = method.rsplit(".", 1)
            params = GLib.Variant(f"({signature})", tuple(args)) if signature else None
            bus.call(dest, path, interface, member, params, None, Gio.DBusCallFlags.NONE,
                     int(timeout * 1000), None, answered, index)
        context = GLib.MainContext.default()
        while any(a is None for a in answers):
            context.iteration(True)  # each call ends by its own timeout at the latest
        return answers

    def dbus_call(self, dest, path, method, signature="", args=(), timeout=DEFAULT_TIMEOUT):
        """Call "interface.Method" and return its answer as a tuple; DBusError on an error."""
        answer = self.dbus_calls((dest, path, method, signature, args), timeout=timeout)[0]
        if isinstance(answer, DBusError):
            raise answer
        return answer

    def dbus_property(self, dest, path, name):
        """The value of the property "interface.Name"."""
        interface, member = name.rsplit(".", 1)
        return self.dbus_call(dest, path, "org.freedesktop.DBus.Properties.Get", "ss",
                              (interface, member))[0]

    def bus_name_pid(self, name):
        """The pid of the process whose connection owns a bus name."""
        return self.dbus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.GetConnectionUnixProcessID", "s", (name,))[0]

    @contextlib.contextmanager
    def dbus_monitor(self, *rules):
        """Record the messages on the session bus that match the rules.

        rules are match rules as dbus-monitor takes them
        ("type='method_call',interface='org.kde.StatusNotifierItem'").
        Yields a BusLog; messages are recorded from the moment it is yielded.
        """
        marker = f"type='signal',interface='{BusLog.MARKER_INTERFACE}'"
        proc = self._start(["dbus-monitor", "--session", "--profile", marker, *rules],
                           f"dbus-monitor-{time.monotonic_ns()}")  # a log file of its own
        log = BusLog(proc, self)
        try:
            wait_until(log.ready, what="the bus monitor")
            yield log
        finally:
            proc.stop()

    # A panel at the bottom of the screen with a StatusNotifierItem host, and
    # the StatusNotifierWatcher it starts when there is none.
    SNI_HOST_ARGS = ["gtk-sni-tray-standalone", "--bottom", "--beginning", "--watcher",
                     "--size", str(TRAY_HEIGHT)]
    SNI_WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")

    def start_sni_host(self, timeout=60):
        """Start a StatusNotifierItem host and wait until the watcher has it registered.

        Qt decides once, at a program's first tray icon, whether it has a
        D-Bus tray: programs started after this use it.
        """
        # gtk-sni-tray-standalone now and then gives up at its start, when its
        # own watcher is not yet on the bus as it asks it ("UnknownObject"):
        # another start then goes through.
        for attempt in range(3):
            host = self._start(self.SNI_HOST_ARGS, f"sni-host-{attempt + 1}")

            def registered():
                if not host.running:
                    raise HostExited(f"the SNI host exited with {host.returncode}:\n{host.log()}")
                return self.dbus_property(
                    *self.SNI_WATCHER,
                    "org.kde.StatusNotifierWatcher.IsStatusNotifierHostRegistered")

            try:
                wait_until(registered, timeout, what="the SNI host to register with its watcher")
                return host
            except HostExited:
                if attempt == 2:
                    raise
                self.procs.remove(host)

    def sni_items(self):
        """The items the StatusNotifierWatcher lists (their bus names)."""
        return list(self.dbus_property(
            *self.SNI_WATCHER, "org.kde.StatusNotifierWatcher.RegisteredStatusNotifierItems"))


class XSession(DesktopSession):
    """Xvfb + a window manager + trayer (+ picom) + session bus + AT-SPI bus."""

    def __init__(self, size=SCREEN_SIZE, tray=True, compositor=False, accessibility=True,
                 wm=None):
        super().__init__(size=size, accessibility=accessibility)
        self.wm = wm or window_manager_choice()
        if self.wm not in WINDOW_MANAGERS:
            raise ValueError(f"unknown window manager {self.wm!r}")
        self.with_tray = tray
        self.with_compositor = compositor

    def _start_desktop(self):
        self._start_xvfb()
        self._write_wm_config()
        self._start(self.wm_argv(), self.wm)
        wait_until(lambda: self._ok(["wmctrl", "-m"]), what=self.wm)
        if self.with_tray:
            self._start_tray()
        if self.with_compositor:
            picom = self._start(["picom", "--backend", "xrender", "--config", "/dev/null"], "picom")
            wait_until(lambda: self.windows_of_pid(picom.pid), what="picom")
        self._start_buses()

    def _write_wm_config(self):
        if self.wm == "fluxbox":
            folder = self.home / ".fluxbox"
            folder.mkdir(exist_ok=True)
            for name, text in FLUXBOX_FILES.items():
                (folder / name).write_text(text)

    def wm_argv(self):
        """The command that starts the session's window manager (another one too)."""
        if self.wm == "fluxbox":
            return ["fluxbox", "-rc", self.home / ".fluxbox" / "init"]
        return ["openbox", "--sm-disable"]

    def _start_tray(self, attempts=3):
        def ready():
            # The panel exists and the window manager has taken its strut.
            area = self.workarea()
            return self.tray_panel() and area is not None and area.height < self.size[1]

        for attempt in range(attempts):
            trayer = self._start(TRAYER_ARGS, "trayer")
            try:
                wait_until(ready, timeout=10, what="the trayer panel and its strut")
                return
            except WaitTimeout:
                # Seen once under load: a panel the window manager never took
                # in. A new panel is managed like any other window.
                if attempt == attempts - 1:
                    raise
                trayer.stop()
                self.procs.remove(trayer)


class EventLog:
    def __init__(self, path, proc):
        self.path, self.proc = Path(path), proc

    def _records(self):
        try:
            lines = self.path.read_text().splitlines()
        except FileNotFoundError:
            return []
        return [json.loads(line) for line in lines if line.strip()]

    @property
    def ready(self):
        if not self.proc.running:
            raise WaitTimeout(f"event listener died:\n{self.proc.log()}")
        return any(r.get("type") == "ready" for r in self._records())

    def events(self):
        """Recorded events: dicts with type, detail1, detail2, role, name, pid."""
        return [r for r in self._records() if r.get("type") != "ready"]

    def wait_for(self, predicate, timeout=DEFAULT_TIMEOUT):
        return wait_until(lambda: next((e for e in self.events() if predicate(e)), None),
                          timeout, what="an accessibility event")


class BusLog:
    """Messages recorded by dbus-monitor --profile, one dict per message.

    Every message has type ("mc" call, "mr" return, "err", "sig"), time,
    serial, sender and destination; calls and signals have path, interface
    and member; returns and errors have reply_serial.
    """

    MARKER_INTERFACE = "org.zorelik.E2E"
    _FIELDS = {"mc": ("path", "interface", "member"), "sig": ("path", "interface", "member"),
               "mr": ("reply_serial",), "err": ("reply_serial",)}

    def __init__(self, proc, session):
        self.proc, self.session = proc, session

    def messages(self):
        records = []
        for line in self.proc.log().splitlines():
            fields = line.split("\t")
            extra = self._FIELDS.get(fields[0])
            if extra is None or len(fields) < 5 + len(extra):
                continue  # a header, a message from the tool, or a line still being written
            record = dict(zip(("type", "time", "serial", "sender", "destination"), fields))
            record |= dict(zip(extra, fields[5:]))
            records.append(record)
        return records

    def ready(self):
        """Send a marker signal; true once the monitor has recorded one."""
        if not self.proc.running:
            raise WaitTimeout(f"dbus-monitor died:\n{self.proc.log()}")
        if any(m.get("interface") == self.MARKER_INTERFACE for m in self.messages()):
            return True
        self.session.bus().emit_signal(None, "/", self.MARKER_INTERFACE, "Marker", None)
        self.session.bus().flush_sync(None)
        return False

    def calls(self, member, destination=None):
        """Recorded calls of a method, each with "answered": whether its answer came."""
        messages = self.messages()
        # An answer goes back to the caller, with the serial of the call.
        answers = {(m["destination"], m["reply_serial"]) for m in messages
                   if m["type"] in ("mr", "err")}
        found = []
        for m in messages:
            if m["type"] == "mc" and m["member"] == member and destination in (None, m["destination"]):
                found.append(m | {"answered": (m["sender"], m["serial"]) in answers})
        return found


class HostExited(WaitTimeout):
    """A helper program the session started gave up on its own."""


class SessionTestCase(unittest.TestCase):
    """One session for all tests of a class; programs are stopped after each test."""

    session_class = None  # XSession unless a subclass names another DesktopSession
    session_options = {}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.session = (cls.session_class or XSession)(**cls.session_options)
        cls.session.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self._helpers_before = len(self.session.procs)
        self.addCleanup(self._stop_programs)

    def _stop_programs(self):
        s = self.session
        if not getattr(self._outcome, "success", True):
            s.dump_logs(sys.stderr)
        for proc in s.programs + s.procs[self._helpers_before:]:
            proc.stop()
        s.programs = []
        del s.procs[self._helpers_before:]

    def launch(self, **kwargs):
        """Start the program and wait for its window; returns the Program."""
        program = self.session.launch(**kwargs)
        program.wait_window()
        return program


# ---- accessibility client, run in a subprocess (see the module docstring) ----

def _atspi_tree(pid):
    import gi
    gi.require_version("Atspi", "2.0")
    import pyatspi

    desktop = pyatspi.Registry.getDesktop(0)
    app = None
    for candidate in desktop:
        try:
            if candidate is not None and candidate.get_process_id() == pid:
                app = candidate
                break
        except Exception:
            continue  # an application that went away meanwhile
    if app is None:
        return 3

    records = []

    def walk(acc, path):
        try:
            box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            extents = [box.x, box.y, box.width, box.height]
        except NotImplementedError:
            extents = [0, 0, 0, 0]
        states = [s.value_nick for s in acc.getState().getStates()]
        records.append({"path": path, "role": acc.getRoleName(), "name": acc.name or "",
                        "description": acc.description or "", "extents": extents,
                        "states": states})
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is not None:
                walk(child, path + [i])

    walk(app, [])
    json.dump(records, sys.stdout, ensure_ascii=False)
    return 0


def _atspi_events(log_path, kinds):
    import gi
    gi.require_version("Atspi", "2.0")
    import pyatspi

    out = open(log_path, "a", buffering=1, encoding="utf-8")

    def on_event(event):
        record = {"type": event.type, "detail1": event.detail1, "detail2": event.detail2}
        try:
            src = event.source
            record |= {"role": src.getRoleName(), "name": src.name or "",
                       "pid": src.get_process_id()}
        except Exception:
            pass
        out.write(json.dumps(record, ensure_ascii=False) + "\n")

    pyatspi.Registry.registerEventListener(on_event, *kinds)
    out.write(json.dumps({"type": "ready"}) + "\n")
    signal.signal(signal.SIGTERM, lambda *_: pyatspi.Registry.stop())
    pyatspi.Registry.start()
    return 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "atspi-tree":
        return _atspi_tree(int(argv[1]))
    if len(argv) >= 3 and argv[0] == "atspi-events":
        return _atspi_events(argv[1], argv[2:])
    sys.stderr.write(f"usage: {sys.argv[0]} atspi-tree PID | atspi-events LOG KIND...\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
