#!/usr/bin/env python3
"""Start-up time and resident memory of vornalis beside xpad (Debian's sticky-note program), both
measured the same way in the same run under one Xvfb.

Start-up: from starting the program to the first picture of its window, taken from the X server
(xwd), that shows the program painted: for vornalis in its window (--window) the desktop colour
with the button strip on it, for vornalis on the real desktop its desktop window with the strip's
buttons, for xpad its note in the note's colour. Memory: the resident set (VmRSS) of the program's
process half a second after that picture. The floor beside the times is an X client that only
connects and leaves (xdpyinfo), timed the same way.

The X server runs with -noreset. Without it Xvfb resets itself each time its last client leaves,
which happens here before every measured start (and between polls): the program starting then
waits some 50 ms for the reset to finish, and the reset wipes what a desktop's X server keeps on
its root window, such as the visual GTK chose (GDK_VISUALS), so every xpad would load OpenGL
(Mesa and LLVM, some 50 MiB) again. A desktop's X server does not reset while anyone is logged in.

Usage: bench/startup/startup.py [BIN_DIR] [RUNS]   (default build/release/bin, 5 runs)
Goals: start-up at most half of xpad's, memory at most a quarter of xpad's."""

import os
import shutil
import statistics
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import xbench  # noqa: E402

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build/release/bin"))
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
for tool in ("Xvfb", "xdotool", "xwd", "xpad", "xdpyinfo"):
    if not shutil.which(tool):
        sys.exit("startup: %s is not installed (scripts/setup-deps installs it)" % tool)
if not os.access(os.path.join(bin_dir, "vornalis"), os.X_OK):
    sys.exit("startup: no %s/vornalis; build first" % bin_dir)

bench = xbench.Bench("w16-startup-")
work, env, children = bench.work, bench.env, bench.children
env["DISPLAY"] = bench.start_xvfb("1280x1024")


def x(*args):
    return subprocess.run(list(args), env=env, capture_output=True).stdout


def picture(win):
    """X's picture of the window, and the time it came back (before any work on it)."""
    d = x("xwd", "-silent", "-id", win)
    picture.at = time.monotonic()
    if len(d) < 100:
        return None
    f = struct.unpack(">25I", d[:100])
    header, width, height, order, bpp, line, ncolors = f[0], f[4], f[5], f[7], f[11], f[12], f[19]
    if bpp != 32:
        return None
    at = header + ncolors * 12
    px = struct.unpack(("<" if order == 0 else ">") + "%dI" % (len(d[at:]) // 4),
                       d[at:at + (len(d[at:]) // 4) * 4])
    return width, height, line // 4, px


def share(pic, colour, rect=None):
    """The share of `colour` among the pixels of every second row and column of `rect`."""
    width, height, stride, px = pic
    l, t, rr, b = rect or (0, 0, width, height)
    rows = range(t, min(b, height), 2)
    n = total = 0
    for y in rows:
        line = px[y * stride + l:y * stride + min(rr, width):2]
        total += len(line)
        n += sum(1 for v in line if v & 0xFFFFFF == colour)
    return n / max(1, total)


def vornalis_painted(pic):
    # the desktop, and the strip's buttons (grey faces, not the desktop) in the top left corner
    return share(pic, 0x008080) > 0.8 and share(pic, 0x008080, (0, 0, 224, 32)) < 0.3


def desktop_painted(pic):
    # on the real desktop the window shows only once painted: the strip's grey button faces
    return share(pic, 0xC0C0C0, (0, 0, 224, 32)) > 0.3


def xpad_painted(pic):
    # the note filled with its colour (whatever the style gives it), not the black of a window
    # that has not been drawn
    width, height, stride, px = pic
    counts = {}
    for y in range(0, height, 2):
        for v in px[y * stride:y * stride + width:2]:
            counts[v & 0xFFFFFF] = counts.get(v & 0xFFFFFF, 0) + 1
    colour, n = max(counts.items(), key=lambda kv: kv[1])
    return colour != 0 and n > 0.5 * sum(counts.values())


def rss_kib(pid):
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure(argv, penv, search, painted):
    t0 = time.monotonic()
    p = subprocess.Popen(argv, env=penv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children.append(p)
    win, elapsed = None, None
    while time.monotonic() - t0 < 30 and p.poll() is None:
        if not win:
            found = x("xdotool", "search", "--onlyvisible", *search).split()
            win = found[0].decode() if found else None
        if win:
            pic = picture(win)
            if pic and painted(pic):
                elapsed = picture.at - t0
                break
    if elapsed is None:
        p.kill()
        p.wait()
        sys.exit("startup: %s did not show a painted window" % argv[0])
    time.sleep(0.5)  # the resident set half a second after the first picture, for both
    rss = rss_kib(p.pid)
    return p, elapsed, rss


def xpad_env(n):
    home = os.path.join(work, "xpad%d" % n)
    shutil.copytree(os.path.join(work, "xpad-template"), home)
    e = dict(env)
    e.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
              "XDG_DATA_HOME": os.path.join(home, ".local/share")})
    return e


def end(p):
    p.terminate()
    try:
        p.wait(timeout=10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


# xpad's first start shows its help window besides the note; one start beforehand makes the
# configuration that every measured start copies, so each shows just its note.
tmpl = os.path.join(work, "xpad-template")
os.makedirs(tmpl)
e = dict(env)
e.update({"HOME": tmpl, "XDG_CONFIG_HOME": os.path.join(tmpl, ".config"),
          "XDG_DATA_HOME": os.path.join(tmpl, ".local/share")})
p = subprocess.Popen(["xpad"], env=e, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
children.append(p)
cfg = os.path.join(tmpl, ".config", "xpad")
t0 = time.monotonic()
while not x("xdotool", "search", "--onlyvisible", "--class", "xpad").split():
    if time.monotonic() - t0 > 30 or p.poll() is not None:
        sys.exit("startup: xpad did not start")
    time.sleep(0.05)
end(p)  # xpad writes its configuration as it ends (now and then it hangs instead: killed then)
if not (os.path.isdir(cfg) and any(n.startswith("info-") for n in os.listdir(cfg))):
    sys.exit("startup: xpad wrote no configuration")
for name in os.listdir(cfg):
    path = os.path.join(cfg, name)
    if name == "server":
        os.remove(path)
    elif name.startswith("info-"):
        text = open(path).read().replace("hidden 1", "hidden 0")
        open(path, "w").write(text)

results = {"vornalis": ([], []), "desktop": ([], []), "xpad": ([], []), "floor": ([], [])}
for n in range(runs):
    root = os.path.join(work, "root%d" % n)
    os.makedirs(os.path.join(root, "WINDOWS"))
    name = "startup-%d-%d" % (os.getpid(), n)
    p, t, rss = measure([os.path.join(bin_dir, "vornalis"), "--window", "--root", root, "--session", name],
                        env, ["--name", "^w16: %s$" % name], vornalis_painted)
    end(p)
    results["vornalis"][0].append(t)
    results["vornalis"][1].append(rss)
    p, t, rss = measure([os.path.join(bin_dir, "vornalis"), "--root", root, "--session", name],
                        env, ["--name", "^VORNALIS$"], desktop_painted)
    end(p)
    results["desktop"][0].append(t)
    results["desktop"][1].append(rss)
    p, t, rss = measure(["xpad"], xpad_env(n), ["--class", "xpad"], xpad_painted)
    end(p)
    results["xpad"][0].append(t)
    results["xpad"][1].append(rss)
    t0 = time.monotonic()
    x("xdpyinfo")
    results["floor"][0].append(time.monotonic() - t0)

med = {k: (statistics.median(v[0]) * 1000, statistics.median(v[1]) / 1024 if v[1] else 0)
       for k, v in results.items()}
print("start-up to the first painted window, median of %d runs under Xvfb:" % runs)
print("  floor (an X client connecting) %7.1f ms" % med["floor"][0])
print("  vornalis (--window)            %7.1f ms   resident %6.1f MiB" % med["vornalis"])
print("  vornalis (on the desktop)      %7.1f ms   resident %6.1f MiB" % med["desktop"])
print("  xpad                           %7.1f ms   resident %6.1f MiB" % med["xpad"])
tr = med["vornalis"][0] / med["xpad"][0]
mr = med["vornalis"][1] / med["xpad"][1]
print("  ratio on the desktop/xpad: start-up %.2f, memory %.2f" % (
    med["desktop"][0] / med["xpad"][0], med["desktop"][1] / med["xpad"][1]))
print("  ratio vornalis/xpad: start-up %.2f (goal <= 0.50, %s), memory %.2f (goal <= 0.25, %s)" % (
    tr, "met" if tr <= 0.5 else "missed", mr, "met" if mr <= 0.25 else "missed"))
sys.exit(0 if tr <= 0.5 and mr <= 0.25 else 1)
