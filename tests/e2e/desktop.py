# SPDX-License-Identifier: MIT
"""Run the program by hand on the virtual desktop the end-to-end tests use.

    /usr/bin/python3 tests/e2e/desktop.py PROGRAM [--screenshot PNG]

Starts an XSession (Xvfb, the window manager, trayer) with picom, so that the
widget's opacity shows, and runs PROGRAM in it from where it lies, so that
its settings file stays beside it, with the caller's environment. Once the
window is up it saves a screenshot; then everything stays up, the program's
output passed through, until the program ends or Ctrl-C. Exits with the
program's status. scripts/run uses this where there is no display.
"""

import argparse
import os
import signal
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # nothing of ours lands in the source tree

from xsession import XSession, WaitTimeout, wait_until  # noqa: E402


def program_env(session):
    """The caller's environment on the session's display and bus."""
    env = {k: None for k in session.env}  # none of the session's own defaults
    env |= os.environ
    env |= {"DISPLAY": session.display, "DBUS_SESSION_BUS_ADDRESS": session.dbus_address}
    if not os.environ.get("XDG_RUNTIME_DIR"):
        env["XDG_RUNTIME_DIR"] = session.env["XDG_RUNTIME_DIR"]  # Qt warns without one
    return env


def follow(log, out):
    """Copy what the log has gained since the last call."""
    data = log.read()
    if data:
        out.write(data)
        out.flush()


class Stopped(Exception):
    """Ctrl-C or a kill: the status to exit with is the argument."""


def stop(signum, _frame):
    raise Stopped(128 + signum)


def exit_status(returncode):
    """A shell's exit status for a child's: 128 + N when killed by signal N."""
    return 128 - returncode if returncode < 0 else returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", type=Path)
    parser.add_argument("--screenshot", type=Path,
                        help="where to save it (default: screenshot.png beside the program)")
    args = parser.parse_args()
    program = args.program.resolve()
    shot = args.screenshot or program.parent / "screenshot.png"
    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGTERM, stop)

    with XSession(compositor=True, accessibility=False) as s:
        widget = s.start_helper([program], "program", env=program_env(s))
        out = sys.stdout.buffer
        with open(widget.log_path, "rb") as log:
            try:
                try:
                    wait_until(lambda: not widget.running or s.windows_of_pid(widget.pid, visible_only=True),
                               what="the program's window")
                except WaitTimeout as e:
                    print(f"desktop: {e}", file=sys.stderr)
                if widget.running:
                    time.sleep(1)  # let it paint and the compositor blend it
                    s.screenshot(shot)
                    follow(log, out)
                    print(f"desktop: the program runs on DISPLAY={s.display} (pid {widget.pid}); "
                          f"screenshot: {shot}")
                    print("desktop: press Ctrl-C to stop", flush=True)
                while widget.running:
                    follow(log, out)
                    time.sleep(0.2)
                follow(log, out)
            except Stopped as e:
                return e.args[0]
    return exit_status(widget.returncode)


if __name__ == "__main__":
    sys.exit(main())
