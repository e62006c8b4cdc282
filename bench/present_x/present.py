#!/usr/bin/env python3
"""What showing a full-screen change costs on the real desktop: the CPU time of VORNALIS and of
the X server for one repaint of the whole screen, beyond what painting it costs, beside the
floor of one memcpy of a screen-sized buffer (bench/present_x/screen_copy.cpp), all measured in
the same run.

One Xvfb of 1024x768 with a wallpaper set by hsetroot, no window manager. Two sessions run the
same 50 memos (long lines on an opaque background, half the screen): one on the real desktop,
one headless. Each repaint is `w16 ctl send desktop MEMO_SETLINESPACE` with the line space
switching between 4 and 5: the desktop is erased and painted whole, so the whole screen changes.
The two sessions take turns; after each repaint on the desktop the watcher waits for the
DAMAGE events on the desktop window to end, so no two presents merge. The headless session
paints the same and shows nothing, so the show cost of one repaint is the desktop session's CPU
time less the headless one's, plus the X server's. CPU time is that of all threads (schedstat).

Usage: bench/present_x/present.py [BIN_DIR] [REPAINTS]   (default build/release/bin, 200)
Needs python3-xlib, Xvfb, hsetroot; screen_copy in BIN_DIR/../bench.
Goal: the show cost at most 1.2 x the memcpy. Exits 1 when it is missed."""

import os
import select
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import xbench  # noqa: E402

from Xlib import X, display as xdisplay  # noqa: E402
from Xlib.ext import damage  # noqa: E402

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build/release/bin"))
repaints = int(sys.argv[2]) if len(sys.argv) > 2 else 200
floor_tool = os.path.join(os.path.dirname(bin_dir), "bench", "screen_copy")
for tool in ("Xvfb", "hsetroot"):
    if not shutil.which(tool):
        sys.exit("present: %s is not installed (scripts/setup-deps installs it)" % tool)
for path in (os.path.join(bin_dir, "vornalis"), os.path.join(bin_dir, "w16"), floor_tool):
    if not os.access(path, os.X_OK):
        sys.exit("present: no %s; build first (with -DW16_BENCH=ON)" % path)

WIDTH, HEIGHT = 1024, 768
MEMO_SETLINESPACE = "0x0452"
QUIET = 0.015  # a present is over when no damage came for this long

bench = xbench.Bench("w16-present-")
env = bench.env
env.pop("SDL_VIDEODRIVER")  # the real desktop loads no SDL
env["DISPLAY"] = bench.start_xvfb("%dx%d" % (WIDTH, HEIGHT))
server = bench.servers[-1].pid
subprocess.run(["hsetroot", "-solid", "#3a6070"], env=env, check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
dpy = xdisplay.Display(env["DISPLAY"])
if not dpy.has_extension("DAMAGE"):
    sys.exit("present: the X server has no DAMAGE")
dpy.damage_query_version()
damage_notify = dpy.extension_event.DamageNotify


def memo_root(name):
    r = os.path.join(bench.work, name)
    os.makedirs(os.path.join(r, "WINDOWS"))
    with open(os.path.join(r, "WINDOWS", "MEMO.INI"), "wb") as f:
        f.write(b"[MemoText]\r\nTextBkRed=0\r\nTextBkGreen=0\r\nTextBkBlue=128\r\n")
        for i in range(50):
            f.write(b"Memo%d=memo %d of 50, one long line of text that covers half of the "
                    b"screen's width %d\r\n" % (i, i, i))
    return r


def start(name, extra):
    p = subprocess.Popen([os.path.join(bin_dir, "vornalis"), "--root", memo_root(name),
                          "--session", name] + extra, env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    bench.children.append(p)
    return p


def ctl(name, *words, tries=1):
    for _ in range(tries):
        r = subprocess.run([os.path.join(bin_dir, "w16"), "ctl", "--session", name] +
                           list(words), env=env, capture_output=True, text=True)
        if r.returncode == 0:
            return
        time.sleep(0.1)
    sys.exit("present: w16 ctl %s failed: %s" % (" ".join(words), r.stderr.strip()))


def desktop_window(p):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and p.poll() is None:
        for w in dpy.screen().root.query_tree().children:
            for atom in ("_NET_WM_NAME", "WM_NAME"):
                prop = w.get_full_property(dpy.intern_atom(atom), X.AnyPropertyType)
                if prop and bytes(prop.value) == b"VORNALIS":
                    return w
        time.sleep(0.05)
    sys.exit("present: no desktop window of VORNALIS")


def settle(limit=2.0):
    """Waits until no damage came for QUIET seconds; how many damage events came."""
    n = 0
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if not dpy.pending_events():
            if not select.select([dpy.fileno()], [], [], QUIET)[0]:
                return n
        while dpy.pending_events():
            if dpy.next_event().type == damage_notify:
                n += 1
    return n


tag = "%d" % os.getpid()
shown, headless = "present-desktop-" + tag, "present-headless-" + tag
desk = start(shown, [])
dark = start(headless, ["--headless"])
desktop_window(desk).damage_create(damage.DamageReportRawRectangles)
dpy.sync()
for name in (shown, headless):
    ctl(name, "idle", tries=100)  # the desktop's window comes before its control socket
settle()

before = {"desk": xbench.cpu_ns(desk.pid), "dark": xbench.cpu_ns(dark.pid),
          "server": xbench.cpu_ns(server)}
missed = 0
for n in range(repaints):
    space = str(4 + n % 2)
    ctl(shown, "send", "desktop", MEMO_SETLINESPACE, "0", space)
    if settle() == 0:
        missed += 1
    ctl(headless, "send", "desktop", MEMO_SETLINESPACE, "0", space)
if missed:
    sys.exit("present: %d of %d repaints showed no change on the desktop" % (missed, repaints))
cost = {"desk": xbench.cpu_ns(desk.pid) - before["desk"],
        "dark": xbench.cpu_ns(dark.pid) - before["dark"],
        "server": xbench.cpu_ns(server) - before["server"]}
per = {k: v / repaints / 1000 for k, v in cost.items()}  # microseconds per repaint
floor = int(subprocess.run([floor_tool, str(WIDTH), str(HEIGHT)], capture_output=True, text=True,
                           check=True).stdout) / 1000
show = per["desk"] - per["dark"] + per["server"]
ratio = show / floor
print("present: %d full-screen repaints, Xvfb %dx%d, no window manager, CPU per repaint:" %
      (repaints, WIDTH, HEIGHT))
print("  floor: memcpy of the screen (%d KiB)   %8.1f us" % (WIDTH * HEIGHT * 4 // 1024, floor))
print("  VORNALIS on the desktop              %8.1f us" % per["desk"])
print("  VORNALIS headless (painting only)    %8.1f us" % per["dark"])
print("  X server                             %8.1f us" % per["server"])
print("  show cost (desktop - headless + X)   %8.1f us" % show)
print("  ratio show cost/memcpy: %.2f (goal <= 1.2, %s)" % (ratio, "met" if ratio <= 1.2
                                                            else "missed"))
sys.exit(0 if ratio <= 1.2 else 1)
