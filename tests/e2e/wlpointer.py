# SPDX-License-Identifier: MIT
"""A pointer for a wlroots compositor that has no input device (sway on its
headless backend), through the virtual-pointer protocol.

A headless sway has no seat capabilities, so XWayland gets no wl_pointer
and XTEST events (xdotool) never reach a window. A virtual pointer is a real
input device of the compositor: its motions and buttons go to the surface
under it, through XWayland to X clients, as a mouse's would.

The Wayland wire protocol is spoken directly (no bindings are packaged):
a message is the object id, then the size and opcode in one word, then the
arguments, each padded to four bytes.
"""

import os
import socket
import struct
import time

BTN_LEFT = 0x110
BUTTONS = {1: BTN_LEFT, 2: 0x112, 3: 0x111}  # X's numbers to the kernel's
MANAGER = "zwlr_virtual_pointer_manager_v1"

# Request opcodes.
DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
REGISTRY_BIND = 0
MANAGER_CREATE_VIRTUAL_POINTER = 0
POINTER_MOTION_ABSOLUTE, POINTER_BUTTON, POINTER_FRAME = 1, 2, 4


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


class _Client:
    """A connection to the compositor that binds one global of its registry."""

    def __init__(self, socket_path, interface, version):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(str(socket_path))
        self._next_id = 2  # 1 is wl_display
        self._buffer = b""
        registry = self._new_id()
        self._send(1, DISPLAY_GET_REGISTRY, struct.pack("=I", registry))
        globals_ = {}
        for obj, opcode, body in self._roundtrip():
            if obj == registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("=II", body)
                name_of = body[8:8 + length - 1].decode()
                offered = struct.unpack_from("=I", body, 8 + length + (-length % 4))[0]
                globals_[name_of] = (name, offered)
        if interface not in globals_:
            raise OSError(f"the compositor offers no {interface}")
        name, offered = globals_[interface]
        self.version = min(version, offered)
        self.bound = self._new_id()
        self._send(registry, REGISTRY_BIND, struct.pack("=I", name) + _string(interface)
                   + struct.pack("=II", self.version, self.bound))

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _new_id(self):
        self._next_id += 1
        return self._next_id - 1

    def _send(self, obj, opcode, args=b""):
        self.sock.sendall(struct.pack("=II", obj, ((8 + len(args)) << 16) | opcode) + args)

    def _roundtrip(self, timeout=10.0):
        """Events until the compositor has handled everything sent so far."""
        callback = self._new_id()
        self._send(1, DISPLAY_SYNC, struct.pack("=I", callback))
        events = []
        self.sock.settimeout(timeout)
        while True:
            while len(self._buffer) >= 8:
                obj, word = struct.unpack_from("=II", self._buffer)
                size = word >> 16
                if len(self._buffer) < size:
                    break
                body, self._buffer = self._buffer[8:size], self._buffer[size:]
                if obj == 1 and word & 0xFFFF == 0:  # wl_display.error
                    message = body[12:].rstrip(b"\0").decode(errors="replace")
                    raise OSError(f"Wayland error: {message}")
                if obj == callback:
                    return events
                events.append((obj, word & 0xFFFF, body))
            chunk = self.sock.recv(65536)
            if not chunk:
                raise OSError("the compositor closed the connection")
            self._buffer += chunk

    @staticmethod
    def _ms():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def drag(self, start, end, steps=10, step_delay=0.02):
        (x0, y0), (x1, y1) = start, end
        self.move(x0, y0)
        time.sleep(0.1)  # the surface gets the pointer's enter first
        self.button(True)
        for i in range(1, steps + 1):
            time.sleep(step_delay)
            self.move(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps))
        time.sleep(step_delay)
        self.button(False)

    def click(self, point, button=1):
        self.move(*point)
        time.sleep(0.1)
        self.button(True, BUTTONS[button])
        time.sleep(0.05)
        self.button(False, BUTTONS[button])


class VirtualPointer(_Client):
    """A pointer device of a wlroots compositor's default seat
    (zwlr_virtual_pointer_v1)."""

    def __init__(self, socket_path, size):
        super().__init__(socket_path, MANAGER, 1)
        self.size = size
        self.pointer = self._new_id()
        self._send(self.bound, MANAGER_CREATE_VIRTUAL_POINTER, struct.pack("=II", 0, self.pointer))
        self._roundtrip()

    def move(self, x, y):
        w, h = self.size
        self._send(self.pointer, POINTER_MOTION_ABSOLUTE,
                   struct.pack("=IIIII", self._ms(), int(x), int(y), w, h))
        self._send(self.pointer, POINTER_FRAME)
        self._roundtrip()

    def button(self, pressed, button=BTN_LEFT):
        self._send(self.pointer, POINTER_BUTTON, struct.pack("=III", self._ms(), button, int(pressed)))
        self._send(self.pointer, POINTER_FRAME)
        self._roundtrip()


class FakeInputPointer(_Client):
    """KWin's pointer for trusted clients (org_kde_kwin_fake_input; KWin
    lets any client use it with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1)."""

    AUTHENTICATE, BUTTON, MOTION_ABSOLUTE = 0, 2, 9

    def __init__(self, socket_path, size):
        super().__init__(socket_path, "org_kde_kwin_fake_input", 4)
        self.size = size
        self._send(self.bound, self.AUTHENTICATE, _string("zorelik tests") + _string("e2e"))
        self._roundtrip()

    def move(self, x, y):
        self._send(self.bound, self.MOTION_ABSOLUTE,
                   struct.pack("=ii", round(x * 256), round(y * 256)))
        self._roundtrip()

    def button(self, pressed, button=BTN_LEFT):
        self._send(self.bound, self.BUTTON, struct.pack("=II", button, int(pressed)))
        self._roundtrip()


if __name__ == "__main__":
    import sys
    with VirtualPointer(os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"]),
                        (1280, 800)) as p:
        p.drag((int(sys.argv[1]), int(sys.argv[2])), (int(sys.argv[3]), int(sys.argv[4])))
