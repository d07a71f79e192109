# SPDX-License-Identifier: MIT
"""What the tests of a session's end share: a widget whose state differs from
its settings file in each of the ways a person changes it (dragged to another
place, snapping switched on from its context menu), a file with lines the
widget does not own, and what that file must hold once the widget has gone."""

from helpers import (
    FOREIGN_LINES, SKIN_POINT, context_command, drag_window, file_bytes, foreign_with,
    fresh_lines, program_values, wait_geometry)
from xsession import DEFAULT_TIMEOUT, Geometry

# Far from every edge and panel, so that snapping leaves it alone.
DRAGGED_TO = (300, 200)
SNAP_ITEM = "Захват вікна до екрану"


def foreign_file():
    """A file with lines of others around the six values; each value is
    spelled otherwise than the widget writes it, so a save changes every one."""
    return file_bytes(FOREIGN_LINES)


def saved_file(place, first_run=False, snap=1):
    """The file a save of the widget at place (x, y) with snapping `snap`
    leaves: the foreign lines kept, or the nine lines of a first run."""
    x, y = place
    if first_run:
        return file_bytes(fresh_lines(top=y, left=x, snap=snap))
    return file_bytes(foreign_with(Top=y, Left=x, Width=115, Height=117, OnTop=1, Snap=snap))


def snap_on_and_drag(s, events, program, to=DRAGGED_TO):
    """Switch snapping on from the context menu, then drag the window to `to`."""
    context_command(s, events, program, SNAP_ITEM)
    win = program.window
    drag_window(s, win, SKIN_POINT, to)
    return wait_geometry(s, win, Geometry(*to, 115, 117))


# Qt ends a program whose display went away with a status of its own
# choosing, any but a signal's, and from within its event processing: such a
# program never frees what it holds, so LeakSanitizer's word on it says nothing.
DISPLAY_GONE = range(256)

# What AddressSanitizer, LeakSanitizer and UBSan print, for a run against a
# sanitizer build (scripts/sanitize-tests).
MEMORY_REPORTS = ("ERROR: AddressSanitizer", "runtime error:")
LEAK_REPORT = "ERROR: LeakSanitizer"


def assert_ended(test, program, statuses=(0,)):
    """The program ends by itself with one of `statuses`, not by a signal, and
    without a sanitizer's report."""
    code = program.wait(DEFAULT_TIMEOUT)
    log = program.log()
    test.assertIn(code, statuses, f"ended with {code}\n{log}")
    reports = MEMORY_REPORTS if statuses is DISPLAY_GONE else (*MEMORY_REPORTS, LEAK_REPORT)
    test.assertFalse([r for r in reports if r in log], log)


def describe(data):
    """A file's six values, for failure messages."""
    return program_values(data) if data is not None else "no file"
