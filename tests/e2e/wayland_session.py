# SPDX-License-Identifier: MIT
"""Desktops other than openbox and fluxbox for end-to-end tests: Wayland
compositors with XWayland, each started headless, and i3 on Xvfb.

Each session class starts its desktop from Debian packages in a private
folder (HOME, XDG_RUNTIME_DIR, Wayland socket, its own session bus), so that
several can run at once; X display numbers are picked by the compositors
themselves (XWayland takes a free one) or by the harness (Xvfb). Like
XSession, a session gives DISPLAY-side tools (xwininfo, xprop, xdotool) and
launches the program; it adds what differs per desktop:

    screenshot(path)   the picture the compositor shows (not XWayland's own)
    drag(start, end)   a pointer drag through an input path that reaches the
                       program, or NoInput with the reason
    SUPPORTS_*         what the desktop offers at all

    with SwaySession() as s:
        w = s.launch()
        s.floating(w.window)

The full sessions (GnomeShellSession, PlasmaX11Session) run the desktop's
own shell and panel and take a scale: the screen is then that many times
1280x800 and the desktop tells its programs the scale as its settings would.

As root, everything runs as an unprivileged account (UserAccount): sway
refuses root, and a desktop is a user's.
"""

import contextlib
import functools
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from xsession import (DEFAULT_TIMEOUT, SCREEN_SIZE, SYSTEM_PYTHON, DesktopSession, Geometry, Image,
                      UserAccount, WaitTimeout, wait_until)
import wlpointer

HERE = Path(__file__).resolve()
KWIN = "/usr/bin/kwin_wayland"
# A desktop colour of our own where the compositor draws one, so that the
# pixels around the widget cannot be mistaken for an unpainted black.
BACKGROUND = (32, 64, 128)


class NoInput(Exception):
    """The desktop offers the tests no way to drive the pointer."""


class Unavailable(Exception):
    """The desktop cannot start on this machine; the message says why."""


def log_dir():
    """Where tests keep what should outlive the session (screenshots)."""
    folder = Path(os.environ.get("ZORELIK_E2E_LOG_DIR")
                  or Path(tempfile.gettempdir()) / "zorelik-e2e-logs")
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def png_image(path):
    """An Image of a PNG file, as RGB bytes."""
    raw = subprocess.run(["convert", str(path), "-alpha", "off", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True, timeout=30).stdout
    size = subprocess.run(["identify", "-format", "%w %h", str(path)], capture_output=True,
                          check=True, timeout=30).stdout.split()
    w, h = int(size[0]), int(size[1])
    if len(raw) != w * h * 3:
        raise ValueError(f"{path}: {len(raw)} bytes for {w}x{h}")
    return Image(w, h, raw)


class CompositorSession(DesktopSession):
    """A Wayland compositor with XWayland, its session bus, the program on both."""

    NAME = None
    SOCKET = "wayland-zorelik"
    # What the desktop does for X clients (None: not at all, with the reason).
    PLACES_ITSELF = True  # an X client's own position is honoured
    WIDGET_MOVES_ITSELF = True  # and its moves, so the widget drags (and snaps) itself
    SUPPORTS_ABOVE = None
    SUPPORTS_TASKBAR_STATE = None
    COMPOSITES = True
    SHADOW_UNDER_WINDOWS = False
    FADES_OUT_CLOSED_WINDOWS = False
    TRAY = None  # "xembed", "sni" or None
    SCREENSHOTS = True  # the compositor gives the tests pictures of its screen

    def __init__(self, user=None):
        super().__init__(size=SCREEN_SIZE, accessibility=False,
                         user=user if user is not None else UserAccount.for_tests())
        self.wayland_display = None
        self.xauthority = None
        self._shots = 0

    def _base_env(self):
        env = super()._base_env()
        if self.tmp:
            env["TMPDIR"] = str(self.tmp)
        if self.wayland_display:
            env["WAYLAND_DISPLAY"] = self.wayland_display
            env["XDG_SESSION_TYPE"] = "wayland"
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        return env

    def run_helper(self, *args, timeout=30):
        """Run a function of this file (see main()) as the session's user.

        The user may not read the source tree (a checkout under /root), so
        the helpers run from a copy in the session's folder.
        """
        helpers = self.tmp / "helpers"
        if not helpers.exists():
            helpers.mkdir()
            for module in ("wayland_session.py", "xsession.py", "wlpointer.py"):
                shutil.copyfile(HERE.parent / module, helpers / module)
            if self.user:
                self.user.own(helpers)
        return self.run(SYSTEM_PYTHON, helpers / HERE.name, *args, timeout=timeout,
                        env={"PYTHONDONTWRITEBYTECODE": "1"})

    @property
    def wayland_socket(self):
        return self.runtime_dir / self.wayland_display

    def _wait_socket(self, proc, name):
        def ready():
            if not proc.running:
                raise WaitTimeout(f"{proc.name} exited with {proc.returncode}:\n{proc.log()}")
            return (self.runtime_dir / name).exists()
        wait_until(ready, timeout=30, what=f"the Wayland socket of {proc.name}")
        self.wayland_display = name

    def _display_from_log(self, proc, pattern):
        def found():
            if not proc.running:
                raise WaitTimeout(f"{proc.name} exited with {proc.returncode}:\n{proc.log()}")
            m = re.search(pattern, proc.log())
            return m and m.group(1)
        self.display = ":" + wait_until(found, timeout=30, what=f"the X display of {proc.name}")

    def _wait_xwayland(self):
        # XWayland may start only when the first X client connects.
        wait_until(lambda: self._ok(["xdpyinfo"]), timeout=30, what="XWayland to answer")

    # ---- windows ---------------------------------------------------------------

    def client_windows(self, pid=None):
        """The program's top-level windows; compositors that keep no
        _NET_CLIENT_LIST get the mapped top-level windows of the pid."""
        listed = self.prop_cardinals(self.root(), "_NET_CLIENT_LIST", fmt="32x")
        if listed is not None:
            return [w for w in listed if pid is None or self.pid_of(w) == pid]
        nodes = self.tree()
        root = self.root()
        parents = {n.id: n.parent for n in nodes}
        # A client's window is a child of the root or of a frame on the root.
        tops = [n for n in nodes if n.wm_class and n.geometry.width > 1
                and root in (n.parent, parents.get(n.parent))]
        return [n.id for n in tops if pid is None or self.pid_of(n.id) == pid]

    def close_window(self, win):
        """Ask the desktop to close the window, as its close button would."""
        self.run("wmctrl", "-i", "-c", hex(win))

    def _gdbus(self, dest, path, method, *args):
        return self.run("gdbus", "call", "--session", "--dest", dest, "--object-path", path,
                        "--method", method, *args)

    def sni_property(self, item, name):
        """A property of a StatusNotifierItem ("bus name/path" or bus name)."""
        dest, _, path = item.partition("/")
        out = self._gdbus(dest, "/" + (path or "StatusNotifierItem"),
                          "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name)
        m = re.search(r"<(?:objectpath )?'([^']*)'>", out)
        return m.group(1) if m else out.strip()

    def sni_item_of(self, pid):
        """The item of pid that the StatusNotifierWatcher lists, or None."""
        out = self._gdbus("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                          "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                          "RegisteredStatusNotifierItems")
        for item in re.findall(r"'([^']+)'", out):
            name = item.split("/", 1)[0]
            owner = self._gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.GetConnectionUnixProcessID", name)
            if re.search(rf"\b{pid}\b", owner):
                return item
        return None

    def sni_hosts(self):
        """The pids of the StatusNotifierItem hosts on the session bus."""
        names = re.findall(r"'(org\.kde\.StatusNotifierHost-[^']+)'", self._gdbus(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"))
        return {int(re.search(r"uint32 (\d+)", self._gdbus(
            "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.GetConnectionUnixProcessID", name))[1]) for name in names}

    # ---- pictures --------------------------------------------------------------

    def screenshot(self, path=None, window=None):
        """The screen as the compositor shows it, saved as PNG; returns the path."""
        if window is not None:
            raise ValueError("compositor screenshots are of the whole screen")
        self._shots += 1
        path = Path(path) if path else self.tmp / f"shot-{self._shots}.png"
        self._screenshot(path)
        return path

    def _screenshot(self, path):
        raise NotImplementedError

    def capture(self, window=None, keep_as=None):
        """The screen as an Image; keep_as names a copy kept in the log folder."""
        path = self.screenshot()
        if keep_as:
            shutil.copyfile(path, log_dir() / keep_as)
        return png_image(path)

    # ---- pointer ---------------------------------------------------------------

    NO_INPUT = None  # the reason when the desktop gives the tests no pointer
    _pointer = None  # a pointer of the tests' own (wlpointer), where there is one

    def stop(self, failed=False):
        if self._pointer:
            self._pointer.close()
            self._pointer = None
        super().stop(failed)

    def drag(self, start, end, steps=10, button=1, step_delay=0.02):
        if self.NO_INPUT:
            raise NoInput(self.NO_INPUT)
        if self._pointer is None:
            super().drag(start, end, steps=steps, button=button, step_delay=step_delay)
            return
        self._pointer.drag(start, end, steps=steps, step_delay=step_delay)
        self._pointer.move(0, 0)  # the cursor out of later screenshots' way

    def loses_press_after_move(self):
        """Why a drag right after the compositor moved the window cannot
        work here, or None."""
        return None

    def press(self, point, hold=0.3):
        """A press and release of the left button at point, without moving."""
        self.drag(point, point, steps=0, step_delay=hold)

    def park_pointer(self):
        """The pointer into the top-left corner, out of the face's way."""
        if self._pointer is not None:
            self._pointer.move(0, 0)

    def click_at(self, point, button=1):
        """A click with the tests' own pointer."""
        if self._pointer is None:
            raise NoInput(f"{self.NAME}: no pointer of the tests' own")
        self._pointer.click(point, button)


HOST_MARGIN = 40  # px of the x11 backend's host screen below weston's window


class WestonSession(CompositorSession):
    """weston 10 with XWayland, on its headless backend, or with backend="x11"
    in a window of a private Xvfb (which gives it a seat with a pointer)."""

    NAME = "weston"
    # weston draws a soft drop shadow under every X window, borderless ones too.
    SHADOW_UNDER_WINDOWS = True
    FADES_OUT_CLOSED_WINDOWS = True
    # weston ignores an X client's moves once it is mapped.
    WIDGET_MOVES_ITSELF = False
    SUPPORTS_ABOVE = "weston's X window manager has no stacking layers for X clients"
    SUPPORTS_TASKBAR_STATE = "weston has no taskbar, and its X window manager keeps no _NET_WM_STATE"

    def __init__(self, backend="headless", user=None):
        # weston runs as root, so only drop privileges when asked to.
        super().__init__(user=user if user is not None else False)
        self.backend = backend
        self.host_display = None
        self.NO_INPUT = (None if backend == "x11" else
                         "weston's headless backend has no input device, and XTEST into its "
                         "XWayland crashes the X server (no seat)")

    def _start_desktop(self):
        self._start_buses()
        config = self.tmp / "weston.ini"
        r, g, b = BACKGROUND
        config.write_text("[core]\nxwayland=true\nidle-time=0\n"
                          f"[shell]\nbackground-color=0xff{r:02x}{g:02x}{b:02x}\n"
                          "panel-position=none\nlocking=false\nanimation=none\n"
                          "startup-animation=none\n")
        env = self._base_env()
        if self.backend == "x11":
            # A strip below weston's window, for the pointer to leave it.
            self._start_xvfb(size=(self.size[0], self.size[1] + HOST_MARGIN))
            self.host_display, self.display = self.display, None
            env["DISPLAY"] = self.host_display
            backend = "x11-backend.so"
        else:
            env.pop("DISPLAY", None)
            backend = "headless-backend.so"
        w, h = self.size
        weston = self._start(["weston", f"--backend={backend}", f"--width={w}", f"--height={h}",
                              "--use-pixman", f"--socket={self.SOCKET}", f"--config={config}",
                              "--debug"], "weston", env=env)
        self._wait_socket(weston, self.SOCKET)
        self._display_from_log(weston, r"xserver listening on display :(\d+)")
        self._wait_xwayland()

    def close_window(self, win):
        """WM_DELETE_WINDOW straight to the window: weston's X window manager
        takes no _NET_CLOSE_WINDOW and has no close button for X clients."""
        self.run_helper("wm-delete", hex(win))

    def _screenshot(self, path):
        # weston-screenshooter writes wayland-screenshot-<time>.png into its
        # working folder; a folder per shot makes the file unambiguous.
        folder = self.tmp / f"weston-shot-{self._shots}"
        folder.mkdir()
        if self.user:
            self.user.own(folder)
        subprocess.run(self._as_user(["weston-screenshooter"]), env=self._base_env(), cwd=folder,
                       capture_output=True, check=True, timeout=30)
        shot = wait_until(lambda: next(iter(folder.glob("*.png")), None), timeout=10,
                          what="weston's screenshot")
        shutil.move(shot, path)

    def drag(self, start, end, steps=10, button=1, step_delay=0.02):
        """On the x11 backend: the host display's pointer, which weston reads as its own."""
        if self.NO_INPUT:
            raise NoInput(self.NO_INPUT)
        (x0, y0), (x1, y1) = start, end
        # weston's x11 backend takes the pointer's place from where it enters
        # weston's window and follows it by relative motion after that, so
        # the pointer leaves the window and comes in again first.
        outside = self.size[1] + HOST_MARGIN // 2
        argv = ["xdotool", "mousemove", x0, outside, "sleep", 0.2, "mousemove", x0 - 5, y0,
                "sleep", 0.2, "mousemove", x0, y0, "sleep", 0.2, "mousedown", button]
        for i in range(1, steps + 1):
            argv += ["sleep", step_delay, "mousemove",
                     round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps)]
        argv += ["sleep", step_delay, "mouseup", button]
        self.run(*argv, env={"DISPLAY": self.host_display})


class SwaySession(CompositorSession):
    """sway 1.7 (wlroots) on its headless backend, with swaybar and its
    StatusNotifierItem tray at the bottom."""

    NAME = "sway"
    PLACES_ITSELF = False  # sway centres a floating X window and ignores its moves
    WIDGET_MOVES_ITSELF = False
    SUPPORTS_ABOVE = "sway has no \"always on top\" (floating windows stay above tiled ones)"
    SUPPORTS_TASKBAR_STATE = "sway has no taskbar"
    TRAY = "sni"
    BAR_HEIGHT = 24

    def __init__(self, scale=1, user=None):
        super().__init__(user=user)
        self.scale = scale  # the output's; the layout stays 1280 x 800

    def _start_desktop(self):
        self._start_buses()
        config = self.tmp / "sway.conf"
        w, h = self.size
        r, g, b = BACKGROUND
        config.write_text(f"""\
xwayland enable
output HEADLESS-1 resolution {round(w * self.scale)}x{round(h * self.scale)} position 0 0
output HEADLESS-1 scale {self.scale}
output HEADLESS-1 bg #{r:02x}{g:02x}{b:02x} solid_color
bar {{
    position bottom
    height {self.BAR_HEIGHT}
    tray_output *
}}
""")
        if self.user:
            self.user.own(self.tmp)
        sway = self._start(["sway", "-c", config], "sway", env=self._base_env() | {
            "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_RENDERER": "pixman"})
        wait_until(lambda: glob.glob(str(self.runtime_dir / "sway-ipc.*.sock"))
                   or (not sway.running and self._died(sway)), timeout=30, what="sway's IPC socket")
        self.swaysock = glob.glob(str(self.runtime_dir / "sway-ipc.*.sock"))[0]
        name = wait_until(lambda: next((Path(p).name for p in glob.glob(str(self.runtime_dir / "wayland-*"))
                                        if not p.endswith(".lock")), None), what="sway's Wayland socket")
        self.wayland_display = name
        # sway hands its XWayland display to what it starts.
        probe = self.tmp / "sway-display"
        self.swaymsg("exec", f"echo $DISPLAY > {probe}.new && mv {probe}.new {probe}")
        self.display = wait_until(lambda: probe.exists() and probe.read_text().strip(),
                                  what="sway's X display")
        self._wait_xwayland()
        self._pointer = wlpointer.VirtualPointer(self.wayland_socket, self.size)

    def loses_press_after_move(self):
        out = self.run("sway", "--version")  # "sway version 1.7"
        major, minor = map(int, re.search(r"(\d+)\.(\d+)", out).groups())
        if (major, minor) < (1, 8):
            return ("sway 1.7's XWayland (22.1) loses the press after sway's own move of the "
                    "window: X reports only enter, motion and leave")
        return None

    @staticmethod
    def _died(proc):
        raise WaitTimeout(f"{proc.name} exited with {proc.returncode}:\n{proc.log()}")

    def _base_env(self):
        env = super()._base_env()
        if getattr(self, "swaysock", None):
            env["SWAYSOCK"] = self.swaysock
        return env

    def swaymsg(self, *args, kind=None):
        import json
        argv = ["swaymsg", "-r"] + (["-t", kind] if kind else []) + list(args)
        return json.loads(self.run(*argv))

    def tree_node(self, win):
        """sway's node for an X window: rect, type ("floating_con" when floating), ..."""
        def walk(node):
            if node.get("window") == win:
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = walk(child)
                if found:
                    return found
            return None
        node = walk(self.swaymsg(kind="get_tree"))
        if node is None:
            raise LookupError(f"window {win:#x} not in sway's tree")
        return node

    def close_window(self, win):
        """sway's own close (its `kill` command; it ignores _NET_CLOSE_WINDOW)."""
        self.swaymsg(f"[con_id={self.tree_node(win)['id']}] kill")

    def _screenshot(self, path):
        self.run("grim", path)


class LabwcSession(CompositorSession):
    """labwc (wlroots, a stacking compositor in the manner of openbox) on its
    headless backend: one output of 1280 x 720, no panel, nothing drawn
    behind the windows (black), XWayland."""

    NAME = "labwc"
    # Through XWayland: labwc takes an X window's own place and its later
    # moves, but its X window manager is wlroots', as sway's: the widget
    # hands the drag to it.
    PLACES_ITSELF = True
    WIDGET_MOVES_ITSELF = False
    OWN_MOVES_REASON = ("the widget hands the drag to labwc, whose X window manager (wlroots') "
                        "it cannot tell from sway's: no snapping")
    SUPPORTS_ABOVE = "labwc's X window manager does not list _NET_WM_STATE_ABOVE"
    SUPPORTS_TASKBAR_STATE = "labwc has no taskbar"
    BACKGROUND = (0, 0, 0)

    def close_window(self, win):
        """WM_DELETE_WINDOW, as a close button would send: labwc's X window
        manager ignores _NET_CLOSE_WINDOW."""
        self.run_helper("wm-delete", hex(win))

    def __init__(self, user=None):
        super().__init__(user=user)
        self.size = (1280, 720)  # wlroots' headless output

    def _start_desktop(self):
        self._start_buses()
        config = self.tmp / "labwc"
        config.mkdir()
        (config / "rc.xml").write_text('<?xml version="1.0"?>\n<labwc_config>'
                                       '<core><xwaylandPersistence>no</xwaylandPersistence></core>'
                                       '</labwc_config>\n')
        if self.user:
            self.user.own(self.tmp)
        # What labwc starts learns its XWayland display.
        probe = self.tmp / "labwc-display"
        labwc = self._start(["labwc", "-C", config, "-s",
                             f"sh -c 'echo $DISPLAY > {probe}.new && mv {probe}.new {probe}'"],
                            "labwc", env=self._base_env() | {
                                "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                                "WLR_RENDERER": "pixman"})
        self.wayland_display = wait_until(
            lambda: next((Path(p).name for p in glob.glob(str(self.runtime_dir / "wayland-*"))
                          if not p.endswith(".lock")), None) or (
                not labwc.running and SwaySession._died(labwc)), what="labwc's Wayland socket")
        self.display = wait_until(lambda: probe.exists() and probe.read_text().strip(),
                                  what="labwc's X display")
        self._wait_xwayland()
        self._pointer = wlpointer.VirtualPointer(self.wayland_socket, self.size)

    def _screenshot(self, path):
        self.run("grim", path)


class MutterSession(CompositorSession):
    """mutter 43, GNOME's compositor, headless with a virtual monitor; PipeWire
    and WirePlumber for its screen cast, the only way to read its pixels."""

    NAME = "mutter"
    SUPPORTS_ABOVE = True
    SUPPORTS_TASKBAR_STATE = True

    def _start_desktop(self):
        self._start_buses()
        env = self._base_env()
        env.pop("DISPLAY", None)
        w, h = self.size
        mutter = self._start(["mutter", "--headless", "--wayland",
                              "--virtual-monitor", f"{w}x{h}", f"--wayland-display={self.SOCKET}"],
                             "mutter", env=env)
        self._wait_socket(mutter, self.SOCKET)
        self._display_from_log(mutter, r"Using public X11 display :(\d+)")
        self.xauthority = wait_until(
            lambda: next(iter(glob.glob(str(self.runtime_dir / ".mutter-Xwaylandauth.*"))), None),
            what="mutter's XWayland authority file")
        self._wait_xwayland()
        self._start(["pipewire"], "pipewire")
        wait_until(lambda: (self.runtime_dir / "pipewire-0").exists(), what="PipeWire")
        self._start(["wireplumber"], "wireplumber")

    def _screenshot(self, path):
        self.run_helper("mutter-shot", path, timeout=60)

    # Where the pointer rests after a drag, out of later screenshots' way.
    PARK = (0, 0)

    def drag(self, start, end, steps=10, button=1, step_delay=0.05):
        """Through mutter's remote-desktop input: XTEST into its XWayland
        loses a drag's motions once the window has moved under them."""
        if button != 1:
            raise ValueError("only left-button drags")
        self.run_helper("mutter-drag", *start, *end, step_delay, steps, *self.park_point(),
                        timeout=60)

    def park_point(self):
        return self.PARK


class KWinSession(CompositorSession):
    """kwin_wayland 5.27, KDE Plasma's compositor, on a virtual output."""

    NAME = "kwin"
    SUPPORTS_ABOVE = True
    SUPPORTS_TASKBAR_STATE = True

    def _kwin_argv(self, argv):
        """The command that runs kwin_wayland (argv, as the session's user).

        Debian gives the binary the file capability cap_sys_resource. Where
        a process may not gain it (a bounding set without it, as in
        containers and sandboxes) exec fails with EPERM, for root too; kwin
        without it only skips raising its own limits. The binary itself is
        left alone: as root, kwin runs in a mount namespace of its own, where
        a copy without the capability is bound over its path (its platform
        plugin checks that path).
        """
        argv = self._as_user(argv)
        missing = file_capabilities(KWIN) & ~bounding_set()
        if not missing:
            return argv
        if os.geteuid() != 0:
            raise Unavailable(f"{KWIN} carries file capabilities ({missing:#x}) that processes here "
                              "may not gain; running it without them takes root (a private mount "
                              "namespace)")
        copy = self.tmp / "kwin_wayland"
        shutil.copyfile(KWIN, copy)  # the capability is an extended attribute: not copied
        copy.chmod(0o755)
        return ["unshare", "--mount", "--propagation", "private", "--",
                "/bin/sh", "-c", 'mount --bind "$1" "$2" && shift 2 && exec "$@"', "kwin-mounts",
                copy, KWIN, *argv]

    def _start_desktop(self):
        w, h = self.size
        argv = self._kwin_argv([KWIN, "--virtual", "--xwayland", "--width", w, "--height", h,
                                "--socket", self.SOCKET])
        self._start_buses()
        env = self._base_env() | {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1"}
        env.pop("DISPLAY", None)
        kwin = self._start(argv, "kwin", env=env, as_user=False)
        self._wait_socket(kwin, self.SOCKET)

        def xwayland_display():
            if not kwin.running:
                raise WaitTimeout(f"kwin exited with {kwin.returncode}:\n{kwin.log()}")
            for pid in _children(kwin.pid):
                argv = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
                if argv and argv[0].endswith(b"Xwayland") and len(argv) > 1:
                    return argv[1].decode()
            # KWin 6 starts Xwayland at the first X client, on a display
            # whose lock file it holds itself.
            for lock in glob.glob("/tmp/.X*-lock"):
                with contextlib.suppress(OSError, ValueError):
                    if int(Path(lock).read_text().split()[0]) == kwin.pid:
                        return ":" + re.fullmatch(r"/tmp/\.X(\d+)-lock", lock).group(1)
            return None
        self.display = wait_until(xwayland_display, timeout=30, what="kwin's XWayland")
        self._wait_xwayland()

    def _screenshot(self, path):
        out = self.run("gdbus", "call", "--session", "--dest", "org.kde.KWin",
                       "--object-path", "/Screenshot",
                       "--method", "org.kde.kwin.Screenshot.screenshotFullscreen", "false")
        m = re.search(r"'([^']+\.png)'", out)
        if not m:
            raise OSError(f"kwin gave no screenshot: {out}")
        shutil.move(m.group(1), path)


class KWinNativeSession(KWinSession):
    """kwin_wayland with a pointer of the tests' own: KWin's fake input,
    which it lets any client use when told not to check permissions. KWin 6
    on its virtual output, painting in software, offered no screenshot
    interface (ScreenShot2) in these runs."""

    SCREENSHOTS = False

    def _base_env(self):
        return super()._base_env() | {"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"}

    def _start_desktop(self):
        super()._start_desktop()
        self._pointer = wlpointer.FakeInputPointer(self.wayland_socket, self.size)


# A system bus of the session's own: GNOME Shell asks it for accounts,
# logins and network, and gives up without one.
SYSTEM_BUS_CONFIG = """\
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""

# The virtual monitor at a scale, as GNOME's display settings store it.
MONITORS_XML = """\
<monitors version="2">
  <configuration>
    <logicalmonitor>
      <x>0</x>
      <y>0</y>
      <scale>{scale}</scale>
      <primary>yes</primary>
      <monitor>
        <monitorspec>
          <connector>Meta-0</connector>
          <vendor>MetaVendor</vendor>
          <product>MetaVirtualMonitor</product>
          <serial>0x00</serial>
        </monitorspec>
        <mode>
          <width>{width}</width>
          <height>{height}</height>
          <rate>60.000</rate>
        </mode>
      </monitor>
    </logicalmonitor>
  </configuration>
</monitors>
"""


def scaled(size, scale):
    return tuple(round(v * scale) for v in size)


class GnomeShellSession(MutterSession):
    """GNOME Shell (43 on Debian 12, 48 on Debian 13) on Wayland, headless,
    with its top bar and XWayland, as a GNOME session runs it: gsd-xsettings
    tells X clients the scale (Xft.dpi in the X resources, Xft/DPI in
    XSETTINGS).

    At scale 2 the virtual monitor has twice the pixels and the scale 2 that
    GNOME's display settings store in monitors.xml; GNOME 43 lays monitors
    out in physical pixels, so XWayland's screen has them all and X clients
    scale themselves by Xft.dpi 192.
    """

    NAME = "gnome-shell"
    TOP_BAR = 32  # device-independent pixels
    TRAY = None
    NO_TRAY = "GNOME Shell shows no tray without an extension (AppIndicator)"

    def __init__(self, scale=1, user=None):
        super().__init__(user=user)
        self.scale = scale
        self.size = scaled(SCREEN_SIZE, scale)

    def park_point(self):
        # The top-left corner would open the overview (the hot corner).
        return (self.size[0] - 1, self.size[1] - 1)

    def drag(self, start, end, steps=10, button=1, step_delay=0.05):
        """GNOME Shell 48's XWayland (24) takes XTEST input as a mouse's,
        while its remote desktop's motions reached no X window in these
        runs; GNOME 43's was the other way round."""
        if self.shell_version() >= 48:
            CompositorSession.drag(self, start, end, steps=steps, button=button,
                                   step_delay=step_delay)
            self.run("xdotool", "mousemove", *map(str, self.park_point()))
        else:
            super().drag(start, end, steps=steps, button=button, step_delay=step_delay)

    @functools.cache
    def shell_version(self):
        out = self.run("gnome-shell", "--version")  # "GNOME Shell 48.7"
        return int(re.search(r"(\d+)\.", out).group(1))

    def _start_system_bus(self):
        socket = self.tmp / "system_bus_socket"
        config = self.tmp / "system-bus.conf"
        config.write_text(SYSTEM_BUS_CONFIG.format(socket=socket))
        if self.user:
            self.user.own(self.tmp)
        self._start(["dbus-daemon", "--config-file", config, "--nofork", "--nopidfile"],
                    "system-bus")
        wait_until(socket.exists, what="the system bus")
        return f"unix:path={socket}"

    def _start_desktop(self):
        self._start_buses()
        system_bus = self._start_system_bus()
        if self.scale != 1:
            config = self.home / ".config"
            config.mkdir(exist_ok=True)
            w, h = self.size
            (config / "monitors.xml").write_text(MONITORS_XML.format(scale=self.scale, width=w,
                                                                     height=h))
            if self.user:
                self.user.own(self.home)
        env = self._base_env() | {
            "DBUS_SYSTEM_BUS_ADDRESS": system_bus, "XDG_CURRENT_DESKTOP": "GNOME",
            # As under GDM: no "screen lock needs GDM" notice over the top bar,
            # and XWayland on a display number of its own (:1024 and up).
            "RUNNING_UNDER_GDM": "1"}
        env.pop("DISPLAY", None)
        w, h = self.size
        shell = self._start(["gnome-shell", "--headless", "--wayland", "--virtual-monitor",
                             f"{w}x{h}", f"--wayland-display={self.SOCKET}"], "gnome-shell",
                            env=env)
        self._wait_socket(shell, self.SOCKET)
        self._display_from_log(shell, r"Using public X11 display :(\d+)")
        self.xauthority = wait_until(
            lambda: next(iter(glob.glob(str(self.runtime_dir / ".mutter-Xwaylandauth.*"))), None),
            what="GNOME Shell's XWayland authority file")
        self._wait_xwayland()
        bar = self.TOP_BAR * self.scale
        wait_until(lambda: self.workarea() == Geometry(0, bar, w, h - bar), timeout=30,
                   what=f"the top bar's {bar} px in _NET_WORKAREA")
        self._start(["/usr/libexec/gsd-xsettings"], "gsd-xsettings")
        dpi = f"Xft.dpi:\t{96 * self.scale}\n"
        wait_until(lambda: dpi in (self.prop_text(self.root(), "RESOURCE_MANAGER") or ""),
                   what=f"gsd-xsettings to set {dpi.strip()}")
        self._start(["pipewire"], "pipewire")
        wait_until(lambda: (self.runtime_dir / "pipewire-0").exists(), what="PipeWire")
        self._start(["wireplumber"], "wireplumber")
        # The shell starts in the overview, which covers the windows.
        wait_until(self._leave_overview, timeout=30, interval=0.5, what="the overview to close")

    def _leave_overview(self):
        def shell_property(*args):
            return self.run("gdbus", "call", "--session", "--dest", "org.gnome.Shell",
                            "--object-path", "/org/gnome/Shell", "--method",
                            f"org.freedesktop.DBus.Properties.{args[0]}", "org.gnome.Shell",
                            *args[1:])
        if "true" in shell_property("Get", "OverviewActive"):
            shell_property("Set", "OverviewActive", "<false>")
            return False
        return True


class PlasmaX11Session(CompositorSession):
    """KDE Plasma 5.27 on X11: kwin_x11 and plasmashell with its default
    panel at the bottom, on Xvfb, with kded5 for the StatusNotifierWatcher
    that the panel's system tray shows.

    At scale 2 the screen has twice the pixels and the session is set up as
    startplasma-x11 sets up a 200 % one: QT_SCREEN_SCALE_FACTORS for every
    program (kscreen's ScreenScaleFactors, per output) and Xft.dpi 192 in the
    X resources (the fonts' forced DPI), by which plasmashell scales itself.
    """

    NAME = "plasma-x11"
    SUPPORTS_ABOVE = True
    SUPPORTS_TASKBAR_STATE = True
    TRAY = "sni"
    # The panel is at the bottom; plasmashell sizes it by its fonts (44 px
    # at 96 dpi, 84 at 192), so the session reads its edge once it is up.
    panel_top = None

    def __init__(self, scale=1, user=None):
        super().__init__(user=user)
        self.scale = scale
        self.size = scaled(SCREEN_SIZE, scale)

    def _base_env(self):
        env = super()._base_env() | {"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true",
                                     "KDE_SESSION_VERSION": "5", "XDG_SESSION_TYPE": "x11",
                                     "DESKTOP_SESSION": "plasma"}
        env.pop("WAYLAND_DISPLAY", None)
        if self.scale != 1:
            env["QT_SCREEN_SCALE_FACTORS"] = f"screen={self.scale:g};"  # Xvfb's one output
        return env

    def _start_desktop(self):
        self._start_xvfb()
        self._start_buses()
        if self.scale != 1:
            subprocess.run(self._as_user(["xrdb", "-merge", "-nocpp"]), env=self._base_env(),
                           input=f"Xft.dpi: {round(96 * self.scale)}\n".encode(), check=True,
                           capture_output=True, timeout=30)
        kwin = self._start(["kwin_x11"], "kwin_x11")
        wait_until(lambda: kwin.running and self._ok(["wmctrl", "-m"]), what="kwin_x11")
        self._start(["kded5"], "kded5")
        shell = self._start(["plasmashell", "--no-respawn"], "plasmashell")
        w, h = self.size
        seen = []

        def panel_settled():
            # The panel comes up at one height and may take its scaled
            # height a moment later.
            if not shell.running:
                raise WaitTimeout(f"plasmashell exited with {shell.returncode}:\n{shell.log()}")
            seen.append(self.workarea())
            return (len(seen) > 2 and seen[-1] is not None and seen[-1] == seen[-2] == seen[-3]
                    and seen[-1].height < h and seen[-1])
        area = wait_until(panel_settled, timeout=60, interval=0.5,
                          what="plasmashell's panel in _NET_WORKAREA")
        self.panel_top = area.y + area.height  # screen pixels
        wait_until(lambda: shell.pid in self.sni_hosts(), timeout=30,
                   what="the panel's system tray on the session bus")

    def tray_host_pid(self):
        """The process that shows the tray: plasmashell."""
        return next(p.pid for p in self.procs if p.name == "plasmashell")

    def drag(self, start, end, steps=10, button=1, step_delay=0.02):
        super().drag(start, end, steps=steps, button=button, step_delay=step_delay)
        self.mouse_move(self.size[0] // 2, 5)  # off the widget and the panel

    def _screenshot(self, path):
        self.run("import", "-window", "root", path)


def file_capabilities(path):
    """The capabilities a file grants at exec (its permitted set), as a bit mask."""
    try:
        raw = os.getxattr(path, "security.capability")
    except OSError:  # none, or a file system without them
        return 0
    # struct vfs_cap_data: magic, then permitted and inheritable per 32 bits.
    low = int.from_bytes(raw[4:8], "little") if len(raw) >= 8 else 0
    high = int.from_bytes(raw[12:16], "little") if len(raw) >= 16 else 0
    return low | high << 32


def bounding_set():
    """The capabilities this process and its children may ever gain."""
    for line in Path("/proc/self/status").read_text().splitlines():
        if line.startswith("CapBnd:"):
            return int(line.split()[1], 16)
    return 0


def _children(pid):
    found = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            fields = Path(stat).read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(Path(stat).parent.name))
    return found


class I3Session(CompositorSession):
    """i3 4.22 on Xvfb (an X11 tiling window manager, no compositor), with
    i3bar and its XEmbed tray at the bottom, on a desktop of our colour."""

    NAME = "i3"
    # i3 keeps the states a window sets; it stacks floating windows above
    # tiled ones and has no taskbar.
    SUPPORTS_ABOVE = True
    SUPPORTS_TASKBAR_STATE = True
    COMPOSITES = False  # no compositor: the X shape cuts, nothing blends
    SHADOW_UNDER_WINDOWS = False
    TRAY = "xembed"
    TRAY_PANEL_CLASS = "i3bar"

    def __init__(self, user=None):
        super().__init__(user=user if user is not None else False)

    def _start_desktop(self):
        self._start_xvfb()
        self._start_buses()
        config = self.tmp / "i3.conf"
        config.write_text("# i3 config file (v4)\nfont pango:monospace 8\n"
                          "bar {\n    position bottom\n}\n")
        i3 = self._start(["i3", "-c", config], "i3")
        wait_until(lambda: i3.running and self._ok(["wmctrl", "-m"]), what="i3")
        r, g, b = BACKGROUND
        self.run("xsetroot", "-solid", f"#{r:02x}{g:02x}{b:02x}")
        wait_until(self.tray_panel, what="i3bar")

    def _screenshot(self, path):
        self.run("import", "-window", "root", path)


# ---- run as the session's user (this file as a script) ----------------------

def _mutter_shot(path):
    """One frame of mutter's screen cast of its monitor, as PNG."""
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib

    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    service = "org.gnome.Mutter.ScreenCast"

    def call(obj, interface, method, args=None, signature=None):
        params = GLib.Variant(signature, args) if signature else None
        return bus.call_sync(service, obj, interface, method, params, None,
                             Gio.DBusCallFlags.NONE, 10000, None).unpack()

    session, = call("/org/gnome/Mutter/ScreenCast", service, "CreateSession", ({},), "(a{sv})")
    stream, = call(session, service + ".Session", "RecordMonitor", ("", {}), "(sa{sv})")
    nodes = []
    loop = GLib.MainLoop()

    def added(_connection, _sender, _path, _interface, _signal, params):
        nodes.append(params.unpack()[0])
        loop.quit()

    bus.signal_subscribe(service, service + ".Stream", "PipeWireStreamAdded", stream, None,
                         Gio.DBusSignalFlags.NONE, added)
    call(session, service + ".Session", "Start")
    GLib.timeout_add_seconds(20, loop.quit)
    loop.run()
    try:
        if not nodes:
            sys.stderr.write("mutter announced no PipeWire stream\n")
            return 1
        return subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", f"path={nodes[0]}",
                               "num-buffers=1", "!", "videoconvert", "!", "pngenc", "!",
                               "filesink", f"location={path}"], timeout=30).returncode
    finally:
        call(session, service + ".Session", "Stop")


def _mutter_drag(x0, y0, x1, y1, steps=10, step_delay=0.05, park=(0, 0)):
    """A left-button drag through mutter's remote desktop: input of the
    compositor's own, as a mouse's. Absolute motion needs a screen-cast
    stream of the monitor tied to the remote-desktop session."""
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib

    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    rd, sc = "org.gnome.Mutter.RemoteDesktop", "org.gnome.Mutter.ScreenCast"

    def call(service, obj, interface, method, args=None, signature=None):
        params = GLib.Variant(signature, args) if signature else None
        return bus.call_sync(service, obj, interface, method, params, None,
                             Gio.DBusCallFlags.NONE, 10000, None).unpack()

    session, = call(rd, "/org/gnome/Mutter/RemoteDesktop", rd, "CreateSession")
    session_id = call(rd, session, "org.freedesktop.DBus.Properties", "Get",
                      (rd + ".Session", "SessionId"), "(ss)")[0]
    cast, = call(sc, "/org/gnome/Mutter/ScreenCast", sc, "CreateSession",
                 ({"remote-desktop-session-id": GLib.Variant("s", session_id)},), "(a{sv})")
    stream, = call(sc, cast, sc + ".Session", "RecordMonitor", ("", {}), "(sa{sv})")
    started = []
    loop = GLib.MainLoop()

    def added(*_args):
        started.append(True)
        loop.quit()

    bus.signal_subscribe(sc, sc + ".Stream", "PipeWireStreamAdded", stream, None,
                         Gio.DBusSignalFlags.NONE, added)
    call(rd, session, rd + ".Session", "Start")
    GLib.timeout_add_seconds(20, loop.quit)
    loop.run()
    if not started:
        sys.stderr.write("mutter started no stream for the remote desktop\n")
        return 1

    def move(x, y):
        call(rd, session, rd + ".Session", "NotifyPointerMotionAbsolute",
             (stream, float(x), float(y)), "(sdd)")

    def button(pressed):
        call(rd, session, rd + ".Session", "NotifyPointerButton", (0x110, pressed), "(ib)")

    try:
        move(x0, y0)
        time.sleep(0.2)  # the window gets the pointer's enter first
        button(True)
        for i in range(1, steps + 1):
            time.sleep(step_delay)
            move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
        time.sleep(step_delay)
        button(False)
        time.sleep(0.1)
        move(*park)  # the cursor out of later screenshots' way
    finally:
        call(rd, session, rd + ".Session", "Stop")
    return 0


def _wm_delete(window):
    """Send WM_DELETE_WINDOW, as a window manager's close button does."""
    from Xlib import X, display, protocol

    d = display.Display()
    win = d.create_resource_object("window", int(window, 0))
    protocols = d.intern_atom("WM_PROTOCOLS")
    event = protocol.event.ClientMessage(
        window=win, client_type=protocols,
        data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
    win.send_event(event, event_mask=X.NoEventMask)
    # The round trip makes sure the server has read the request: an X server
    # drops what it has not yet read from a client that hangs up.
    d.sync()
    d.close()
    return 0


def main(argv):
    if len(argv) == 2 and argv[0] == "mutter-shot":
        return _mutter_shot(argv[1])
    if len(argv) == 9 and argv[0] == "mutter-drag":
        return _mutter_drag(*(int(a) for a in argv[1:5]), step_delay=float(argv[5]),
                            steps=int(argv[6]), park=(int(argv[7]), int(argv[8])))
    if len(argv) == 2 and argv[0] == "wm-delete":
        return _wm_delete(argv[1])
    sys.stderr.write(f"usage: {sys.argv[0]} mutter-shot PNG"
                     " | mutter-drag X0 Y0 X1 Y1 DELAY STEPS PX PY | wm-delete WINDOW\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
