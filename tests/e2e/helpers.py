# SPDX-License-Identifier: MIT
"""What the end-to-end modules share: the program's texts and settings file,
starting it from an install, and driving its menus and face."""

import shutil
import subprocess

from xsession import Geometry, Program, WaitTimeout, wait_until

# ---- the program's texts and design state ---------------------------------------

TITLE = "Зорелік 2008"
CAPTION = 'Тимрук ВШ "Гомирь" Кверцин'
DESIGN_GEOMETRY = Geometry(524, 428, 115, 117)
SKIN_POINT = (57, 110)  # a plain spot of the skin, relative to the window
QUESTION_MARK = (85, 11)  # the about view's hotspot, relative to the window
ABOUT_TEXTS = {"Зорелік 1.1", ' ВШ "Гомирь" '}
ABOVE = "_NET_WM_STATE_ABOVE"
MONDAY_MORNING = "2008-05-05 09:05:07"

# ---- the settings file ------------------------------------------------------------

PLACEMENT = "Розміщення вікна"
ON_TOP = "Збереження параметрів: Відображати поверх вікон"
SNAP = "Збереження параметрів: Захват вікна до екрану"
# A settings file that turns snapping on, for install.write_ini.
SNAP_ON = f"[{SNAP}]\r\nSnap=1\r\n"
# The program's six values in the order it writes them.
FIELDS = [(PLACEMENT, "Top"), (PLACEMENT, "Left"), (PLACEMENT, "Width"),
          (PLACEMENT, "Height"), (ON_TOP, "OnTop"), (SNAP, "Snap")]

DESIGN = {"Top": "428", "Left": "524", "Width": "115", "Height": "117", "OnTop": "1",
          "Snap": "0"}


def cp(text):
    return text.encode("cp1251")


def fresh_lines(top=428, left=524, width=115, height=117, on_top=1, snap=0):
    """The lines a close writes when there was no file."""
    return [f"[{PLACEMENT}]", f"Top={top}", f"Left={left}", f"Width={width}",
            f"Height={height}", f"[{ON_TOP}]", f"OnTop={on_top}", f"[{SNAP}]", f"Snap={snap}"]


def file_bytes(lines, eol="\r\n"):
    return cp("".join(line + eol for line in lines))


# Foreign lines around the program's keys. The values read as the design
# state but are not spelled as the program writes them, so that a save
# changes each of the six lines; the design position keeps the window clear
# of the start-up fault that PositionAfterLoadTest (test_reliability) looks for.
FOREIGN_LINES = [
    "; Налаштування віджета — не чіпати",
    "[Інше]",
    "Top=1",
    "Ключ=значення з пробілами",
    "",
    f"[{PLACEMENT}]",
    "Top=0x1AC",
    "; між ключами",
    "Left=$20C",
    "Extra=x y z",
    "Width=$73",
    "Height=0X75",
    f"[{ON_TOP}]",
    "OnTop=5",
    "Коментар=тут",
    f"[{SNAP}]",
    "Snap=00",
    "[Кінець]",
    "Last=1",
]
# Where the program's six values sit in FOREIGN_LINES.
FOREIGN_KEYS = {"Top": 6, "Left": 8, "Width": 10, "Height": 11, "OnTop": 13, "Snap": 16}


def foreign_with(**values):
    lines = list(FOREIGN_LINES)
    for key, value in values.items():
        lines[FOREIGN_KEYS[key]] = f"{key}={value}"
    return lines


def section(name):
    return b"[" + cp(name) + b"]\r\n"


def ini_values(data):
    """{(section, key): value} as a private profile reader sees them, first one wins."""
    values = {}
    current = None
    for raw in data.split(b"\n"):
        line = raw.strip(b" \t\r\v\f")
        if line.startswith(b"["):
            close = line.rfind(b"]")
            if close > 0:
                current = line[1:close].strip(b" \t\r\v\f").decode("cp1251", "replace").lower()
            continue
        if current is None or line.startswith(b";") or b"=" not in line:
            continue
        key, value = line.split(b"=", 1)
        name = (current, key.strip(b" \t\r\v\f").decode("cp1251", "replace").lower())
        values.setdefault(name, value.strip(b" \t\r\v\f").decode("cp1251", "replace"))
    return values


def ini_value(data, section, key):
    """One value as a reader finds it, names without regard to case; None when missing.
    The section is named with or without its brackets."""
    return ini_values(data).get((section.strip("[]").lower(), key.lower()))


def program_values(data):
    """The six values the file holds ({key: text}; a missing one is None)."""
    values = ini_values(data)
    return {key: values.get((sect.lower(), key.lower())) for sect, key in FIELDS}


# ---- the program from an install ---------------------------------------------------

def start_program(session, install, argv_prefix=(), env=None, accessibility=True, cwd=None):
    """The program from install, optionally behind a wrapper such as setpriv, in the
    working folder cwd (the test's own by default)."""
    program_env = session.env | {"QT_QPA_PLATFORM": "xcb", "TZ": "UTC"}
    if accessibility:
        program_env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    program_env |= env or {}
    program_env = {k: v for k, v in program_env.items() if v is not None}
    name = f"zorelik-{len(session.programs) + 1}"
    program = Program(session, install, name, [*argv_prefix, install.exe], program_env, cwd)
    session.programs.append(program)
    watchdog = getattr(session, "_watchdog", None)  # kills it if the runner dies
    if watchdog is not None:
        watchdog.watch(program.pid)
    return program


def setpriv_nobody(test):
    """The words that run the program as user nobody, whom permissions bind."""
    if not shutil.which("setpriv"):
        test.skipTest("setpriv is missing")
    prefix = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
    probe = subprocess.run([*prefix, "xdpyinfo"], env=test.session.env,
                           capture_output=True, timeout=30)
    if probe.returncode != 0:
        test.skipTest("user nobody cannot reach the test display (X access control)")
    return prefix


def stray_files(install):
    return sorted(p.name for p in install.folder.iterdir()
                  if p.name not in (install.exe.name, install.ini.name))


# ---- menus ------------------------------------------------------------------------

CONTEXT_ITEMS = ("Відображати поверх вікон", "Захват вікна до екрану", "Прозорість форми",
                 "Вибрати Скін", "Прог програму ...", "Закрити")

OPACITY_ITEMS = ("30%", "40%", "50%", "60%", "70%", "80%", "90%", "Вимкнути (100%)")

TRAY_ITEMS = ("Показати", "Приховати", "Автор ...", "Закрити")

# Items of each menu as keyboard navigation meets them (separators are skipped).
MENU_ITEMS = {"context": CONTEXT_ITEMS, "Прозорість форми": OPACITY_ITEMS, "tray": TRAY_ITEMS}

EVENT_KINDS = ("object:state-changed:focused", "object:state-changed:showing",
               "object:property-change:accessible-name")


def menu_windows(s, pid):
    """Mapped popup menus of pid: override-redirect top-level windows, tooltips aside."""
    found = []
    own = set(s.windows_of_pid(pid))
    for node in s.tree():
        if node.depth != 1 or node.id not in own:
            continue
        if s.map_state(node.id) != "IsViewable":
            continue
        if "_NET_WM_WINDOW_TYPE_TOOLTIP" in (s.prop_atoms(node.id, "_NET_WM_WINDOW_TYPE") or []):
            continue
        found.append(node)
    return found


def open_menu(s, pid, action):
    """Run action() and return the geometry of the one menu it opens."""
    before = {n.id for n in menu_windows(s, pid)}
    action()
    new = wait_until(lambda: [n for n in menu_windows(s, pid) if n.id not in before],
                     what="a menu to open")
    if len(new) != 1:
        raise AssertionError(f"expected one new menu, got {new}")
    return new[0].geometry


def wait_menus_closed(s, pid):
    wait_until(lambda: not menu_windows(s, pid), what="the menus to close")


def focused_items(events, pid):
    return [e["name"] for e in events.events()
            if e["type"] == "object:state-changed:focused" and e["detail1"] == 1
            and e.get("role") == "menu item" and e.get("pid") == pid]


def choose(s, events, pid, menu, *path):
    """Choose path (item, submenu item, ...) in the open menu named menu."""
    items = MENU_ITEMS[menu]
    for depth, name in enumerate(path):
        index = items.index(name)
        mark = len(focused_items(events, pid))
        if depth == 0:
            s.key(*["Down"] * (index + 1))  # a menu opens with no item selected
        else:
            s.key("Right", *["Down"] * index)  # a submenu opens on its first item
        reached = wait_until(lambda: (f := focused_items(events, pid)[mark:])
                             and len(f) >= index + 1 and f,
                             what=f"keyboard focus to reach {name!r}")
        if reached != list(items[:index + 1]):
            raise AssertionError(f"keys went through {reached}, expected {items[:index + 1]}")
        items = MENU_ITEMS.get(name)
    s.key("Return")
    wait_menus_closed(s, pid)


def current_window(s, program):
    """The program's mapped window, looked up afresh: Qt may re-create it."""
    return wait_until(lambda: next((w for w in s.client_windows(program.pid)
                                    if s.map_state(w) == "IsViewable"), None),
                      timeout=5, what="a mapped window of the program")


def widget_hidden(s, pid):
    return not [c for c in s.client_windows(pid) if s.map_state(c) == "IsViewable"]


def open_context_menu(s, program):
    g = s.geometry(current_window(s, program))
    return open_menu(s, program.pid,
                     lambda: s.click(g.x + SKIN_POINT[0], g.y + SKIN_POINT[1], button=3))


def context_command(s, events, program, *path):
    open_context_menu(s, program)
    choose(s, events, program.pid, "context", *path)


def open_tray_menu(s, program):
    icon = program.tray_icon()
    return open_menu(s, program.pid, lambda: s.click_window(icon, 11, 11, button=3))


def tray_command(s, events, program, item):
    open_tray_menu(s, program)
    choose(s, events, program.pid, "tray", item)
    park_pointer(s)


def park_pointer(s):
    # Away from the icon and the widget: no tooltip, no hover.
    s.mouse_move(100, 100)


# ---- the face and the window ---------------------------------------------------------

def showing_names(s, pid):
    return {a.name for a in s.accessibility_tree(pid) if a.showing}


def wait_showing(s, pid, present=(), absent=(), what="the face"):
    """Wait until every name in `present` shows and none in `absent` does."""
    def ok():
        names = showing_names(s, pid)
        return set(present) <= names and not set(absent) & names and names
    return wait_until(ok, timeout=10, interval=0.3, what=what)


def drag_window(s, win, grab, to, button=1, steps=10):
    """Drag by the window point `grab` so that the window would land at `to`."""
    g = s.geometry(win)
    gx, gy = grab
    s.drag((g.x + gx, g.y + gy), (to[0] + gx, to[1] + gy), steps=steps, button=button)


def drag_window_to(s, win, x):
    """Drag the window by its skin so that its left edge would land at x."""
    drag_window(s, win, SKIN_POINT, (x, s.geometry(win).y))


def wait_geometry(s, win, expected, what=None):
    """Wait until the window stands at expected; a failure says where it stands."""
    what = what or f"geometry {expected}"
    try:
        wait_until(lambda: s.geometry(win) == expected, timeout=5, what=what)
    except WaitTimeout:
        raise WaitTimeout(f"{what}: window at {s.geometry(win)}, not {expected}") from None
    return expected
