#!/usr/bin/env python3
"""A drag step on the real desktop: VORNALIS dragging a memo beside a minimal Xlib client
(bench/drag_x/memo_client.c, built with the benches) that shows the same memo and redraws its
box on each motion, both measured in the same run.

Each program runs on an Xvfb of its own (1024x768, no window manager, the same wallpaper set
with hsetroot), and their steps take turns, so both see the same machine. A watcher presses the
left button on the memo with XTest, then moves the pointer by a few pixels per step (a fake
motion, as a mouse gives). Per step it waits for the changed picture: the DAMAGE events on the
program's window (one each time its damage goes from none to some, emptied at once), until none
came for a while. The latency of a step is the time from sending the motion to the last of its
damage events; the watcher's own delay is the same for both programs. Counted over all steps,
per step: the CPU time of all of the program's threads, that of its X server, and the voluntary
context switches of all of the program's threads (each one a thread that slept until another
woke it: the hand-offs of a step).

Usage: bench/drag_x/drag.py [BIN_DIR] [STEPS]   (default build/release/bin, 300 steps each)
Needs python3-xlib, Xvfb, hsetroot; memo_client in BIN_DIR/../bench.
Goals: latency at most 1.2 x and CPU per step at most 1.5 x the client's, at most two
hand-offs per step. Exits 1 when a goal is missed."""

import os
import select
import shutil
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import xbench  # noqa: E402

from Xlib import X, display as xdisplay  # noqa: E402
from Xlib.ext import damage, xtest  # noqa: E402

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build/release/bin"))
steps = int(sys.argv[2]) if len(sys.argv) > 2 else 300
client = os.path.join(os.path.dirname(bin_dir), "bench", "memo_client")
for tool in ("Xvfb", "hsetroot"):
    if not shutil.which(tool):
        sys.exit("drag: %s is not installed (scripts/setup-deps installs it)" % tool)
if not os.access(os.path.join(bin_dir, "vornalis"), os.X_OK):
    sys.exit("drag: no %s/vornalis; build first" % bin_dir)
if not os.access(client, os.X_OK):
    sys.exit("drag: no %s; build with -DW16_BENCH=ON (needs libx11-dev)" % client)

TEXT = "12/25 a memo dragged across the desktop"
LEFT, TOP = 300, 300   # the memo's top-left corner, for both
QUIET = 0.015          # a step's picture is complete when no damage came for this long
STRIDE = 3             # pixels per step

bench = xbench.Bench("w16-drag-")
env = bench.env
env.pop("SDL_VIDEODRIVER")  # the real desktop loads no SDL


class Side:
    """One program on an Xvfb of its own, its window watched for damage."""

    def __init__(self, label, argv, name):
        self.label = label
        self.env = dict(env)
        self.env["DISPLAY"] = bench.start_xvfb("1024x768")
        self.server = bench.servers[-1].pid
        subprocess.run(["hsetroot", "-solid", "#3a6070"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.dpy = xdisplay.Display(self.env["DISPLAY"])
        if not self.dpy.has_extension("DAMAGE") or not self.dpy.has_extension("XTEST"):
            sys.exit("drag: the X server has no DAMAGE or no XTEST")
        self.dpy.damage_query_version()
        self.notify = self.dpy.extension_event.DamageNotify
        self.proc = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        bench.children.append(self.proc)
        self.window = self.find(name)
        # Told when the window's damage goes from none to some, and emptied at each telling: a
        # few events a step, however many pieces the server draws it in (a shaped window's
        # drawing is reported piece by piece, which a watcher of raw rectangles pays for).
        self.damage = self.window.damage_create(damage.DamageReportNonEmpty)
        self.dpy.sync()
        self.settle()
        self.latency = []

    def find(self, name):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and self.proc.poll() is None:
            for w in self.dpy.screen().root.query_tree().children:
                for atom in ("_NET_WM_NAME", "WM_NAME"):
                    prop = w.get_full_property(self.dpy.intern_atom(atom), X.AnyPropertyType)
                    if prop and bytes(prop.value) == name:
                        return w
            time.sleep(0.05)
        sys.exit("drag: no window %r of %s" % (name.decode(), self.label))

    def settle(self, limit=2.0):
        """Waits until no damage came for QUIET seconds; the time of the last one, or None."""
        last = None
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if not self.dpy.pending_events():
                if not select.select([self.dpy.fileno()], [], [], QUIET)[0]:
                    return last
            while self.dpy.pending_events():
                ev = self.dpy.next_event()
                if ev.type == self.notify:
                    last = time.monotonic()
                    self.dpy.damage_subtract(self.damage)
                    self.dpy.flush()
        return last

    def fake(self, kind, x=0, y=0, button=0):
        if kind == X.MotionNotify:
            xtest.fake_input(self.dpy, X.MotionNotify, x=x, y=y)
        else:
            xtest.fake_input(self.dpy, kind, button)
        self.dpy.flush()

    def press(self):
        self.x, self.y = LEFT + 8, TOP + 6
        self.fake(X.MotionNotify, self.x, self.y)
        self.settle()
        self.fake(X.ButtonPress, button=1)
        self.settle()
        self.cpu0, self.server0, self.switches0 = (xbench.cpu_ns(self.proc.pid),
                                                   xbench.cpu_ns(self.server),
                                                   xbench.voluntary_switches(self.proc.pid))

    def step(self, n):
        # right for 50 steps, back for 50: the memo stays in the middle of the screen
        self.x += STRIDE if (n // 50) % 2 == 0 else -STRIDE
        t0 = time.monotonic()
        self.fake(X.MotionNotify, self.x, self.y)
        last = self.settle()
        if last is None:
            sys.exit("drag: %s showed no change for a drag step" % self.label)
        self.latency.append(last - t0)

    def release(self):
        self.cpu = (xbench.cpu_ns(self.proc.pid) - self.cpu0) / steps
        self.server_cpu = (xbench.cpu_ns(self.server) - self.server0) / steps
        self.switches = (xbench.voluntary_switches(self.proc.pid) - self.switches0) / steps
        self.fake(X.ButtonRelease, button=1)
        self.settle()


root = os.path.join(bench.work, "root")
os.makedirs(os.path.join(root, "WINDOWS"))
with open(os.path.join(root, "WINDOWS", "MEMO.INI"), "wb") as f:
    f.write(b"[MemoText]\r\nSrtMode=OFF\r\nMemo0=%s\r\n[MemoRect]\r\nMemoLeft0=%d\r\n"
            b"MemoTop0=%d\r\nMemoRight0=%d\r\nMemoBottom0=%d\r\n" %
            (TEXT.encode(), LEFT, TOP, LEFT + 100, TOP + 17))
sides = [Side("VORNALIS", [os.path.join(bin_dir, "vornalis"), "--root", root, "--session",
                           "drag-%d" % os.getpid()], b"VORNALIS"),
         Side("memo_client", [client, str(LEFT), str(TOP), TEXT], b"memo_client")]
for s in sides:
    s.press()
for n in range(steps):
    for s in sides:
        s.step(n)
for s in sides:
    s.release()

ours, anchor = sides
print("drag: %d steps of %d pixels each, Xvfb 1024x768 each, no window manager" % (steps, STRIDE))
print("  %-12s %12s %12s %12s %12s %14s" % ("program", "latency ms", "(p90 ms)", "CPU us",
                                            "X server us", "hand-offs"))
for s in sides:
    s.lat = statistics.median(s.latency)
    p90 = sorted(s.latency)[int(len(s.latency) * 0.9)]
    print("  %-12s %12.2f %12.2f %12.1f %12.1f %14.2f" % (s.label, s.lat * 1000, p90 * 1000,
                                                         s.cpu / 1000, s.server_cpu / 1000,
                                                         s.switches))
lr = ours.lat / anchor.lat
cr = ours.cpu / anchor.cpu
both = (ours.cpu + ours.server_cpu) / (anchor.cpu + anchor.server_cpu)
ok = lr <= 1.2 and cr <= 1.5 and ours.switches <= 2
print("  ratio VORNALIS/memo_client: latency %.2f (goal <= 1.2, %s), CPU %.2f (goal <= 1.5, %s), "
      "with the X server %.2f; hand-offs %.2f per step (goal <= 2, %s)" % (
          lr, "met" if lr <= 1.2 else "missed", cr, "met" if cr <= 1.5 else "missed", both,
          ours.switches, "met" if ours.switches <= 2 else "missed"))
sys.exit(0 if ok else 1)
