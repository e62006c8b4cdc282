#!/usr/bin/env python3
"""What an idle VORNALIS costs: wake-ups and CPU time of VORNALIS with 50 memos that nobody
touches, on the real desktop (the X screen itself) with no window manager and under openbox, in
an SDL2 window under Xvfb and headless, beside xpad (Debian's sticky-note program)
and xclock (which redraws once a minute), all started the same way in the same run and
measured over the same stretch of time. Only one desktop-mode session can show on a display, so
the run under openbox has a second Xvfb of its own; everything else shares the first.

Wake-ups: the voluntary context switches of all threads of the process (/proc/PID/task/*/status),
each one a thread that went to sleep and so was woken once before. CPU time: the time on a CPU of
all threads (/proc/PID/task/*/schedstat, in nanoseconds). Besides the totals, the script samples
every second and counts the seconds in which the process woke at all: VORNALIS's only timer is its
day-change check once a minute, so those seconds should be no more than the minutes measured.

Usage: bench/idle/idle.py [BIN_DIR] [SECONDS] [RUNS]   (default build/release/bin, 600 s, 3 runs)
Goals, for each VORNALIS: at most 3 wake-ups of all threads per due timer tick (one a minute),
none between ticks; CPU time at most 2 x xclock's. Exits 1 when a goal is missed."""

import math
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import xbench  # noqa: E402

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build/release/bin"))
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 600.0
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
for tool in ("Xvfb", "xdotool", "xpad", "xclock", "openbox", "xprop"):
    if not shutil.which(tool):
        sys.exit("idle: %s is not installed (scripts/setup-deps installs it)" % tool)
w16 = os.path.join(bin_dir, "w16")
if not os.access(w16, os.X_OK):
    sys.exit("idle: no %s; build first" % w16)

bench = xbench.Bench("w16-idle-")
work, env, children = bench.work, bench.env, bench.children
start_xvfb = bench.start_xvfb


def x(*args):
    return subprocess.run(list(args), env=env, capture_output=True).stdout


def memo_root(name):
    root = os.path.join(work, name, "root")
    os.makedirs(os.path.join(root, "WINDOWS"))
    with open(os.path.join(root, "WINDOWS", "MEMO.INI"), "wb") as f:
        f.write(b"[MemoText]\r\n")
        for i in range(50):
            f.write(b"Memo%d=12/%02d memo number %d of the benchmark\r\n" % (i, i % 28 + 1, i))
    return root


def start(argv, penv=None):
    log = open(os.path.join(work, "%s-%d.log" % (os.path.basename(argv[0]), len(children))), "w+")
    p = subprocess.Popen(argv, env=penv or env, stdout=log, stderr=subprocess.STDOUT)
    p.log = log
    children.append(p)
    return p


def wait_for(what, ready, p):
    t0 = time.monotonic()
    while not ready():
        if p.poll() is not None or time.monotonic() - t0 > 30:
            p.log.seek(0)
            sys.exit("idle: %s did not come up: %s" % (what, p.log.read()[-500:]))
        time.sleep(0.05)


def vornalis(name, mode, penv=None):
    """VORNALIS in `mode`: "--headless", "--window", or None for the real desktop."""
    argv = [w16, "run", "--root", memo_root(name), "--session", name]
    if mode:
        argv.append(mode)
    p = start(argv + ["VORNALIS"], penv)
    ctl = [w16, "ctl", "--session", name, "idle"]
    wait_for(name, lambda: subprocess.run(ctl, env=penv or env, capture_output=True).returncode == 0,
             p)
    return p


def windowed(cls, argv, penv=None):
    p = start(argv, penv)
    wait_for(argv[0], lambda: x("xdotool", "search", "--onlyvisible", "--class", cls).split(), p)
    return p


def xpad_env(n):
    # A home of its own for each run: an xpad that finds the server file of an earlier one
    # hands its note over to it and ends.
    home = os.path.join(work, "xpad%d" % n)
    os.makedirs(home)
    e = dict(env)
    e.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
              "XDG_DATA_HOME": os.path.join(home, ".local/share")})
    return e


def counters(pid):
    """(voluntary switches, CPU ns) summed over the live threads, by thread id."""
    out = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open("%s/%s/status" % (base, tid)) as f:
                vol = next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches"))
            with open("%s/%s/schedstat" % (base, tid)) as f:
                ns = int(f.read().split()[0])
        except (OSError, StopIteration):
            continue
        out[tid] = (vol, ns)
    return out


def delta(before, after):
    """Wake-ups and CPU ns between two readings; threads that came meanwhile count from 0."""
    w = c = 0
    for tid, (vol, ns) in after.items():
        v0, n0 = before.get(tid, (0, 0))
        w += vol - v0
        c += ns - n0
    return w, c


def one_run(n):
    procs = {
        "vornalis-desktop": vornalis("idle-d%d" % n, None),
        "vornalis-openbox": vornalis("idle-o%d" % n, None, openbox_env),
        "vornalis-x11": vornalis("idle-x%d" % n, "--window"),
        "vornalis-headless": vornalis("idle-h%d" % n, "--headless"),
        "xclock": windowed("xclock", ["xclock"]),
    }
    # xpad's first start also shows its help window: it is measured like that, as it starts.
    procs["xpad"] = windowed("xpad", ["xpad"], xpad_env(n))
    time.sleep(3)  # start-up work done (xpad and GTK settle a moment after their first map)
    first = {k: counters(p.pid) for k, p in procs.items()}
    last = dict(first)
    woke_seconds = {k: 0 for k in procs}
    t0 = time.monotonic()
    while time.monotonic() - t0 < seconds:
        time.sleep(min(1.0, max(0.0, seconds - (time.monotonic() - t0))))
        for k, p in procs.items():
            now = counters(p.pid)
            if delta(last[k], now)[0] > 0:
                woke_seconds[k] += 1
            last[k] = now
    elapsed = time.monotonic() - t0
    result = {}
    for k, p in procs.items():
        if p.poll() is not None:
            sys.exit("idle: %s ended during the run" % k)
        w, c = delta(first[k], last[k])
        result[k] = (w, c / 1e6, woke_seconds[k])
    for p in procs.values():
        p.terminate()
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    children[:] = [openbox]
    return elapsed, result


print("idle: %d run(s) of %g s each; VORNALIS with 50 memos beside xpad and xclock" %
      (runs, seconds))
ok = True
env["DISPLAY"] = start_xvfb()  # one X server for every run, as a desktop has
openbox_env = dict(env)
openbox_env["DISPLAY"] = start_xvfb()
openbox = start(["openbox"], openbox_env)
wait_for("openbox", lambda: b"_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
    ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=openbox_env, capture_output=True).stdout,
    openbox)
for n in range(1, runs + 1):
    elapsed, result = one_run(n)
    # The day-change timer is due once a minute from the start; a stretch of s seconds holds at
    # most ceil(s / 60) of its ticks.
    ticks = max(1, math.ceil(elapsed / 60.0))
    clock_cpu = result["xclock"][1]
    print("run %d: %.0f s, at most %d tick(s) of the minute timer" % (n, elapsed, ticks))
    print("  %-18s %9s %12s %9s %11s %13s" %
          ("program", "wake-ups", "per minute", "CPU ms", "x xclock", "seconds woke"))
    for k in ("vornalis-desktop", "vornalis-openbox", "vornalis-x11", "vornalis-headless", "xpad",
              "xclock"):
        w, cpu, secs = result[k]
        ratio = cpu / clock_cpu if clock_cpu > 0 else float("inf")
        print("  %-18s %9d %12.2f %9.1f %11.2f %13d" % (k, w, w * 60.0 / elapsed, cpu, ratio, secs))
        if k.startswith("vornalis"):
            if w > 3 * ticks or secs > ticks or cpu > 2 * clock_cpu:
                ok = False
                print("  %s misses a goal: at most %d wake-ups in at most %d seconds, CPU at "
                      "most %.1f ms" % (k, 3 * ticks, ticks, 2 * clock_cpu))
print("goals met" if ok else "goals missed")
sys.exit(0 if ok else 1)
