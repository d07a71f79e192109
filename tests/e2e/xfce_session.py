# SPDX-License-Identifier: MIT
"""An X session run by a session manager that speaks XSMP: xfce4-session 4.18
on Xvfb, with openbox as the window manager it starts and trayer as the tray.

Programs launched in it get SESSION_MANAGER, so Qt registers them with the
session manager, which asks them to save and then to die when the session
is ended:

    with XfceSession() as s:
        w = s.launch()
        s.log_out()      # xfce4-session-logout --logout
"""

import re

from xsession import XSession, wait_until

# The session's own settings: a session of two clients, the window manager
# and a line that hands SESSION_MANAGER to the tests; no agents, no
# compatibility daemons, no saved session left behind.
SESSION_SETTINGS = """\
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-session" version="1.0">
  <property name="general" type="empty">
    <property name="FailsafeSessionName" type="string" value="Failsafe"/>
    <property name="SaveOnExit" type="bool" value="false"/>
    <property name="StartAssistiveTechnologies" type="bool" value="false"/>
  </property>
  <property name="compat" type="empty">
    <property name="LaunchGNOME" type="bool" value="false"/>
    <property name="LaunchKDE" type="bool" value="false"/>
  </property>
  <property name="startup" type="empty">
    <property name="ssh-agent" type="empty">
      <property name="enabled" type="bool" value="false"/>
    </property>
    <property name="gpg-agent" type="empty">
      <property name="enabled" type="bool" value="false"/>
    </property>
  </property>
  <property name="sessions" type="empty">
    <property name="Failsafe" type="empty">
      <property name="IsFailsafe" type="bool" value="true"/>
      <property name="Count" type="int" value="2"/>
      <property name="Client0_Command" type="array">
        <value type="string" value="openbox"/>
      </property>
      <property name="Client0_Priority" type="int" value="15"/>
      <property name="Client0_PerScreen" type="bool" value="false"/>
      <property name="Client1_Command" type="array">
        <value type="string" value="sh"/>
        <value type="string" value="-c"/>
        <value type="string" value="printf %s &quot;$SESSION_MANAGER&quot; &gt; {address_file}"/>
      </property>
      <property name="Client1_Priority" type="int" value="20"/>
      <property name="Client1_PerScreen" type="bool" value="false"/>
    </property>
  </property>
</channel>
"""


class XfceSession(XSession):
    """Xvfb, the session bus, xfce4-session (which starts openbox) and trayer."""

    def __init__(self, accessibility=True):
        super().__init__(accessibility=accessibility, wm="openbox")
        self.session_manager = None
        self.manager = None

    def _start_desktop(self):
        self._start_xvfb()
        self._start_buses()
        settings = self.home / ".config" / "xfce4" / "xfconf" / "xfce-perchannel-xml"
        settings.mkdir(parents=True)
        address_file = self.tmp / "session-manager"
        (settings / "xfce4-session.xml").write_text(
            SESSION_SETTINGS.format(address_file=address_file))
        # Nothing of the system's autostart folder (GNOME's and KDE's daemons
        # among it) joins the session.
        config_dirs = self.tmp / "xdg"
        config_dirs.mkdir()
        self.manager = self.start_helper(["xfce4-session"], "xfce4-session",
                                         env={"XDG_CONFIG_DIRS": str(config_dirs)})

        def address():
            if not self.manager.running:
                raise AssertionError(f"xfce4-session exited with {self.manager.returncode}:\n"
                                     f"{self.manager.log()}")
            text = address_file.read_text() if address_file.exists() else ""
            return re.match(r"local/.*,unix/", text) and text
        self.session_manager = wait_until(address, what="xfce4-session's address")
        wait_until(lambda: self._ok(["wmctrl", "-m"]), what="openbox")
        self._start_tray()

    def _base_env(self):
        env = super()._base_env()
        if self.session_manager:
            env["SESSION_MANAGER"] = self.session_manager
        return env

    def log_out(self):
        """End the session as the logout command does, without its dialog."""
        self.run("xfce4-session-logout", "--logout")

    def checkpoint(self):
        """Ask every client to save, as a session save does, without ending anything."""
        self.run("gdbus", "call", "--session", "--dest", "org.xfce.SessionManager",
                 "--object-path", "/org/xfce/SessionManager",
                 "--method", "org.xfce.Session.Manager.Checkpoint", "")

    def registered(self, win):
        """The client id the session manager gave the program of win, or None."""
        leader = self.prop_cardinals(win, "WM_CLIENT_LEADER", fmt="32x")
        return self.prop_text(leader[0], "SM_CLIENT_ID") if leader else None
