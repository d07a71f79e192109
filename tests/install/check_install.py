# SPDX-License-Identifier: MIT
"""Installs a built tree into temporary prefixes and checks what lands there.

Usage: check_install.py <build dir> <source dir> <config> <autostart dir override>
CMAKE in the environment names the cmake to install with.
Exits 77 (skipped) when desktop-file-validate, appstreamcli or GLib's Python
binding (python3-gi, which reads desktop entries as GNOME and others do) is
missing.
"""

import configparser
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

APP_ID = "org.example.Zorelik"
SKIP = 77


class Checker:
    def __init__(self, build, source, config, autostart_override):
        self.build = Path(build)
        self.source = Path(source)
        self.config = config
        self.autostart_override = autostart_override
        self.failures = []

    def fail(self, message):
        self.failures.append(message)
        print(f"FAIL: {message}", file=sys.stderr)

    def run(self, args, env=None, **kwargs):
        return subprocess.run(args, env=env, capture_output=True, text=True, **kwargs)

    def install(self, prefix, *extra, env=None):
        args = [os.environ.get("CMAKE", "cmake"), "--install", str(self.build), "--prefix", str(prefix), *extra]
        if self.config:
            args += ["--config", self.config]
        result = self.run(args, env=env)
        if result.returncode != 0:
            raise SystemExit(f"FAIL: {' '.join(args)}\n{result.stdout}{result.stderr}")
        return result

    def manifest(self, component=None):
        name = f"install_manifest_{component}.txt" if component else "install_manifest.txt"
        return [Path(line) for line in (self.build / name).read_text().splitlines() if line]

    def validate(self, tool_args, path, quiet=False):
        """quiet: any remark fails too (desktop-file-validate passes hints)."""
        result = self.run([*tool_args, str(path)])
        if result.returncode != 0 or (quiet and (result.stdout or result.stderr)):
            self.fail(f"{' '.join(tool_args)} {path}:\n{result.stdout}{result.stderr}")

    def check_default_install(self, prefix):
        self.install(prefix, env={k: v for k, v in os.environ.items() if k != "DESTDIR"})
        installed = self.manifest()
        outside = [p for p in installed if not p.is_relative_to(prefix)]
        if outside:
            self.fail(f"installed outside the prefix: {outside}")
        if any("autostart" in p.parts for p in installed):
            self.fail("the autostart entry is installed without being asked for")
        unlisted = sorted(p for p in prefix.rglob("*") if not p.is_dir() and p not in installed)
        if unlisted:
            self.fail(f"installed but left out of the manifest (uninstall would keep them): {unlisted}")

        exe = prefix / "bin" / "zorelik"
        if not (exe.is_file() and os.access(exe, os.X_OK)):
            self.fail(f"no executable at {exe}")
        else:
            self.check_runs(exe, prefix)

        desktop = prefix / "share" / "applications" / f"{APP_ID}.desktop"
        metainfo = prefix / "share" / "metainfo" / f"{APP_ID}.metainfo.xml"
        for path in (desktop, metainfo):
            if not path.is_file():
                self.fail(f"not installed: {path}")
        if desktop.is_file():
            self.validate(["desktop-file-validate"], desktop, quiet=True)
            self.check_entry_matches_program(desktop, prefix)
        if metainfo.is_file():
            self.validate(["appstreamcli", "validate", "--no-net"], metainfo)
            # The tree check also finds the launchable's desktop entry and icon.
            self.validate(["appstreamcli", "validate-tree", "--no-net"], prefix)

        self.check_icons(prefix)

    def check_runs(self, exe, prefix):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=str(prefix))
        runtime = prefix / "runtime"
        runtime.mkdir(mode=0o700)
        env["XDG_RUNTIME_DIR"] = str(runtime)
        # The widget runs until closed, so being killed by timeout is success.
        result = self.run(["timeout", "3", str(exe)], env=env, cwd=prefix)
        if result.returncode != 124:
            self.fail(f"{exe} ended by itself with status {result.returncode}:\n{result.stderr}")

    def check_entry_matches_program(self, desktop, prefix):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop, encoding="utf-8")
        section = entry["Desktop Entry"]
        exe = prefix / "bin" / "zorelik"
        argv = exec_argv(desktop)
        if argv != [str(exe)]:
            self.fail(f"{desktop.name}: Exec runs {argv}, not the installed {exe}")
        # Menus built on GLib leave out an entry whose program they cannot find,
        # and the prefix's bin folder need not be on PATH.
        if not desktop_app_info(desktop, path="/usr/bin:/bin"):
            self.fail(f"{desktop.name}: GLib finds no program for it with {exe.parent} off PATH")
        # Qt takes the WM_CLASS instance name from the executable's file name.
        if section.get("StartupWMClass") != exe.name:
            self.fail(f"StartupWMClass {section.get('StartupWMClass')!r} is not the "
                      f"executable's name {exe.name!r}, the window's WM_CLASS instance")
        icon = section.get("Icon")
        if not list((prefix / "share" / "icons" / "hicolor").glob(f"*/apps/{icon}.*")):
            self.fail(f"no hicolor icon installed for Icon={icon}")

    def check_staged_entries(self, work):
        """The menu entry, staged under DESTDIR for prefixes with characters
        that Exec quotes or escapes: it names the final path, never the stage."""
        prefixes = [
            ("plain", "/opt/zorelik"),
            ("a space and quotes", '/opt/my "desk" widgets'),
            ("shell characters", "/opt/$HOME `id` 100% & more"),
            ("Cyrillic", "/opt/Зорелік"),
        ]
        for n, (label, prefix) in enumerate(prefixes):
            stage = work / f"staged-{n}"
            env = dict(os.environ, DESTDIR=str(stage))
            self.install(Path(prefix), "--component", "runtime", env=env)
            entry = stage / prefix.lstrip("/") / "share" / "applications" / f"{APP_ID}.desktop"
            if not entry.is_file():
                self.fail(f"{label}: no menu entry staged at {entry}")
                continue
            self.validate(["desktop-file-validate"], entry, quiet=True)
            argv = exec_argv(entry)
            if argv != [f"{prefix}/bin/zorelik"]:
                self.fail(f"{label}: Exec runs {argv}, not {prefix}/bin/zorelik")

    def check_icons(self, prefix):
        hicolor = prefix / "share" / "icons" / "hicolor"
        sizes = sorted(int(m.group(1)) for p in (self.source / "assets").glob("icon-*.png")
                       if (m := re.fullmatch(r"icon-(\d+)\.png", p.name)))
        if not sizes:
            self.fail("no assets/icon-<size>.png found in the source tree")
        for size in sizes:
            icon = hicolor / f"{size}x{size}" / "apps" / f"{APP_ID}.png"
            if not icon.is_file():
                self.fail(f"not installed: {icon}")
                continue
            actual = png_size(icon)
            if actual != (size, size):
                self.fail(f"{icon} is {actual[0]}x{actual[1]} pixels, not {size}x{size}")
        svg = hicolor / "scalable" / "apps" / f"{APP_ID}.svg"
        if not svg.is_file():
            self.fail(f"not installed: {svg}")
        else:
            try:
                root = ET.parse(svg).getroot()
            except ET.ParseError as error:
                self.fail(f"{svg} is not well-formed XML: {error}")
            else:
                if root.tag != "{http://www.w3.org/2000/svg}svg":
                    self.fail(f"{svg} is not an SVG document (root {root.tag})")

    def check_autostart(self, work):
        """Installs the autostart component, staged, for several prefixes."""
        home = work / "home"
        config_home = work / "config-home"
        other = work / "opt-prefix"
        if self.autostart_override:
            cases = [("any prefix", other, {}, other / self.autostart_override)]
        else:
            cases = [
                ("the user's ~/.local", home / ".local", {},
                 home / ".config" / "autostart"),
                ("~/.local with XDG_CONFIG_HOME", home / ".local",
                 {"XDG_CONFIG_HOME": str(config_home)}, config_home / "autostart"),
                ("/usr", Path("/usr"), {}, Path("/etc/xdg/autostart")),
                ("any other prefix", other, {}, other / "etc" / "xdg" / "autostart"),
            ]
        for n, (label, prefix, extra_env, expected_dir) in enumerate(cases):
            stage = work / f"stage-{n}"
            env = {k: v for k, v in os.environ.items() if k != "XDG_CONFIG_HOME"}
            env.update(HOME=str(home), DESTDIR=str(stage), **extra_env)
            self.install(prefix, "--component", "autostart", env=env)
            expected = expected_dir / f"{APP_ID}.desktop"
            # The manifest leaves DESTDIR out.
            installed = self.manifest("autostart")
            if installed != [expected]:
                self.fail(f"autostart for {label}: installed {installed}, expected [{expected}]")
            staged = stage / expected.relative_to("/")
            if not staged.is_file():
                self.fail(f"autostart for {label}: not staged at {staged}")
                continue
            self.validate(["desktop-file-validate"], staged, quiet=True)
            argv = exec_argv(staged)
            if argv != [str(prefix / "bin" / "zorelik")]:
                self.fail(f"autostart for {label}: Exec runs {argv}, "
                          f"not {prefix / 'bin' / 'zorelik'}")


def glib():
    """GLib and Gio (python3-gi), or None where they are missing."""
    try:
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib
    except (ImportError, ValueError):
        return None
    return GLib, Gio


def exec_argv(entry):
    """The command an entry's Exec gives, read as GLib's launcher reads it:
    the key's string value, split as a shell would, then %% made %."""
    GLib, _ = glib()
    keys = GLib.KeyFile()
    keys.load_from_file(str(entry), GLib.KeyFileFlags.NONE)
    _, argv = GLib.shell_parse_argv(keys.get_string("Desktop Entry", "Exec"))
    return [arg.replace("%%", "%") for arg in argv]


def desktop_app_info(entry, path):
    """Whether GLib takes the entry as an application with PATH set so; it
    refuses one whose program it cannot find."""
    _, Gio = glib()
    saved = os.environ.get("PATH")
    os.environ["PATH"] = path
    try:
        return Gio.DesktopAppInfo.new_from_filename(str(entry)) is not None
    except TypeError:  # the binding raises where the constructor gives nothing
        return False
    finally:
        os.environ["PATH"] = saved


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        return (0, 0)
    return struct.unpack(">II", header[16:24])


def main():
    build, source, config, autostart_override = (sys.argv[1:] + [""] * 4)[:4]
    missing = [t for t in ("desktop-file-validate", "appstreamcli") if not shutil.which(t)]
    if not glib():
        missing.append("python3-gi")
    if missing:
        print(f"SKIP: not installed: {', '.join(missing)}")
        return SKIP

    checker = Checker(build, source, config, autostart_override)
    # Installing rewrites the build's manifests, which uninstalling relies on.
    manifests = {p: p.read_bytes() for p in Path(build).glob("install_manifest*.txt")}
    try:
        with tempfile.TemporaryDirectory(prefix="zorelik-install.") as tmp:
            work = Path(tmp).resolve()
            prefix = work / "prefix"
            checker.check_default_install(prefix)
            checker.check_staged_entries(work)
            checker.check_autostart(work)
    finally:
        for path in Path(build).glob("install_manifest*.txt"):
            if path not in manifests:
                path.unlink()
        for path, content in manifests.items():
            path.write_bytes(content)

    if checker.failures:
        print(f"{len(checker.failures)} check(s) failed", file=sys.stderr)
        return 1
    print("install: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
