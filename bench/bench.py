# SPDX-License-Identifier: MIT
"""Idle cost of the widget beside xclock, conky and a bare Qt 6 window.

Run through bench/run, which builds what is needed and passes the paths.
Everything runs on one private X desktop (tests/e2e/xsession.py): Xvfb
1280x800, openbox, trayer, a session bus and the AT-SPI bus.

Figures, per program:
  idle       CPU ms per minute (utime+stime of all threads, /proc/PID/stat),
             voluntary and involuntary context switches per second (summed
             over /proc/PID/task/*/status), peak RSS (VmHWM), and at the end
             USS and PSS (/proc/PID/smaps_rollup); also the X server's CPU
             while the program runs; median over --runs rounds.
  start      launch -> MapNotify of its top-level window on the root, from an
             event listener started before the launch; median of --launches.
  ticks      (the widget only, a run of its own, accessibility on) how long
             after the wall-clock second its time label's accessible name
             changed, from an AT-SPI listener; the listener's own delay is
             measured with the same path on bench-floor --probe.
  scale 2    (the widget only) the idle figures again on a desktop of twice
             the density: Xvfb 2560x1600 with QT_SCALE_FACTOR=2, the same
             layout in twice the pixels, beside the scale-1 rounds.
"""

import argparse
import contextlib
import datetime as dt
import json
import os
import platform
import re
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from xsession import XSession, WaitTimeout, wait_until  # noqa: E402

PYTHON = "/usr/bin/python3"  # Debian's: pyatspi and python-xlib
CLK_TCK = os.sysconf("SC_CLK_TCK")
TIME_IN_LABEL = re.compile(r"(\d{1,2}):(\d{2}):(\d{2})\s*([AaPp][Mm])?")

TARGETS = ["zorelik", "xclock", "conky", "floor", "naive"]
CLASSES = {"zorelik": "zorelik", "xclock": "xclock", "conky": "conky", "floor": "bench-floor",
           "naive": "bench-floor", "probe": "bench-floor"}
REFERENCES = ["xclock", "conky", "floor"]
# The high-DPI round: the 1280x800 desktop at twice the density.
SCALE2_SCREEN = (2560, 1600)
SCALE2_ENV = {"QT_SCALE_FACTOR": "2"}
LABELS = {
    "zorelik": "zorelik",
    "xclock": "xclock -digital -update 1",
    "conky": "conky (1 s ${time})",
    "floor": "Qt floor (empty window)",
    "naive": "naive 1 ms QTimer",
}


# ---- small helpers ---------------------------------------------------------

def percentile(values, p):
    """Linear interpolation between closest ranks (numpy's default)."""
    v = sorted(values)
    if not v:
        return None
    k = (len(v) - 1) * p / 100
    lo = int(k)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (k - lo)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


class Tail:
    """New complete lines of a file that another process appends to."""

    def __init__(self, path):
        self.path, self.offset, self.partial = Path(path), 0, ""

    def lines(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                f.seek(self.offset)
                chunk = f.read()
                self.offset = f.tell()
        except FileNotFoundError:
            return []
        text = self.partial + chunk
        *done, self.partial = text.split("\n")
        return done

    def json(self):
        out = []
        for line in self.lines():
            try:
                out.append(json.loads(line))
            except json.JSONDecodeError:
                pass  # a tool's stray output in the same log
        return out


def snapshot(pid):
    """CPU, context switches and memory of a process and all its threads."""
    stat = Path(f"/proc/{pid}/stat").read_text()
    fields = stat[stat.rindex(")") + 2:].split()
    snap = {"t": time.monotonic(), "ticks": int(fields[11]) + int(fields[12]),
            "vcs": 0, "ivcs": 0, "run_ns": 0, "threads": 0}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            status = Path(f"/proc/{pid}/task/{tid}/status").read_text()
            run_ns = int(Path(f"/proc/{pid}/task/{tid}/schedstat").read_text().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            continue  # a thread that ended meanwhile
        snap["vcs"] += int(re.search(r"^voluntary_ctxt_switches:\s+(\d+)", status, re.M)[1])
        snap["ivcs"] += int(re.search(r"^nonvoluntary_ctxt_switches:\s+(\d+)", status, re.M)[1])
        snap["run_ns"] += run_ns
        snap["threads"] += 1
    status = Path(f"/proc/{pid}/status").read_text()
    snap["hwm_kib"] = int(re.search(r"^VmHWM:\s+(\d+)", status, re.M)[1])
    snap["rss_kib"] = int(re.search(r"^VmRSS:\s+(\d+)", status, re.M)[1])
    snap["uss_kib"], snap["pss_kib"] = private_memory(pid)
    return snap


def private_memory(pid):
    """(USS, PSS) KiB of one process, from smaps_rollup; (None, None) if unreadable.

    USS is what only this process holds (it would be freed with it); PSS adds
    its share of the pages it shares, libraries and fonts mostly.
    """
    try:
        text = Path(f"/proc/{pid}/smaps_rollup").read_text()
    except OSError:
        return None, None

    def kib(name):
        m = re.search(rf"^{name}:\s+(\d+) kB", text, re.M)
        return int(m[1]) if m else 0
    return kib("Private_Clean") + kib("Private_Dirty"), kib("Pss")


def cpu_busy():
    """(busy, total) jiffies of the whole machine, from /proc/stat."""
    v = [int(x) for x in Path("/proc/stat").read_text().split("\n", 1)[0].split()[1:]]
    idle = v[3] + v[4]  # idle + iowait
    return sum(v) - idle, sum(v)


def busy_pct(a, b):
    return 100 * (b[0] - a[0]) / max(1, b[1] - a[1])


def wait_quiet(max_wait, threshold=25.0):
    """Wait up to max_wait s for a 2 s stretch with the machine under threshold % busy."""
    deadline = time.monotonic() + max_wait
    while True:
        a = cpu_busy()
        time.sleep(2)
        pct = busy_pct(a, cpu_busy())
        if pct < threshold or time.monotonic() >= deadline:
            return pct


def rates(a, b):
    seconds = b["t"] - a["t"]
    return {
        "seconds": round(seconds, 3),
        "cpu_ms_per_min": (b["ticks"] - a["ticks"]) * 1000 / CLK_TCK * 60 / seconds,
        "run_ms_per_min": (b["run_ns"] - a["run_ns"]) / 1e6 * 60 / seconds,
        "vcs_per_s": (b["vcs"] - a["vcs"]) / seconds,
        "ivcs_per_s": (b["ivcs"] - a["ivcs"]) / seconds,
        "peak_rss_mib": b["hwm_kib"] / 1024,
        "uss_mib": None if b["uss_kib"] is None else b["uss_kib"] / 1024,
        "pss_mib": None if b["pss_kib"] is None else b["pss_kib"] / 1024,
        "threads": [a["threads"], b["threads"]],
    }


# ---- the programs ------------------------------------------------------------

class Bench:
    def __init__(self, session, args):
        self.s = session
        self.args = args
        self.install = session.install(binary=args.zorelik)
        self.xvfb = next(p for p in session.procs if p.name == "xvfb")
        maps = session.start_helper([PYTHON, HERE / "maplisten.py"], "maplisten")
        self.maps = Tail(maps.log_path)
        self.maps_proc = maps
        wait_until(lambda: any(r.get("ready") for r in self.maps.json()) or
                   (not maps.running and _die(f"map listener died:\n{maps.log()}")),
                   what="the map listener")

    def argv(self, target):
        return {
            "zorelik": [self.install.exe],
            "xclock": ["xclock", "-digital", "-update", "1"],
            "conky": ["conky", "-c", HERE / "conky.conf"],
            "floor": [self.args.floor],
            "naive": [self.args.floor, "--naive"],
            "probe": [self.args.floor, "--probe"],
        }[target]

    def start(self, target, env=None):
        """Start a program; returns (proc, launch time in monotonic ns)."""
        if target == "zorelik" and self.install.ini.exists():
            self.install.ini.unlink()  # every start is a first start
        self.maps.json()  # drop older map events
        t0 = time.monotonic_ns()
        proc = self.s.start_helper(self.argv(target), target, env=env)
        return proc, t0

    def wait_mapped(self, target, proc, t0, timeout=20.0):
        """Monotonic ns at which the program's top-level window mapped."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for r in self.maps.json():
                # conky sets no _NET_WM_PID, nor does xclock always under valgrind;
                # one program runs at a time, so its class is enough then.
                mine = r.get("pid") == proc.pid or (
                    r.get("pid") is None and (r.get("class") or [None])[0] == CLASSES[target])
                if mine and r["t"] >= t0:
                    return r["t"]
            if not proc.running:
                raise RuntimeError(f"{target} exited with {proc.returncode}:\n{proc.log()[-2000:]}")
            time.sleep(0.002)
        raise WaitTimeout(f"{target}: no window mapped within {timeout:g} s")

    def stop(self, proc):
        proc.stop()
        self.s.procs.remove(proc)

    # ---- figures ---------------------------------------------------------

    def idle(self, target, env=None):
        if self.args.wait_quiet:
            wait_quiet(self.args.wait_quiet)
        proc, t0 = self.start(target, env=env)
        try:
            self.wait_mapped(target, proc, t0)
            time.sleep(self.args.settle)
            a, xa, ma = snapshot(proc.pid), snapshot(self.xvfb.pid), cpu_busy()
            time.sleep(self.args.idle)
            b, xb, mb = snapshot(proc.pid), snapshot(self.xvfb.pid), cpu_busy()
            if not proc.running:
                raise RuntimeError(f"{target} ended during the idle run:\n{proc.log()[-2000:]}")
        finally:
            self.stop(proc)
        r = rates(a, b)
        r["xvfb_ms_per_min"] = rates(xa, xb)["run_ms_per_min"]
        # What a tick costs also lands in the X server: the two side by side.
        r["with_x_ms_per_min"] = r["run_ms_per_min"] + r["xvfb_ms_per_min"]
        r["machine_busy_pct"] = busy_pct(ma, mb)
        return r

    def instructions(self, target, seconds):
        """User-space instructions per minute while idle, counted by callgrind.

        Unlike CPU time this does not grow when other work shares the CPUs.
        """
        out = self.s.tmp / f"callgrind-{target}.out"
        self.maps.json()
        t0 = time.monotonic_ns()
        # Counting does not depend on priority; valgrind is busy, so no real-time.
        unboost = ["chrt", "--other", "0"] if self.args.boosted else []
        proc = self.s.start_helper([*unboost, "valgrind", "--tool=callgrind",
                                    f"--callgrind-out-file={out}",
                                    "--dump-instr=no", *self.argv(target)], f"callgrind-{target}")
        try:
            self.wait_mapped(target, proc, t0, timeout=180)
            time.sleep(max(self.args.settle, 5))  # slower start under valgrind
            subprocess.run(["callgrind_control", "-z", str(proc.pid)], capture_output=True,
                           check=True, timeout=60)
            time.sleep(seconds)
            subprocess.run(["callgrind_control", "-d", "idle", str(proc.pid)],
                           capture_output=True, check=True, timeout=60)
            dump = Path(f"{out}.1")
            wait_until(lambda: dump.exists() and "summary:" in dump.read_text(errors="replace"),
                       what="the callgrind dump")
            ir = int(re.search(r"^summary:\s+(\d+)", dump.read_text(errors="replace"), re.M)[1])
        finally:
            self.stop(proc)
        return ir * 60 / seconds / 1e6

    def desktop_idle(self):
        """The X server alone: what the programs' X server figures sit on."""
        xa, ma = snapshot(self.xvfb.pid), cpu_busy()
        time.sleep(self.args.idle)
        return {"xvfb_ms_per_min": rates(xa, snapshot(self.xvfb.pid))["run_ms_per_min"],
                "machine_busy_pct": busy_pct(ma, cpu_busy())}

    def launch(self, target):
        if self.args.wait_quiet:
            wait_quiet(self.args.wait_quiet)
        proc, t0 = self.start(target)
        try:
            t_map = self.wait_mapped(target, proc, t0)
        finally:
            self.stop(proc)
        time.sleep(0.2)  # let the window manager forget it
        return (t_map - t0) / 1e6

    def quiet_writes(self, seconds):
        """The widget's first X write of each second with nothing attached.

        No accessibility listener runs (it would query the program as it
        ticks), so this is the precision figure; the run with the listener
        checks the texts.
        """
        proc, t0 = self.start("zorelik")
        try:
            self.wait_mapped("zorelik", proc, t0)
            time.sleep(self.args.settle)
            start_wall = time.clock_gettime_ns(time.CLOCK_REALTIME)
            perf_data = self.s.tmp / "quiet.perf"
            perf = start_writev_trace(proc.pid, perf_data)
            ma = cpu_busy()
            time.sleep(seconds + 0.5)
            mb = cpu_busy()
            writes = stop_writev_trace(perf, perf_data, proc.pid)
        finally:
            self.stop(proc)
        result = analyse_writes(writes, start_wall, seconds)
        result["machine_busy_pct"] = busy_pct(ma, mb)
        return result

    def ticks(self, seconds, probe_seconds):
        """Tick offsets of the widget, then the listener's delay on the probe."""
        if self.args.wait_quiet:
            wait_quiet(self.args.wait_quiet)
        quiet = self.quiet_writes(seconds)
        log = self.s.tmp / "ticks.jsonl"
        listener = self.s.start_helper([PYTHON, HERE / "ticklisten.py", log], "ticklisten")
        events = Tail(log)
        try:
            wait_until(lambda: any(r.get("ready") for r in events.json()) or
                       (not listener.running and _die(f"tick listener died:\n{listener.log()}")),
                       what="the AT-SPI listener")
            a11y = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

            proc, t0 = self.start("zorelik", env=a11y)
            try:
                self.wait_mapped("zorelik", proc, t0)
                time.sleep(self.args.settle)
                events.json()
                start_wall = time.clock_gettime_ns(time.CLOCK_REALTIME)
                perf_data = self.s.tmp / "ticks.perf"
                perf = start_writev_trace(proc.pid, perf_data)
                a, ma = snapshot(proc.pid), cpu_busy()
                time.sleep(seconds + 0.5)
                b, mb = snapshot(proc.pid), cpu_busy()
                got = [r for r in events.json() if r.get("t", 0) >= start_wall]
                writes = stop_writev_trace(perf, perf_data, proc.pid)
            finally:
                self.stop(proc)
            tick = analyse_ticks([r for r in got if r.get("pid") in (proc.pid, None)],
                                 seconds)
            tick["x_writes"] = analyse_writes(writes, start_wall, seconds)
            tick["x_writes_quiet"] = quiet
            tick["cost_with_listener"] = rates(a, b)
            tick["machine_busy_pct"] = busy_pct(ma, mb)

            probe_proc, t0 = self.start("probe", env=a11y)
            try:
                self.wait_mapped("probe", probe_proc, t0)
                time.sleep(self.args.settle)
                events.json()
                time.sleep(probe_seconds + 1.0)
                got = events.json()
            finally:
                self.stop(probe_proc)
            sent = {}
            for line in probe_proc.log().splitlines():
                m = re.match(r"^(\d+) (probe \d+)$", line)
                if m:
                    sent[m[2]] = int(m[1])
            delays = [(r["t"] - sent[r["name"]]) / 1e6 for r in got
                      if r.get("name") in sent]
            tick["listener_delay_ms"] = summary(delays)
            tick["listener_delays_ms"] = delays
            return tick
        finally:
            self.stop(listener)


def start_writev_trace(pid, path):
    """perf: each writev of the main thread (its X requests).

    This perf refuses CLOCK_REALTIME, so it stamps with CLOCK_MONOTONIC and the
    times are moved to the wall clock by the offset between the two.
    """
    try:
        perf = subprocess.Popen(["perf", "record", "-q", "-k", "CLOCK_MONOTONIC",
                                 "-e", "syscalls:sys_enter_writev", "-t", str(pid),
                                 "-o", str(path)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
    except OSError:
        return None
    time.sleep(0.3)  # let it attach
    return perf


def stop_writev_trace(perf, path, pid):
    """Wall-clock ns of the traced writevs; [] when perf is missing or failed."""
    if perf is None:
        return []
    perf.send_signal(signal.SIGINT)
    try:
        perf.wait(30)
    except subprocess.TimeoutExpired:
        perf.kill()
        perf.wait()
        return []
    try:
        text = subprocess.run(["perf", "script", "--ns", "-F", "tid,time", "-i", str(path)],
                              capture_output=True, text=True, timeout=60).stdout
    except (OSError, subprocess.SubprocessError):
        return []
    wall_minus_mono = time.clock_gettime_ns(time.CLOCK_REALTIME) - time.monotonic_ns()
    times = []
    for line in text.splitlines():
        m = re.match(r"^\s*(\d+)\s+(\d+)\.(\d{9}):", line)
        if m and int(m[1]) == pid:
            times.append(int(m[2]) * 1_000_000_000 + int(m[3]) + wall_minus_mono)
    return times


def analyse_writes(times, start_ns, seconds):
    """For each whole second in the window, the first X write after it began."""
    first = {}
    for t in sorted(times):
        second = t // 1_000_000_000
        if t >= start_ns and second not in first:
            first[second] = (t - second * 1_000_000_000) / 1e6
    seconds_seen = sorted(first)[:seconds]
    offsets = [first[sec] for sec in seconds_seen]
    return {"offset_ms": summary(offsets), "offsets_ms": offsets}


def _die(message):
    raise RuntimeError(message)


def summary(values):
    if not values:
        return {"n": 0}
    return {"n": len(values), "p50": percentile(values, 50), "p99": percentile(values, 99),
            "max": max(values), "min": min(values)}


def analyse_ticks(records, seconds):
    """Offsets of each label change from its wall-clock second; skips and doubles."""
    shown = []
    for r in records:
        m = TIME_IN_LABEL.search(r.get("name") or "")
        if not m:
            continue
        h, mi, s = int(m[1]), int(m[2]), int(m[3])
        if m[4]:
            h = h % 12 + (12 if m[4].lower() == "pm" else 0)
        t = r["t"] / 1e9
        local = dt.datetime.fromtimestamp(t)
        midnight = local.replace(hour=0, minute=0, second=0, microsecond=0).timestamp()
        arrived = t - midnight
        label = h * 3600 + mi * 60 + s
        offset = (arrived - label + 43200) % 86400 - 43200
        shown.append({"t": r["t"], "label": label, "text": r["name"], "offset_ms": offset * 1000})
    shown = shown[:seconds]
    offsets = [x["offset_ms"] for x in shown]
    skipped = doubled = 0
    for prev, cur in zip(shown, shown[1:]):
        step = (cur["label"] - prev["label"]) % 86400
        if step == 0:
            doubled += 1
        elif step > 1:
            skipped += step - 1
    return {"ticks": len(shown), "offset_ms": summary(offsets), "skipped": skipped,
            "doubled": doubled, "early": sum(1 for o in offsets if o < 0),
            "samples": shown}


# ---- the report ----------------------------------------------------------------

def fmt(v, digits=1):
    if v is None:
        return "–"
    return f"{v:.{digits}f}"


def ratio(v, ref):
    if v is None or not ref:
        return "–"
    return f"×{v / ref:.2f}"


FIGURES = [  # key, heading, unit, digits
    ("cpu_ms_per_min", "CPU per minute (utime+stime, all threads)", "ms/min", 0),
    ("run_ms_per_min", "CPU per minute (schedstat run time, ns resolution)", "ms/min", 1),
    ("vcs_per_s", "Voluntary context switches (all threads)", "/s", 2),
    ("ivcs_per_s", "Involuntary context switches (all threads)", "/s", 2),
    ("peak_rss_mib", "Peak RSS (VmHWM)", "MiB", 1),
    ("uss_mib", "USS at the end of the run (Private_Clean + Private_Dirty)", "MiB", 1),
    ("pss_mib", "PSS at the end of the run (shared pages split among their users)", "MiB", 1),
    ("start_ms", "Start to first mapped window", "ms", 1),
    ("xvfb_ms_per_min", "X server CPU while it runs (schedstat)", "ms/min", 1),
    ("with_x_ms_per_min", "CPU per minute with its X server's (schedstat, both)", "ms/min", 1),
    ("ir_per_min", "User-space instructions per minute while idle (callgrind; load-independent)",
     "M/min", 2),
]


def targets(med, tick):
    z = {k: med["zorelik"].get(k) for k in med["zorelik"]}
    out = []

    def add(name, figure, limit, met):
        out.append({"target": name, "figure": figure, "limit": limit,
                    "met": None if met is None else bool(met)})

    def at_most(name, key, ref, unit, digits, limit):
        """zorelik's figure against limit(the reference program's), both from this run."""
        v, r = z.get(key), med[ref].get(key)
        lim = None if r is None else limit(r)
        add(name, f"{fmt(v, digits)} {unit} ({ref} {fmt(r, digits)})",
            "–" if lim is None else f"{fmt(lim, digits)} {unit}",
            None if v is None or lim is None else v <= lim)

    v = z.get("vcs_per_s")
    add("voluntary ctx switches ≤ 2.5/s (all threads)", f"{fmt(v, 2)}/s", "2.5/s",
        None if v is None else v <= 2.5)
    at_most("CPU/min ≤ xclock's", "cpu_ms_per_min", "xclock", "ms/min", 0, lambda x: x)
    at_most("CPU/min with the X server's ≤ xclock's", "with_x_ms_per_min", "xclock", "ms/min",
            1, lambda x: x)
    at_most("CPU/min ≤ 1/10 of the naive timer's", "cpu_ms_per_min", "naive", "ms/min", 0,
            lambda n: n / 10)
    at_most("instructions/min ≤ xclock's (callgrind)", "ir_per_min", "xclock", "M/min", 2,
            lambda x: x)
    # The repaint's X write is when the new text leaves the program; the AT-SPI
    # arrival carries the listener's delay on top, so it is shown beside it.
    o = tick.get("offset_ms", {}) if tick else {}
    w = tick.get("x_writes_quiet", {}).get("offset_ms", {}) if tick else {}
    if not w.get("n"):
        w = tick.get("x_writes", {}).get("offset_ms", {}) if tick else {}
    if o.get("n"):
        clean = tick["skipped"] == 0 and tick["doubled"] == 0 and tick["ticks"] >= tick["wanted"]
        p99 = w["p99"] if w.get("n") else o["p99"]
        add(f"tick p99 ≤ 2 ms, no second skipped or doubled over {tick['wanted']} ticks",
            f"p99 {fmt(p99, 2)} ms ({'X write' if w.get('n') else 'AT-SPI arrival'}; "
            f"AT-SPI arrival p99 {fmt(o['p99'], 2)} ms) over {tick['ticks']} ticks, "
            f"{tick['skipped']} skipped, {tick['doubled']} doubled", "2 ms",
            p99 <= 2.0 and clean)
    else:
        add("tick p99 ≤ 2 ms, no second skipped or doubled", "no ticks seen", "2 ms", None)
    at_most("start-to-map ≤ 1.10 × the floor's", "start_ms", "floor", "ms", 1,
            lambda f: 1.10 * f)
    at_most("USS ≤ floor + 2 MiB", "uss_mib", "floor", "MiB", 1, lambda f: f + 2)
    at_most("peak RSS ≤ floor + 4 MiB", "peak_rss_mib", "floor", "MiB", 1, lambda f: f + 4)
    return out


def render(result):
    a = result["settings"]
    m = result["machine"]
    med = result["median"]
    lines = [f"# Idle cost: zorelik beside its peers, {result['date']}", ""]
    if a["short"]:
        lines += ["**Smoke run (--short): the figures are too short to mean anything.**", ""]
    lines += figures_table(result)
    lines += [
        f"- Machine: {m['cpus']} CPUs, kernel {m['kernel']}, Qt {m['qt']}, Debian {m['debian']}.",
        f"- zorelik: {m['zorelik']} (source {m['source']}).",
        f"- Desktop: Xvfb 1280x800 + openbox + trayer + session bus + AT-SPI bus; "
        f"one program at a time; "
        + (f"desktop, programs and listeners as SCHED_FIFO {a['boosted']} (callgrind runs "
           f"normal), so that other work on the machine does not delay their ticks."
           if a.get("boosted") else "normal priority."),
        f"- Idle: {a['idle']:g} s after a {a['settle']:g} s settle, median of {a['runs']} "
        f"rounds (programs interleaved); start: median of {a['launches']} launches after one "
        f"warm-up; ticks: {a['ticks']} s.",
        f"- Load average at start / end: {m['load_start']} / {m.get('load_end', '?')}. "
        f"\"machine busy\" is the whole machine's CPU use (all CPUs, this benchmark "
        f"included) during each idle run: anything well above a few % means other work "
        f"shared the CPUs and the timings are inflated.",
        "",
        "## Summary (medians)",
        "",
        "| program | CPU ms/min | CPU ms/min (schedstat) | vol cs/s | invol cs/s | "
        "peak RSS MiB | USS MiB | PSS MiB | start→map ms | X server ms/min | "
        "with X server ms/min | M instr/min | machine busy % |",
        "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|",
    ]
    for t in TARGETS:
        v = med[t]
        lines.append(f"| {LABELS[t]} | {fmt(v.get('cpu_ms_per_min'), 0)} | "
                     f"{fmt(v.get('run_ms_per_min'))} | {fmt(v.get('vcs_per_s'), 2)} | "
                     f"{fmt(v.get('ivcs_per_s'), 2)} | {fmt(v.get('peak_rss_mib'))} | "
                     f"{fmt(v.get('uss_mib'))} | {fmt(v.get('pss_mib'))} | "
                     f"{fmt(v.get('start_ms'))} | {fmt(v.get('xvfb_ms_per_min'))} | "
                     f"{fmt(v.get('with_x_ms_per_min'))} | {fmt(v.get('ir_per_min'), 2)} | "
                     f"{fmt(v.get('machine_busy_pct'), 0)} |")
    if result.get("desktop"):
        d = result["desktop"]
        lines.append(f"| (no program: desktop alone) | | | | | | | | | "
                     f"{fmt(d['xvfb_ms_per_min'])} | | | {fmt(d.get('machine_busy_pct'), 0)} |")
    lines += ["", "## Ratios", ""]
    for key, heading, unit, digits in FIGURES:
        lines += [f"### {heading} ({unit})", "",
                  "| program | median | all runs | ×xclock | ×conky | ×floor |",
                  "|---|--:|---|--:|--:|--:|"]
        for t in TARGETS:
            v = med[t].get(key)
            runs = ", ".join(fmt(x, digits) for x in result["runs"][t].get(key, []))
            refs = " | ".join(ratio(v, med[r].get(key)) for r in REFERENCES)
            lines.append(f"| {LABELS[t]} | {fmt(v, digits)} | {runs} | {refs} |")
        lines.append("")
    tick = result.get("ticks")
    if tick and tick.get("ticks"):
        o, d = tick["offset_ms"], tick["listener_delay_ms"]
        w = tick.get("x_writes", {}).get("offset_ms", {})
        q = tick.get("x_writes_quiet", {}).get("offset_ms", {})
        c = tick["cost_with_listener"]
        lines += ["## Tick precision (zorelik, its own runs)", "",
                  "When zorelik's main thread first wrote to the X server in each second "
                  "(its repaint; a kernel tracepoint, nothing added to the program): first in "
                  "a run with nothing attached (the figure), then in a run with an AT-SPI "
                  "listener, which also records the time label's name changes (raw: includes "
                  "the listener's delay) to check that no second is skipped or shown twice.",
                  "", "| | n | p50 ms | p99 ms | max ms | min ms |", "|---|--:|--:|--:|--:|--:|",
                  f"| zorelik's first X write of each second, nothing attached | "
                  f"{q.get('n', 0)} | {fmt(q.get('p50'), 2)} | {fmt(q.get('p99'), 2)} | "
                  f"{fmt(q.get('max'), 2)} | {fmt(q.get('min'), 2)} |",
                  f"| zorelik label change, raw | {o.get('n', 0)} | {fmt(o.get('p50'), 2)} | "
                  f"{fmt(o.get('p99'), 2)} | {fmt(o.get('max'), 2)} | {fmt(o.get('min'), 2)} |",
                  f"| zorelik's first X write of each second, listener attached | "
                  f"{w.get('n', 0)} | {fmt(w.get('p50'), 2)} | {fmt(w.get('p99'), 2)} | "
                  f"{fmt(w.get('max'), 2)} | {fmt(w.get('min'), 2)} |",
                  f"| listener delay (bench-floor --probe: setText → arrival) | {d.get('n', 0)} | "
                  f"{fmt(d.get('p50'), 2)} | {fmt(d.get('p99'), 2)} | {fmt(d.get('max'), 2)} | "
                  f"{fmt(d.get('min'), 2)} |", "",
                  f"- {tick['ticks']} ticks seen of {tick['wanted']}; {tick['skipped']} seconds "
                  f"skipped, {tick['doubled']} shown twice, {tick['early']} changed before "
                  f"their second.",
                  f"- Net of the listener's median delay, p99 ≈ "
                  f"{fmt(o['p99'] - d['p50'], 2) if o.get('n') and d.get('n') else '–'} ms.",
                  f"- Machine busy during the quiet run: "
                  f"{fmt(tick.get('x_writes_quiet', {}).get('machine_busy_pct'), 0)} %, during "
                  f"the listener's run: {fmt(tick.get('machine_busy_pct'), 0)} %.",
                  f"- zorelik's own cost during this run (accessibility on, listener attached): "
                  f"{fmt(c['cpu_ms_per_min'], 0)} ms/min CPU "
                  f"({fmt(c['run_ms_per_min'])} by schedstat), {fmt(c['vcs_per_s'], 2)} voluntary "
                  f"cs/s, peak RSS {fmt(c['peak_rss_mib'])} MiB.", ""]
        if result.get("plot"):
            lines += [f"![tick offsets]({Path(result['plot']).name})", ""]
    lines += ["## Targets", "", "| target | measured | limit | met |", "|---|---|---|---|"]
    for t in result["targets"]:
        met = {True: "yes", False: "**no**", None: "–"}[t["met"]]
        lines.append(f"| {t['target']} | {t['figure']} | {t['limit']} | {met} |")
    lines.append("")
    return "\n".join(lines)


def figures_table(result):
    """The medians worth quoting elsewhere, with when and where they were taken."""
    m, a, med = result["machine"], result["settings"], result["median"]
    lines = ["## Figures", "",
             f"Measured {result['date']} on {m['cpus']} CPUs ({m.get('cpu_model') or '?'}), "
             f"Linux {m['kernel']}, Qt {m['qt']}, Xvfb + openbox; medians of {a['runs']} × "
             f"{a['idle']:g} s idle and {a['launches']} starts"
             + (f"; callgrind over {a['callgrind']:g} s." if a.get("callgrind") else "."),
             "",
             "| program | CPU ms/min | with X server ms/min | M instr/min | vol cs/s | "
             "peak RSS MiB | USS MiB | PSS MiB | start→map ms |",
             "|---|--:|--:|--:|--:|--:|--:|--:|--:|"]
    for t in TARGETS:
        v = med[t]
        lines.append(f"| {LABELS[t]} | {fmt(v.get('cpu_ms_per_min'), 0)} | "
                     f"{fmt(v.get('with_x_ms_per_min'))} | "
                     f"{fmt(v.get('ir_per_min'), 2)} | {fmt(v.get('vcs_per_s'), 2)} | "
                     f"{fmt(v.get('peak_rss_mib'))} | {fmt(v.get('uss_mib'))} | "
                     f"{fmt(v.get('pss_mib'))} | {fmt(v.get('start_ms'))} |")
    lines.append("")
    lines += scale_table(result)
    if result.get("figures_plot"):
        lines += [f"![idle cost figures]({Path(result['figures_plot']).name})", ""]
    return lines


def scale_table(result):
    """zorelik's idle cost at scale 1 and at scale 2: its CPU (schedstat run
    time of all threads, kernel time included) and its X server's meanwhile."""
    s2 = result.get("scale2")
    if not s2:
        return []
    one, two = result["median"]["zorelik"], s2["median"]
    w, h = s2["screen"]
    env = " ".join(f"{k}={v}" for k, v in s2["env"].items())
    lines = ["| zorelik idle | screen | CPU ms/min (schedstat) | X server ms/min | together | "
             "vol cs/s | peak RSS MiB | USS MiB |",
             "|---|---|--:|--:|--:|--:|--:|--:|"]
    for label, screen, v in (("scale 1", "1280x800", one), (f"scale 2 ({env})", f"{w}x{h}", two)):
        run, x = v.get("run_ms_per_min"), v.get("xvfb_ms_per_min")
        both = None if run is None or x is None else run + x
        lines.append(f"| {label} | {screen} | {fmt(run)} | {fmt(x)} | {fmt(both)} | "
                     f"{fmt(v.get('vcs_per_s'), 2)} | {fmt(v.get('peak_rss_mib'))} | "
                     f"{fmt(v.get('uss_mib'))} |")
    d1, d2 = result.get("desktop") or {}, s2.get("desktop") or {}
    lines += ["", f"The X server alone: {fmt(d1.get('xvfb_ms_per_min'))} ms/min at 1280x800, "
              f"{fmt(d2.get('xvfb_ms_per_min'))} ms/min at {w}x{h}.", ""]
    return lines


def plot(tick, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return None
    fig, ax = plt.subplots(figsize=(8, 3.5), dpi=100)
    offsets = [s["offset_ms"] for s in tick["samples"]]
    ax.plot(range(1, len(offsets) + 1), offsets, "o-", ms=3, label="zorelik label change (raw)")
    writes = tick.get("x_writes", {}).get("offsets_ms") or []
    if writes:
        ax.plot(range(1, len(writes) + 1), writes, "s-", ms=3, lw=0.8,
                label="zorelik X write, listener attached")
    quiet = tick.get("x_writes_quiet", {}).get("offsets_ms") or []
    if quiet:
        ax.plot(range(1, len(quiet) + 1), quiet, "d-", ms=3, lw=0.8,
                label="zorelik X write, nothing attached")
    delays = tick.get("listener_delays_ms") or []
    if delays:
        ax.plot(range(1, len(delays) + 1), delays, "x", ms=4, color="grey",
                label="listener delay (probe)")
    ax.axhline(2.0, color="red", lw=0.8, ls="--", label="2 ms")
    ax.set_xlabel("tick")
    ax.set_ylabel("ms after the second")
    ax.set_ylim(bottom=min(0, min(offsets, default=0)))
    ax.legend(loc="upper right", fontsize=8)
    ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)
    return str(path)


# The naive timer dwarfs the others' CPU and instructions; it gets a note, not a bar.
BAR_PROGRAMS = ["zorelik", "xclock", "conky", "floor"]
OURS, PEERS = "#1f6fb4", "#a8a8a8"


def plot_figures(result, path):
    """One picture of the figures: tick latency, CPU, instructions and memory."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return None
    med, m = result["median"], result["machine"]
    fig, ((ticks_ax, cpu_ax), (ir_ax, mem_ax)) = plt.subplots(2, 2, figsize=(10, 7), dpi=100)
    names = [t if t != "floor" else "Qt floor" for t in BAR_PROGRAMS]

    def note(ax, text, where=(0.98, 0.96), ha="right"):
        ax.text(*where, text, transform=ax.transAxes, ha=ha, va="top", fontsize=8,
                color="#444444")

    def bold_ours(ax):
        ax.set_xticks(range(len(names)), names)
        ax.set_xlim(-0.6, len(names) - 0.4)
        ax.get_xticklabels()[BAR_PROGRAMS.index("zorelik")].set_fontweight("bold")

    def bars(ax, key, digits, unit, short_unit, title):
        values = [med[t].get(key) for t in BAR_PROGRAMS]
        ax.set_title(title, fontsize=10, loc="left")
        ax.set_ylabel(unit)
        bold_ours(ax)
        ax.grid(axis="y", alpha=0.3)
        if all(v is None for v in values):
            note(ax, "not measured in this run", where=(0.5, 0.55), ha="center")
            ax.set_yticks([])
            return
        shown = ax.bar(range(len(values)), [v or 0 for v in values], width=0.6,
                       color=[OURS if t == "zorelik" else PEERS for t in BAR_PROGRAMS])
        ax.bar_label(shown, [fmt(v, digits) for v in values], padding=2, fontsize=8)
        ax.set_ylim(0, max(v or 0 for v in values) * 1.15 or 1)  # room for the labels
        n = med["naive"].get(key)
        if n is not None:
            ax.set_xlabel(f"not drawn: naive 1 ms QTimer, {fmt(n, digits)} {short_unit}",
                          fontsize=8, color="#444444")

    # (a) the precision figure: the repaint's X write, nothing attached
    tick = result.get("ticks") or {}
    quiet = tick.get("x_writes_quiet", {}).get("offsets_ms") or []
    ticks_ax.set_title("(a) zorelik: repaint after each second", fontsize=10, loc="left")
    ticks_ax.axhline(2.0, color="#c0392b", lw=0.9, ls="--")
    ticks_ax.text(0.01, 2.0, " 2 ms", transform=ticks_ax.get_yaxis_transform(),
                  va="bottom", fontsize=8, color="#c0392b")
    # A stray late tick would flatten the rest against the 2 ms line: the scale
    # stops at 10 ms and those beyond sit on the edge with their value.
    top = min(max([2.6, *quiet]), 10.0) * 1.25  # room for the note
    if quiet:
        seconds = range(1, len(quiet) + 1)
        ticks_ax.plot(seconds, [min(v, top) for v in quiet], "o-", ms=3, lw=0.8, color=OURS)
        for x, v in zip(seconds, quiet):
            if v > top:
                ticks_ax.plot(x, top, "^", ms=6, color="#c0392b", clip_on=False)
                ticks_ax.annotate(f"{v:.0f} ms", (x, top), xytext=(4, -10),
                                  textcoords="offset points", fontsize=7, color="#c0392b")
        q = summary(quiet)
        note(ticks_ax, f"p50 {fmt(q['p50'], 2)} ms, p99 {fmt(q['p99'], 2)} ms, "
                       f"max {fmt(q['max'], 2)} ms")
        ticks_ax.set_xlim(0.5, len(quiet) + 0.5)
        ticks_ax.xaxis.get_major_locator().set_params(integer=True)
    else:
        note(ticks_ax, "not measured in this run", where=(0.5, 0.55), ha="center")
    ticks_ax.set_ylim(0, top)
    ticks_ax.set_xlabel("second of the run")
    ticks_ax.set_ylabel("first X write, ms after the second")
    ticks_ax.grid(alpha=0.3)

    bars(cpu_ax, "cpu_ms_per_min", 0, "CPU ms per minute", "ms/min", "(b) CPU per idle minute")
    bars(ir_ax, "ir_per_min", 2, "M instructions per minute", "M/min",
         "(c) instructions per idle minute (callgrind)")

    # (d) memory: peak RSS beside what only the program holds
    mem_ax.set_title("(d) memory", fontsize=10, loc="left")
    mem_ax.set_ylabel("MiB")
    bold_ours(mem_ax)
    mem_ax.grid(axis="y", alpha=0.3)
    for i, (key, label, colour) in enumerate([("peak_rss_mib", "peak RSS", "#9ecae1"),
                                              ("uss_mib", "USS (private)", OURS)]):
        values = [med[t].get(key) for t in BAR_PROGRAMS]
        shown = mem_ax.bar([x + (i - 0.5) * 0.38 for x in range(len(values))],
                           [v or 0 for v in values], width=0.38, color=colour, label=label)
        mem_ax.bar_label(shown, [fmt(v) for v in values], padding=2, fontsize=8)
    mem_ax.set_ylim(0, max(med[t].get("peak_rss_mib") or 1 for t in BAR_PROGRAMS) * 1.15)
    mem_ax.legend(loc="upper right", fontsize=8)

    title = (f"zorelik idle cost beside its peers, {result['date']}: {m['cpus']} CPUs, "
             f"Linux {m['kernel']}, Qt {m['qt']}")
    if result["settings"]["short"]:
        title += " (smoke run: not meaningful)"
    fig.suptitle(title, fontsize=10)
    fig.tight_layout(rect=(0, 0, 1, 0.96))
    fig.savefig(path)
    plt.close(fig)
    return str(path)


# ---- main ------------------------------------------------------------------------

def scale2_round(args):
    """The widget's idle rounds on a desktop of twice the density, and that
    desktop's X server alone."""
    runs = {}
    with XSession(size=SCALE2_SCREEN) as s:
        b = Bench(s, args)
        for rnd in range(args.runs):
            log(f"scale 2 idle round {rnd + 1}/{args.runs}: zorelik")
            for k, v in b.idle("zorelik", env=SCALE2_ENV).items():
                runs.setdefault(k, []).append(v)
        log("scale 2 idle: the desktop alone")
        desktop = b.desktop_idle()
    return {"screen": list(SCALE2_SCREEN), "env": SCALE2_ENV, "runs": runs,
            "median": {k: median(v) for k, v in runs.items() if k != "threads"},
            "desktop": desktop}


def versus(args):
    """The widget and xclock alone, in many short idle rounds, each pair in
    turn order swapped: a machine whose speed drifts (a virtual machine's
    neighbours) then weighs on both alike, and the pairs' ratios show it."""
    pairs = []
    with XSession() as s:
        b = Bench(s, args)
        for rnd in range(args.versus):
            order = ["zorelik", "xclock"] if rnd % 2 == 0 else ["xclock", "zorelik"]
            pair = {}
            for t in order:
                log(f"versus round {rnd + 1}/{args.versus}: {t}")
                pair[t] = b.idle(t)
            pairs.append(pair)
    return pairs


def render_versus(result):
    pairs, m = result["pairs"], result["machine"]
    key = "with_x_ms_per_min"
    ratios = [p["zorelik"][key] / p["xclock"][key] for p in pairs if p["xclock"][key]]
    lighter = sum(1 for p in pairs if p["zorelik"][key] < p["xclock"][key])
    lines = [
        f"# The widget against xclock, {result['date']}",
        "",
        f"{len(pairs)} pairs of {result['settings']['idle']:g} s idle rounds after a "
        f"{result['settings']['settle']:g} s settle, the order swapped at each pair; "
        f"{m['cpus']} CPUs ({m['cpu_model']}), Linux {m['kernel']}, Qt {m['qt']}; "
        f"zorelik from {m['source']}. CPU is schedstat run time of all threads (kernel "
        "included), ms per minute; \"X\" is its X server's meanwhile.",
        "",
        "| pair | zorelik | its X | together | xclock | its X | together | ratio |",
        "|--:|--:|--:|--:|--:|--:|--:|--:|",
    ]
    for i, p in enumerate(pairs, 1):
        z, x = p["zorelik"], p["xclock"]
        lines.append(f"| {i} | {z['run_ms_per_min']:.1f} | {z['xvfb_ms_per_min']:.1f} | "
                     f"{z[key]:.1f} | {x['run_ms_per_min']:.1f} | {x['xvfb_ms_per_min']:.1f} | "
                     f"{x[key]:.1f} | {ratio_text(z[key], x[key])} |")
    med = {t: {k: median([p[t][k] for p in pairs])
               for k in ("run_ms_per_min", "xvfb_ms_per_min", key)} for t in ("zorelik", "xclock")}
    z, x = med["zorelik"], med["xclock"]
    lines += [
        f"| median | {z['run_ms_per_min']:.1f} | {z['xvfb_ms_per_min']:.1f} | {z[key]:.1f} | "
        f"{x['run_ms_per_min']:.1f} | {x['xvfb_ms_per_min']:.1f} | {x[key]:.1f} | "
        f"{median(ratios):.2f} |",
        "",
        f"The widget with its X server was lighter than xclock with its own in {lighter} of "
        f"{len(pairs)} pairs; the median of the pairs' ratios is {median(ratios):.2f}.",
        "",
    ]
    result["median"] = med
    result["lighter_pairs"] = lighter
    result["median_ratio"] = median(ratios)
    return "\n".join(lines)


def simultaneous(args):
    """The widget and xclock idling at the same moment, each on an X server of
    its own (Xvfb 1280x800 + openbox, nothing else), at the priority a user's
    programs have: what an outsider sees when both run.

    Both are started together and measured over the same seconds, so other
    work on the machine weighs on both alike.
    """
    rounds = []
    with contextlib.ExitStack() as stack:
        desks = {t: stack.enter_context(XSession(tray=False, accessibility=False))
                 for t in ("zorelik", "xclock")}
        install = desks["zorelik"].install(binary=args.zorelik)
        argv = {"zorelik": [install.exe], "xclock": ["xclock", "-digital", "-update", "1"]}
        xvfb = {t: next(p for p in s.procs if p.name == "xvfb") for t, s in desks.items()}
        for rnd in range(args.runs):
            log(f"simultaneous round {rnd + 1}/{args.runs}: {args.simultaneous:g} s")
            if install.ini.exists():
                install.ini.unlink()  # every start is a first start
            procs = {t: desks[t].start_helper(argv[t], t) for t in desks}
            try:
                time.sleep(args.settle)
                ma, la = cpu_busy(), Path("/proc/loadavg").read_text().split()[0]
                a = {t: (snapshot(procs[t].pid), snapshot(xvfb[t].pid)) for t in desks}
                time.sleep(args.simultaneous)
                b = {t: (snapshot(procs[t].pid), snapshot(xvfb[t].pid)) for t in desks}
                mb, lb = cpu_busy(), Path("/proc/loadavg").read_text().split()[0]
                for t, p in procs.items():
                    if not p.running:
                        raise RuntimeError(f"{t} ended during the run:\n{p.log()[-2000:]}")
            finally:
                for t, p in procs.items():
                    p.stop()
                    desks[t].procs.remove(p)
            rnd_result = {"machine_busy_pct": busy_pct(ma, mb), "load": [la, lb]}
            for t in desks:
                r = rates(a[t][0], b[t][0])
                r["xvfb_ms_per_min"] = rates(a[t][1], b[t][1])["run_ms_per_min"]
                r["with_x_ms_per_min"] = r["run_ms_per_min"] + r["xvfb_ms_per_min"]
                rnd_result[t] = r
            rounds.append(rnd_result)
    return rounds


def render_simultaneous(result):
    rounds, m, a = result["rounds"], result["machine"], result["settings"]
    key = "with_x_ms_per_min"
    lines = [
        f"# The widget and xclock side by side, {result['date']}",
        "",
        f"Both idling at the same moment, each on an X server of its own (Xvfb 1280x800 + "
        f"openbox, nothing else), "
        + (f"as SCHED_FIFO {a['boosted']}" if a["boosted"] else "at normal priority")
        + f"; {a['seconds']:g} s after a {a['settle']:g} s settle, {len(rounds)} round(s); "
        f"{m['cpus']} CPUs ({m['cpu_model']}), Linux {m['kernel']}, Qt {m['qt']}; zorelik from "
        f"{m['source']}. CPU is schedstat run time of all threads (kernel included), ms per "
        "minute; \"X\" is its X server's meanwhile.",
        "",
        "| round | zorelik | its X | together | xclock | its X | together | ratio | "
        "machine busy % | load 1 min |",
        "|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|",
    ]
    for i, r in enumerate(rounds, 1):
        z, x = r["zorelik"], r["xclock"]
        lines.append(f"| {i} | {z['run_ms_per_min']:.1f} | {z['xvfb_ms_per_min']:.1f} | "
                     f"{z[key]:.1f} | {x['run_ms_per_min']:.1f} | {x['xvfb_ms_per_min']:.1f} | "
                     f"{x[key]:.1f} | {ratio_text(z[key], x[key])} | "
                     f"{r['machine_busy_pct']:.0f} | {r['load'][0]} → {r['load'][1]} |")
    med = {t: {k: median([r[t][k] for r in rounds])
               for k in ("run_ms_per_min", "xvfb_ms_per_min", key, "peak_rss_mib", "uss_mib")}
           for t in ("zorelik", "xclock")}
    z, x = med["zorelik"], med["xclock"]
    if len(rounds) > 1:
        lines.append(f"| median | {z['run_ms_per_min']:.1f} | {z['xvfb_ms_per_min']:.1f} | "
                     f"{z[key]:.1f} | {x['run_ms_per_min']:.1f} | {x['xvfb_ms_per_min']:.1f} | "
                     f"{x[key]:.1f} | {ratio_text(z[key], x[key])} | | |")
    lines += [
        "",
        f"Peak RSS: zorelik {fmt(z['peak_rss_mib'])} MiB, xclock {fmt(x['peak_rss_mib'])} MiB; "
        f"USS: zorelik {fmt(z['uss_mib'])} MiB, xclock {fmt(x['uss_mib'])} MiB.",
        "",
        "\"machine busy\" is the whole machine's CPU use during the round (both desktops "
        "included); well above a few % means other work shared the CPUs.",
        "",
    ]
    result["median"] = med
    return "\n".join(lines)


def starts(args):
    """Start to map of the widget and the empty window only, launches interleaved."""
    runs = {"zorelik": [], "floor": []}
    with XSession() as s:
        b = Bench(s, args)
        for t in runs:
            b.launch(t)  # warm-up: caches, fonts
        for i in range(args.start):
            order = list(runs) if i % 2 == 0 else list(reversed(runs))
            for t in order:
                runs[t].append(b.launch(t))
    return runs


def ratio_text(a, b):
    return f"{a / b:.2f}" if b else "–"


def machine(args):
    def sh(*argv):
        try:
            return subprocess.run(argv, capture_output=True, text=True, timeout=10).stdout.strip()
        except (OSError, subprocess.SubprocessError):
            return ""
    head = sh("git", "-C", str(ROOT), "rev-parse", "--short", "HEAD")
    dirty = sh("git", "-C", str(ROOT), "status", "--porcelain", "--", ".", ":!bench")
    return {
        "cpus": os.cpu_count(),
        "kernel": platform.release(),
        "cpu_model": cpu_model(),
        "qt": sh("dpkg-query", "-W", "-f=${Version}", "libqt6core6"),
        "debian": Path("/etc/debian_version").read_text().strip()
        if Path("/etc/debian_version").exists() else "?",
        "zorelik": str(args.zorelik),
        "source": head + (" with uncommitted changes" if dirty else ""),
        "load_start": Path("/proc/loadavg").read_text().split()[0],
    }


def cpu_model():
    try:
        text = Path("/proc/cpuinfo").read_text()
    except OSError:
        return None
    m = re.search(r"^model name\s*:\s*(.+)$", text, re.M)
    return m[1].strip() if m else None


def write_result(result, text, out_dir, suffix, started):
    """Saves a mode's table and figures beside each other and prints the table."""
    md_path, json_path, _, _ = out_paths(out_dir, suffix)
    md_path.write_text(text, encoding="utf-8")
    json_path.write_text(json.dumps(result, indent=1) + "\n", encoding="utf-8")
    print(text)
    log(f"results: {md_path}, {json_path} ({time.monotonic() - started:.0f} s)")
    return 0


def out_paths(out_dir, suffix=""):
    out_dir.mkdir(parents=True, exist_ok=True)
    stem = dt.date.today().isoformat() + suffix
    n = 1
    name = stem
    while (out_dir / f"{name}.md").exists() or (out_dir / f"{name}.json").exists():
        n += 1
        name = f"{stem}-{n}"
    return (out_dir / f"{name}.md", out_dir / f"{name}.json", out_dir / f"{name}-ticks.png",
            out_dir / f"{name}-figures.png")


def log(text):
    print(f"bench: {text}", file=sys.stderr, flush=True)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--zorelik", type=Path, required=True)
    p.add_argument("--floor", type=Path, required=True)
    p.add_argument("--short", action="store_true",
                   help="a few seconds per figure, to check that everything works")
    p.add_argument("--idle", type=float, help="seconds of each idle run (60)")
    p.add_argument("--settle", type=float, help="seconds before measuring (3)")
    p.add_argument("--runs", type=int, help="idle rounds (3)")
    p.add_argument("--launches", type=int, help="launches per program (10)")
    p.add_argument("--ticks", type=int, help="seconds of the tick run (60)")
    p.add_argument("--probe", type=float, help="seconds of the listener-delay run (20)")
    p.add_argument("--out", type=Path, help="folder for the .md, .json and .png")
    p.add_argument("--callgrind", type=float, metavar="S",
                   help="seconds of the callgrind instruction count per program "
                        "(20; 0 skips it; always skipped with --short)")
    p.add_argument("--rt", type=int, metavar="PRIO",
                   help="run the desktop, the programs and the listeners as SCHED_FIFO "
                        "with this priority (10), so that other work on a shared machine "
                        "does not delay or interrupt their ticks, as on an otherwise idle "
                        "desktop; 0 runs them at the normal priority (the default "
                        "with --simultaneous)")
    p.add_argument("--no-scale2", dest="scale2", action="store_false",
                   help="skip the idle rounds at scale 2 (Xvfb 2560x1600, QT_SCALE_FACTOR=2)")
    p.add_argument("--versus", type=int, metavar="N",
                   help="only the widget against xclock: N pairs of idle rounds "
                        "(--idle, 20 s by default), order swapped at each pair; writes "
                        "<date>-versus.md and .json")
    p.add_argument("--simultaneous", type=float, nargs="?", const=60.0, metavar="S",
                   help="only the widget and xclock idling at the same moment, each on an "
                        "X server of its own with openbox and nothing else, S seconds (60), "
                        "at normal priority unless --rt is given; writes "
                        "<date>-simultaneous.md and .json")
    p.add_argument("--start", type=int, metavar="N",
                   help="only start to map of the widget and the empty window: N launches "
                        "of each, interleaved, in the bench's session; prints the medians")
    p.add_argument("--wait-quiet", type=float, default=0, metavar="S",
                   help="before each measurement wait up to S s for the machine to be "
                        "under 25%% busy (for shared machines)")
    args = p.parse_args(argv)
    defaults = dict(idle=1.5, settle=0.5, runs=1, launches=2, ticks=3, probe=2) if args.short \
        else dict(idle=60, settle=3, runs=3, launches=10, ticks=60, probe=20)
    defaults["callgrind"] = 0 if args.short else 20
    if args.versus:
        defaults["idle"] = 20
    if args.simultaneous:
        defaults["runs"] = 1
        # Past the first minute, whose changes the clock also shapes to
        # check its digit swap: the idle cost is what follows.
        defaults["settle"] = 65
    if args.rt is None:
        args.rt = 0 if args.simultaneous else 10
    for k, v in defaults.items():
        if getattr(args, k) is None:
            setattr(args, k, v)
    args.zorelik, args.floor = args.zorelik.resolve(), args.floor.resolve()
    out_dir = args.out or (HERE / "results")
    args.boosted = 0
    if args.rt:
        try:
            # Inherited by everything started from here; the kernel's real-time
            # throttling still leaves the rest of the machine 5 %.
            os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(args.rt))
            args.boosted = args.rt
        except (PermissionError, OSError):
            log("cannot use real-time priority; running at the normal one")
    started = time.monotonic()

    if args.start:
        a, la = cpu_busy(), Path("/proc/loadavg").read_text().split()[0]
        runs = starts(args)
        busy, lb = busy_pct(a, cpu_busy()), Path("/proc/loadavg").read_text().split()[0]
        z, f = median(runs["zorelik"]), median(runs["floor"])
        print(f"start to map, median of {args.start} launches each (interleaved): zorelik "
              f"{z:.1f} ms, empty Qt window {f:.1f} ms, ratio {z / f:.2f}; machine busy "
              f"{busy:.0f} %, load {la} → {lb}")
        print("zorelik: " + ", ".join(f"{v:.1f}" for v in runs["zorelik"]))
        print("floor:   " + ", ".join(f"{v:.1f}" for v in runs["floor"]))
        return 0

    if args.simultaneous:
        result = {"date": dt.datetime.now().strftime("%Y-%m-%d %H:%M"),
                  "settings": {"seconds": args.simultaneous, "settle": args.settle,
                               "runs": args.runs, "boosted": args.boosted},
                  "machine": machine(args)}
        result["rounds"] = simultaneous(args)
        return write_result(result, render_simultaneous(result), out_dir, "-simultaneous", started)

    if args.versus:
        result = {"date": dt.datetime.now().strftime("%Y-%m-%d %H:%M"),
                  "settings": {"idle": args.idle, "settle": args.settle, "pairs": args.versus,
                               "boosted": args.boosted},
                  "machine": machine(args)}
        result["pairs"] = versus(args)
        return write_result(result, render_versus(result), out_dir, "-versus", started)

    runs = {t: {} for t in TARGETS}
    errors = []
    result = {"date": dt.datetime.now().strftime("%Y-%m-%d %H:%M"),
              "settings": {k: getattr(args, k) for k in
                           ("short", "idle", "settle", "runs", "launches", "ticks", "probe",
                            "callgrind", "boosted", "scale2")},
              "machine": machine(args)}
    with XSession() as s:
        b = Bench(s, args)
        for rnd in range(args.runs):
            order = TARGETS[rnd % len(TARGETS):] + TARGETS[:rnd % len(TARGETS)]
            for t in order:
                log(f"idle round {rnd + 1}/{args.runs}: {t}")
                for k, v in b.idle(t).items():
                    runs[t].setdefault(k, []).append(v)
        log("idle: the desktop alone")
        result["desktop"] = b.desktop_idle()
        for t in TARGETS if not args.short else []:
            b.launch(t)  # warm-up: caches, fonts
        for i in range(args.launches):
            for t in TARGETS:
                runs[t].setdefault("start_ms", []).append(b.launch(t))
            log(f"launch {i + 1}/{args.launches} of each")
        if args.callgrind:
            for t in TARGETS:
                log(f"callgrind: {t}, {args.callgrind:g} s")
                try:
                    runs[t]["ir_per_min"] = [b.instructions(t, args.callgrind)]
                except (RuntimeError, WaitTimeout, subprocess.SubprocessError) as e:
                    log(f"callgrind: {t} failed: {e}")  # reported as missing
                    errors.append(f"callgrind {t}: {e}")
        log(f"ticks: {args.ticks} s of zorelik, then {args.probe:g} s of the listener probe")
        try:
            tick = b.ticks(args.ticks, int(args.probe))
        except (RuntimeError, WaitTimeout, subprocess.SubprocessError) as e:
            log(f"ticks failed: {e}")
            errors.append(f"ticks: {e}")
            tick = {"ticks": 0, "offset_ms": {"n": 0}, "listener_delay_ms": {"n": 0},
                    "skipped": 0, "doubled": 0, "early": 0, "samples": []}
        tick["wanted"] = args.ticks

    if args.scale2:
        result["scale2"] = scale2_round(args)

    result["machine"]["load_end"] = Path("/proc/loadavg").read_text().split()[0]
    result["runs"] = runs
    result["median"] = {t: {k: median(v) for k, v in runs[t].items() if k != "threads"}
                        for t in TARGETS}
    result["ticks"] = tick
    result["targets"] = targets(result["median"], tick)
    result["errors"] = errors
    md_path, json_path, png_path, figures_png = out_paths(out_dir)
    if tick.get("ticks"):
        result["plot"] = plot(tick, png_path)
    result["figures_plot"] = plot_figures(result, figures_png)
    result["elapsed_s"] = round(time.monotonic() - started, 1)
    text = render(result)
    md_path.write_text(text, encoding="utf-8")
    json_path.write_text(json.dumps(result, indent=1, ensure_ascii=False) + "\n", encoding="utf-8")
    print(text)
    log(f"results: {md_path}, {json_path} ({result['elapsed_s']:g} s)")

    # Success means every figure was measured; the targets are reported, not enforced.
    missing = [f"{t} {k}" for t in TARGETS for k in ("cpu_ms_per_min", "start_ms")
               if result["median"][t].get(k) is None]
    if tick["ticks"] < 1:
        missing.append("tick events")
    if tick["listener_delay_ms"].get("n", 0) < 1:
        missing.append("listener probe events")
    if args.scale2 and result["scale2"]["median"].get("run_ms_per_min") is None:
        missing.append("zorelik at scale 2")
    missing += errors
    if missing:
        log("missing: " + ", ".join(missing))
        return 1
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(main())
