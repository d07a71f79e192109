# SPDX-License-Identifier: MIT
"""Records accessible-name changes as JSON lines, stamped on arrival.

    ticklisten.py LOG

Each line: {"t": <CLOCK_REALTIME ns on arrival>, "name": <new name>, "pid": <sender>}.
The time is taken first thing in the callback; everything else (the sender's
pid is a D-Bus round trip) comes after it. A {"ready": true} line says the
listener is registered. Needs Debian's python3 (pyatspi) and an AT-SPI bus.
"""

import json
import signal
import sys
import time


def main(log_path):
    import gi
    gi.require_version("Atspi", "2.0")
    import pyatspi

    out = open(log_path, "a", buffering=1, encoding="utf-8")
    pids = {}

    def on_event(event):
        t = time.clock_gettime_ns(time.CLOCK_REALTIME)
        record = {"t": t, "name": event.any_data if isinstance(event.any_data, str) else None}
        try:
            src = event.source
            app = src.get_application()
            key = app.name if app is not None else None
            if key not in pids:
                pids[key] = src.get_process_id()
            record["pid"] = pids[key]
            if record["name"] is None:
                record["name"] = src.name or ""
        except Exception:
            pass
        out.write(json.dumps(record, ensure_ascii=False) + "\n")

    pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name")
    out.write(json.dumps({"ready": True}) + "\n")
    signal.signal(signal.SIGTERM, lambda *_: pyatspi.Registry.stop())
    pyatspi.Registry.start()


if __name__ == "__main__":
    main(sys.argv[1])
