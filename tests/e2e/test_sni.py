# SPDX-License-Identifier: MIT
"""The tray icon through a StatusNotifierItem host, on a private desktop.

The session has no XEmbed tray (no trayer): gtk-sni-tray-standalone runs on
the session's private bus with the StatusNotifierWatcher it starts, so Qt
gives the program its D-Bus tray. The host's activations are driven both as
a host sends them (the item's methods called over D-Bus) and by real clicks
on the host's icon; a bus monitor tells when the program has answered each
call, which is when its handler has run.

A StatusNotifierItem host cannot report a double click: gtk-sni-tray sends
Activate for each press of one (three calls), and Qt passes each on as a
plain Trigger; the program takes a Trigger soon after the previous one for
the double click.
"""

import time
import unittest

from helpers import (
    ABOUT_TEXTS, ABOVE, CAPTION, DESIGN_GEOMETRY, MONDAY_MORNING, QUESTION_MARK,
    current_window, menu_windows, park_pointer, wait_showing, widget_hidden)
from xsession import SessionTestCase, gio, wait_until

ITEM_PATH = "/StatusNotifierItem"
ITEM = "org.kde.StatusNotifierItem"
DBUSMENU = "com.canonical.dbusmenu"
SEPARATOR = "-"
TRAY_MENU = ("Показати", "Приховати", SEPARATOR, "Автор ...", SEPARATOR, "Закрити")
CALENDAR_TEXTS = {"05", "Сьогодні:", "Понеділок", "Травень", "2008"}  # on MONDAY_MORNING
# Separate activations are kept this far apart, well over any double-click
# interval, counted from the program's answer to the previous one.
TRIGGER_SPACING = 1.0
# Time given to input that must have no effect, before checking that it had none.
QUIET = 1.0


class SniTrayTest(SessionTestCase):

    session_options = {"tray": False}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.host = cls.session.start_sni_host()
        except BaseException:
            cls.session.stop(failed=True)  # with the logs: tearDownClass will not run
            raise

    # ---- helpers -------------------------------------------------------------

    def launch_widget(self):
        """Start the program; wait for its window and its item with the watcher."""
        s = self.session
        w = self.launch(fake_time=MONDAY_MORNING)
        self.item = wait_until(lambda: self.item_of(w.pid), timeout=30,
                               what="the program's item with the watcher")
        self.calls = self.enterContext(s.dbus_monitor(
            f"type='method_call',destination='{self.item}'",
            f"type='method_return',sender='{self.item}'",
            f"type='error',sender='{self.item}'"))
        self.last_trigger = 0.0
        wait_showing(s, w.pid, present=CALENDAR_TEXTS, what="the calendar view")
        return w

    def item_of(self, pid):
        """The bus name of pid's item as the watcher lists it, or None."""
        s = self.session
        for entry in s.sni_items():
            name = entry.split("/", 1)[0]  # a watcher may list "name/path"
            try:
                if s.bus_name_pid(name) == pid:
                    return name
            except OSError:
                continue  # an item of a program that has just ended
        return None

    def icon(self):
        """The host's widget for the program's icon, found by its tooltip."""
        s = self.session
        return s.accessible(self.host.pid, role="panel",
                            where=lambda a: a.showing and a.description == CAPTION)

    def icon_centre(self):
        e = self.icon().extents
        return e.x + e.width // 2, e.y + e.height // 2

    def space_triggers(self):
        wait = self.last_trigger + TRIGGER_SPACING - time.monotonic()
        if wait > 0:
            time.sleep(wait)

    def call_item(self, *methods):
        """Call the item's methods (Activate, ...) one right after the other, as
        a host does, at the icon; returns once the program has answered all."""
        s = self.session
        if "Activate" in methods:
            self.space_triggers()
        x, y = self.icon_centre()
        answers = s.dbus_calls(*[(self.item, ITEM_PATH, f"{ITEM}.{m}", "ii", (x, y))
                                 for m in methods])
        for method, answer in zip(methods, answers):
            if isinstance(answer, Exception):
                raise AssertionError(f"{method} failed: {answer} ({answer.name})")
        if "Activate" in methods:
            self.last_trigger = time.monotonic()

    def click_icon(self, member, button=1, repeat=1):
        """Really click the host's icon; wait until the program has answered the
        host's calls of member and no more come. Returns those calls."""
        s = self.session
        if member == "Activate":
            self.space_triggers()
        x, y = self.icon_centre()
        before = len(self.calls.calls(member, self.item))
        s.click(x, y, button=button, repeat=repeat, delay_ms=80)
        park_pointer(s)

        def answered():
            new = self.calls.calls(member, self.item)[before:]
            return new and all(c["answered"] for c in new) and new

        wait_until(answered, timeout=15, what=f"the host's {member} calls to be answered")
        time.sleep(QUIET)  # room for a late call of the same click
        new = wait_until(answered, timeout=15, what=f"the host's {member} calls to be answered")
        if member == "Activate":
            self.last_trigger = time.monotonic()
        return new

    def menu_layout(self):
        """(id, label or SEPARATOR, properties) of the exported menu's top items."""
        s = self.session
        path = s.dbus_property(self.item, ITEM_PATH, f"{ITEM}.Menu")
        _revision, (_root, _props, children) = s.dbus_call(
            self.item, path, f"{DBUSMENU}.GetLayout", "iias", (0, -1, []))
        return path, [(child_id, SEPARATOR if props.get("type") == "separator"
                       else props.get("label"), props)
                      for child_id, props, _grandchildren in children]

    def menu_click(self, label):
        """Trigger an item of the exported menu as a host does."""
        _, GLib = gio()
        s = self.session
        path, layout = self.menu_layout()
        item_id = next(i for i, text, _ in layout if text == label)
        s.dbus_call(self.item, path, f"{DBUSMENU}.Event", "isvu",
                    (item_id, "clicked", GLib.Variant("s", ""), 0))

    def hidden(self, w):
        return widget_hidden(self.session, w.pid)

    def wait_hidden(self, w):
        wait_until(lambda: self.hidden(w), timeout=10, what="the window to hide")

    def wait_calendar_view(self, w):
        s = self.session
        wait_until(lambda: not self.hidden(w), timeout=10, what="the window to show")
        wait_showing(s, w.pid, present=CALENDAR_TEXTS, absent=ABOUT_TEXTS,
                            what="the calendar view")
        win = current_window(s, w)
        self.assertEqual(s.geometry(win), DESIGN_GEOMETRY)

    def show_about_view(self, w):
        s = self.session
        s.click_window(current_window(s, w), *QUESTION_MARK)
        park_pointer(s)
        wait_showing(s, w.pid, present=ABOUT_TEXTS, what="the about view")

    def hide_in_about_view(self, w):
        self.show_about_view(w)
        self.menu_click("Приховати")
        self.wait_hidden(w)

    def stays(self, w, hidden, texts=()):
        """After QUIET, the window is still hidden or shown, showing texts."""
        time.sleep(QUIET)
        self.assertEqual(self.hidden(w), hidden)
        if texts:
            wait_showing(self.session, w.pid, present=texts, what="the same view")

    # ---- tests ---------------------------------------------------------------

    def test_icon_registers_through_status_notifier_item(self):
        s = self.session
        w = self.launch_widget()

        with self.subTest("the watcher lists one item, owned by the program's connection"):
            self.assertEqual([e.split("/", 1)[0] for e in s.sni_items()], [self.item])
            self.assertEqual(s.bus_name_pid(self.item), w.pid)

        with self.subTest("the item's menu and tooltip"):
            props = s.dbus_call(self.item, ITEM_PATH, "org.freedesktop.DBus.Properties.GetAll",
                                "s", (ITEM,))[0]
            self.assertEqual(props["Status"], "Active")
            self.assertFalse(props["ItemIsMenu"])  # a click activates, the menu is separate
            self.assertNotEqual(props["Menu"], "/NO_DBUSMENU")
            self.assertEqual(props["ToolTip"][2], CAPTION)

        with self.subTest("the host shows the icon"):
            icon = self.icon()
            self.assertGreater(icon.extents.width, 0)
            self.assertGreater(icon.extents.height, 0)

        with self.subTest("no XEmbed tray in this session"):
            from Xlib import X, display
            d = display.Display(s.display)
            try:
                owner = d.get_selection_owner(d.intern_atom("_NET_SYSTEM_TRAY_S0"))
            finally:
                d.close()
            self.assertIn(getattr(owner, "id", owner), (X.NONE, None))
            self.assertEqual(s.tray_icons(w.pid), [])

    def test_activate_shows_calendar_view(self):
        s = self.session
        w = self.launch_widget()

        with self.subTest("Activate as a host sends it"):
            self.hide_in_about_view(w)
            self.call_item("Activate")
            self.wait_calendar_view(w)
            win = current_window(s, w)
            self.assertIn(ABOVE, s.net_wm_state(win))
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", s.net_wm_state(win))

        with self.subTest("a real click on the host's icon"):
            self.hide_in_about_view(w)
            calls = self.click_icon("Activate")
            self.assertEqual(len(calls), 1, calls)
            self.wait_calendar_view(w)

        with self.subTest("Activate while shown in the about view"):
            self.show_about_view(w)
            self.call_item("Activate")
            self.wait_calendar_view(w)

    def test_two_quick_activations_hide(self):
        w = self.launch_widget()

        with self.subTest("two Activate calls at once, while shown"):
            self.call_item("Activate", "Activate")
            self.wait_hidden(w)
            self.stays(w, hidden=True)

        with self.subTest("two Activate calls at once, while hidden"):
            self.call_item("Activate", "Activate")
            self.stays(w, hidden=True)

        with self.subTest("then one Activate shows the window"):
            self.call_item("Activate")
            self.wait_calendar_view(w)

        with self.subTest("a real double click on the host's icon, while shown"):
            calls = self.click_icon("Activate", repeat=2)
            self.assertGreaterEqual(len(calls), 2, calls)
            self.wait_hidden(w)
            self.stays(w, hidden=True)

        with self.subTest("a real double click on the host's icon, while hidden"):
            self.click_icon("Activate", repeat=2)
            self.stays(w, hidden=True)

        with self.subTest("then a real click shows the window"):
            self.click_icon("Activate")
            self.wait_calendar_view(w)

    def test_menu_goes_to_the_host(self):
        s = self.session
        w = self.launch_widget()

        with self.subTest("the exported menu has the tray menu's items"):
            _path, layout = self.menu_layout()
            self.assertEqual(tuple(text for _, text, _ in layout), TRAY_MENU)
            for _, text, props in layout:
                self.assertTrue(props.get("visible", True), text)
                if text != SEPARATOR:
                    self.assertTrue(props.get("enabled", True), text)

        with self.subTest("clicked on Приховати, Автор ... and Показати"):
            self.menu_click("Приховати")
            self.wait_hidden(w)
            self.menu_click("Автор ...")
            wait_until(lambda: not self.hidden(w), timeout=10, what="the window to show")
            wait_showing(s, w.pid, present=ABOUT_TEXTS, what="the about view")
            self.menu_click("Приховати")
            self.wait_hidden(w)
            self.menu_click("Показати")
            self.wait_calendar_view(w)

        with self.subTest("ContextMenu leaves the menu to the host"):
            self.show_about_view(w)
            self.call_item("ContextMenu")
            # Qt shows no menu of its own: the host shows the exported one.
            self.stays(w, hidden=False, texts=ABOUT_TEXTS)
            self.assertEqual(menu_windows(s, w.pid), [])

        with self.subTest("the host's own menu on a real right click"):
            self.menu_click("Приховати")
            self.wait_hidden(w)
            x, y = self.icon_centre()
            s.click(x, y, button=3)

            def host_menu():
                items = [a for a in s.accessibility_tree(self.host.pid)
                         if a.showing and a.role in ("menu item", "separator")]
                return tuple(SEPARATOR if a.role == "separator" else a.name
                             for a in items) == TRAY_MENU and items

            items = wait_until(host_menu, timeout=15, interval=0.3, what="the host's menu")
            show = next(a for a in items if a.name == "Показати")
            e = show.extents
            s.click(e.x + e.width // 2, e.y + e.height // 2)
            park_pointer(s)
            self.wait_calendar_view(w)

    def test_secondary_activate_does_nothing(self):
        w = self.launch_widget()

        with self.subTest("while shown"):
            self.show_about_view(w)
            self.call_item("SecondaryActivate")
            self.stays(w, hidden=False, texts=ABOUT_TEXTS)

        with self.subTest("while hidden"):
            self.menu_click("Приховати")
            self.wait_hidden(w)
            self.call_item("SecondaryActivate")
            self.stays(w, hidden=True)

        with self.subTest("a real middle click on the host's icon, while hidden"):
            calls = self.click_icon("SecondaryActivate", button=2)
            self.assertEqual(len(calls), 1, calls)
            self.assertEqual(self.calls.calls("Activate", self.item), [])
            self.stays(w, hidden=True)

        with self.subTest("and it breaks no double click: two Activates still hide"):
            self.call_item("Activate")
            self.wait_calendar_view(w)
            self.call_item("Activate", "SecondaryActivate", "Activate")
            self.wait_hidden(w)
            self.stays(w, hidden=True)


if __name__ == "__main__":
    unittest.main()
