#!/usr/bin/env python3
"""Start-up of VORNALIS on the real desktop beside xpad's first window, both timed through DAMAGE
events, and their memory (PSS and RSS), under one Xvfb of 1024x768 with no window manager.

Timing: a watcher connects to the X server before the program starts, listens for windows
created on the root (SubstructureNotify) and puts a DAMAGE object on each one as it is created,
before anything can be drawn into it. The start-up is the time from starting the program to the
first DamageNotify on its window: for VORNALIS the desktop window named "VORNALIS" (it has no
background, so its first damage is the first put of the memos' picture), for xpad the window of
class "xpad". Both are read from the same event loop, so the watcher's own delay is the same for
both. Half a second after that the window is checked with xwd to be painted (the strip's grey
faces; xpad's note colour), and the memory is read from /proc/PID/smaps_rollup.

The floor is an X client that only connects and leaves (xdpyinfo).

Usage: bench/startup/desktop.py [BIN_DIR] [RUNS]   (default build/release/bin, 7 runs)
Needs python3-xlib (Debian's; its DAMAGE extension module).
Goals: start-up and PSS at most 0.3 x xpad's. Exits 1 when a goal is missed."""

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

from Xlib import X, display as xdisplay, error as xerror  # noqa: E402
from Xlib.ext import damage  # noqa: E402

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_pictures import desktop_painted, picture, xpad_painted  # noqa: E402

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build/release/bin"))
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
for tool in ("Xvfb", "xwd", "xpad", "xdpyinfo"):
    if not shutil.which(tool):
        sys.exit("desktop: %s is not installed (scripts/setup-deps installs it)" % tool)
if not os.access(os.path.join(bin_dir, "vornalis"), os.X_OK):
    sys.exit("desktop: no %s/vornalis; build first" % bin_dir)

bench = xbench.Bench("w16-desktop-startup-")
work, env, children = bench.work, bench.env, bench.children
env.pop("SDL_VIDEODRIVER")  # the real desktop loads no SDL
env["DISPLAY"] = bench.start_xvfb("1024x768")

dpy = xdisplay.Display(env["DISPLAY"])
if not dpy.has_extension("DAMAGE"):
    sys.exit("desktop: the X server has no DAMAGE")
dpy.damage_query_version()
dpy.set_error_handler(lambda *_: None)  # an InputOnly window takes no DAMAGE: that is fine
root = dpy.screen().root
root.change_attributes(event_mask=X.SubstructureNotifyMask)
dpy.sync()
damage_notify = dpy.extension_event.DamageNotify


def is_vornalis(win):
    # the title is UTF-8 (_NET_WM_NAME, and WM_NAME of that type), which get_wm_name does not read
    for atom in ("_NET_WM_NAME", "WM_NAME"):
        prop = win.get_full_property(dpy.intern_atom(atom), X.AnyPropertyType)
        if prop and bytes(prop.value) == b"VORNALIS":
            return True
    return False


def is_xpad(win):
    cls = win.get_wm_class()
    return bool(cls) and "xpad" in cls


def first_damage(p, t0, wanted):
    """Seconds from t0 to the first DamageNotify on a window that `wanted` accepts, and it."""
    while time.monotonic() - t0 < 30 and p.poll() is None:
        if not dpy.pending_events():
            select.select([dpy.fileno()], [], [], 0.1)
        while dpy.pending_events():
            ev = dpy.next_event()
            at = time.monotonic()
            if ev.type == X.CreateNotify:
                ev.window.damage_create(damage.DamageReportNonEmpty)
            elif ev.type == damage_notify:
                try:
                    win = dpy.create_resource_object("window", ev.drawable.id)
                    ok = wanted(win)
                except xerror.XError:
                    ok = False
                if ok:
                    return at - t0, win
    sys.exit("desktop: no damage seen on the window of the program")


def drain():
    dpy.sync()
    while dpy.pending_events():
        dpy.next_event()


def memory_kib(pid):
    got = {}
    try:
        for line in open("/proc/%d/smaps_rollup" % pid):
            k = line.split(":")[0]
            if k in ("Rss", "Pss"):
                got[k] = int(line.split()[1])
    except OSError:
        pass
    return got.get("Pss", 0), got.get("Rss", 0)


def painted(win, check):
    pic = picture(env, "0x%x" % win.id)
    return pic is not None and check(pic)


def measure(argv, penv, wanted, check):
    drain()
    t0 = time.monotonic()
    p = subprocess.Popen(argv, env=penv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children.append(p)
    elapsed, win = first_damage(p, t0, wanted)
    time.sleep(0.5)  # memory half a second after the first damage, for both
    pss, rss = memory_kib(p.pid)
    if not painted(win, check):
        sys.exit("desktop: %s's window is not painted half a second after its first damage" %
                 argv[0])
    end(p)
    return elapsed, pss, rss


def end(p):
    p.terminate()
    try:
        p.wait(timeout=10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


def xpad_home(n):
    home = os.path.join(work, "xpad%d" % n)
    shutil.copytree(os.path.join(work, "xpad-template"), home)
    e = dict(env)
    e.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
              "XDG_DATA_HOME": os.path.join(home, ".local/share")})
    return e


def make_xpad_template():
    # As in startup.py: one start beforehand writes the configuration every measured start
    # copies, so each shows just its note and not the help window of a first start.
    tmpl = os.path.join(work, "xpad-template")
    os.makedirs(tmpl)
    e = dict(env)
    e.update({"HOME": tmpl, "XDG_CONFIG_HOME": os.path.join(tmpl, ".config"),
              "XDG_DATA_HOME": os.path.join(tmpl, ".local/share")})
    p = subprocess.Popen(["xpad"], env=e, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children.append(p)
    first_damage(p, time.monotonic(), is_xpad)
    time.sleep(1)
    end(p)
    cfg = os.path.join(tmpl, ".config", "xpad")
    if not (os.path.isdir(cfg) and any(n.startswith("info-") for n in os.listdir(cfg))):
        sys.exit("desktop: xpad wrote no configuration")
    for name in os.listdir(cfg):
        path = os.path.join(cfg, name)
        if name == "server":
            os.remove(path)
        elif name.startswith("info-"):
            text = open(path).read().replace("hidden 1", "hidden 0")
            open(path, "w").write(text)


def memo_root(n):
    r = os.path.join(work, "root%d" % n)
    os.makedirs(os.path.join(r, "WINDOWS"))
    with open(os.path.join(r, "WINDOWS", "MEMO.INI"), "wb") as f:
        f.write(b"[MemoText]\r\nMemo0=12/25 the first memo on the desktop\r\n")
    return r


make_xpad_template()
res = {"vornalis": [], "xpad": [], "floor": []}
for n in range(runs):
    res["vornalis"].append(measure(
        [os.path.join(bin_dir, "vornalis"), "--root", memo_root(n), "--session",
         "dstart-%d-%d" % (os.getpid(), n)], env, is_vornalis, desktop_painted))
    res["xpad"].append(measure(["xpad"], xpad_home(n), is_xpad, xpad_painted))
    t0 = time.monotonic()
    subprocess.run(["xdpyinfo"], env=env, capture_output=True)
    res["floor"].append((time.monotonic() - t0, 0, 0))


def med(k, i):
    return statistics.median(v[i] for v in res[k])


print("start-up to the first DAMAGE on the program's window, median of %d runs, Xvfb 1024x768, "
      "no window manager:" % runs)
print("  floor (an X client connecting)   %7.1f ms" % (med("floor", 0) * 1000))
for k, label in (("vornalis", "VORNALIS on the desktop"), ("xpad", "xpad")):
    print("  %-32s %7.1f ms   PSS %6.1f MiB   RSS %6.1f MiB   (runs: %s ms)" % (
        label, med(k, 0) * 1000, med(k, 1) / 1024, med(k, 2) / 1024,
        " ".join("%.1f" % (v[0] * 1000) for v in res[k])))
tr = med("vornalis", 0) / med("xpad", 0)
pr = med("vornalis", 1) / med("xpad", 1)
rr = med("vornalis", 2) / med("xpad", 2)
print("  ratio VORNALIS/xpad: start-up %.2f (goal <= 0.30, %s), PSS %.2f (goal <= 0.30, %s), "
      "RSS %.2f" % (tr, "met" if tr <= 0.3 else "missed", pr, "met" if pr <= 0.3 else "missed", rr))
sys.exit(0 if tr <= 0.3 and pr <= 0.3 else 1)
