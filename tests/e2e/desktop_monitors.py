#!/usr/bin/env python3
"""VORNALIS on the real desktop of an X server whose monitors change (Xvfb's RandR): the root's
picture (xwd) as the truth.

- Two monitors, the primary one right of the other (at root 400,0): the strip is in the
  primary's corner, a memo stored left of the primary is painted on the left monitor, one right
  of it on the primary, each where MEMO.INI places it; the memo dialog opens on the primary.
- The left monitor removed while running, the dialog open (noticed when the X screen's size
  changes next, as Xvfb tells no one of a monitor list's change): the dialog is painted again,
  the left memo is pulled onto the primary and MEMO.INI keeps its place; the right memo stays.
- The primary moved to the X screen's corner while a dialog is open: the desktop follows,
  the dialog's place in the session is its place on the X screen.
- A monitor added right of the primary: a memo stored there, shown on the primary's edge
  until then, shows at its place.
- One monitor, the whole X screen, and the screen grown (xrandr --fb): a memo stored beyond the
  smaller screen is shown pulled in first, then at its place; the strip goes to the new
  bottom-right corner.

The first four run with no window manager and with openbox (when installed).

Usage: desktop_monitors.py BIN_DIR
Exits 77 (skipped) when Xvfb, xdotool, xwd, xrandr or hsetroot is missing."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from e2e import SKIP, Failure, check, read_xwd, wait_for  # noqa: E402

LARGEST = (1600, 1200)  # Xvfb's screen can shrink from its start size and grow back, no more
STRIP_W, STRIP_H = 7 * 32, 32


class Screen(desktop.Desktop):
    def picture(self):
        got = read_xwd(self.x("xwd", "-root", "-silent").stdout)
        check(got, "xwd of the root")
        return got

    def ini(self, key):
        path = os.path.join(self.root_dir, "WINDOWS", "MEMO.INI")
        for line in open(path, encoding="latin-1").read().splitlines():
            if line.startswith(key + "="):
                return line.split("=", 1)[1]
        return None

    def start(self, memos, log_name, settings=()):
        self.root_dir = self.root
        os.makedirs(os.path.join(self.root_dir, "WINDOWS"), exist_ok=True)
        lines = ["[MemoText]"] + ["Memo%d=%s" % (i, m[0]) for i, m in enumerate(memos)]
        lines += ["SrtMode=OFF"] + list(settings) + ["[MemoRect]"]
        for i, (_, x, y) in enumerate(memos):
            lines += ["MemoLeft%d=%d" % (i, x), "MemoTop%d=%d" % (i, y)]
        with open(os.path.join(self.root_dir, "WINDOWS", "MEMO.INI"), "w") as f:
            f.write("\r\n".join(lines) + "\r\n")
        self.log = os.path.join(self.work, log_name)
        with open(self.log, "w") as err:
            self.v = self.spawn([os.path.join(self.bin, "vornalis"), "--root", self.root_dir,
                                 "--session", self.name], stderr=err)
        wait_for(lambda: self.v.poll() is not None or self.x(
            os.path.join(self.bin, "w16"), "ctl", "--session", self.name, "idle",
            ok=False).returncode == 0, "the session")
        check(self.v.poll() is None, "vornalis ended at start: " + open(self.log).read())

    def end(self):
        self.ctl("end")
        check(self.v.wait(30) == 0, "vornalis ended well")
        log = open(self.log).read()
        check("not followed" not in log, "the monitors followed: " + log)


def painted(root, paper, box):
    """The pixels of `box` (left, top, right, bottom on the root) that are not the wallpaper."""
    w, _, px = root
    return sum(px[y * w + x] != paper[2][(y % paper[1]) * paper[0] + x % paper[0]]
               for y in range(box[1], box[3]) for x in range(box[0], box[2]))


def strip_at(root, x, y):
    """Whether the strip's grey button faces fill the 7 x 32 box at x, y of the root."""
    w, _, px = root
    return all(sum(px[(y + j) * w + x + 32 * i + k] == 0xc0c0c0 for j in range(32)
                   for k in range(32)) > 200 for i in range(7))


def wallpaper(d):
    d.x("hsetroot", "-add", "#203050", "-add", "#c0a060", "-gradient", "30")
    w, h, px = d.picture()
    check(len(set(px)) > 50, "the wallpaper is a gradient")
    return w, h, px


def memo_box(root, paper, near, size=(120, 24)):
    """The box of the memo's drawing around `near` (x, y on the root), as the root shows it."""
    w, h, px = root
    x0, y0 = near
    pts = [(x, y) for y in range(max(0, y0 - 4), min(h, y0 + size[1]))
           for x in range(max(0, x0 - 4), min(w, x0 + size[0]))
           if px[y * w + x] != paper[2][(y % paper[1]) * paper[0] + x % paper[0]]]
    if not pts:
        return None
    return (min(x for x, _ in pts), min(y for _, y in pts),
            max(x for x, _ in pts) + 1, max(y for _, y in pts) + 1)


def save(root, path):
    """The root's picture as a PNG beside the test's work (for a person to look at)."""
    import struct
    import zlib
    w, h, px = root
    raw = b"".join(b"\0" + b"".join(struct.pack(">I", p)[1:] for p in px[y * w:(y + 1) * w])
                   for y in range(h))

    def chunk(t, data):
        return struct.pack(">I", len(data)) + t + data + struct.pack(">I", zlib.crc32(t + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def primary_right_of_another(bin_dir, work, keep, wm):
    desktop.W, desktop.H = LARGEST
    d = Screen(bin_dir, work, wm)
    try:
        d.start_x()
        if wm:
            d.spawn([wm], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: b"window id" in d.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                 ok=False).stdout, wm + " running")
        # The output's own monitor goes with a smaller screen: two made ones take its place,
        # the primary at root 400,0 and one left of it. The wallpaper is made for the larger
        # screen the test goes to, so that it is the same before and after.
        d.x("xrandr", "--fb", "1100x768", ok=False)
        paper = wallpaper(d)
        d.x("xrandr", "--fb", "1024x768")
        d.x("xrandr", "--setmonitor", "*P", "624/200x768/150+400+0", "none")
        d.x("xrandr", "--setmonitor", "L", "400/100x768/100+0+0", "none")
        check(d.picture()[:2] == (1024, 768), "the X screen is 1024x768")
        d.start([("Left memo", -300, 200), ("Right memo", 300, 300), ("Later", 700, 400)],
                "vornalis-two-%s.log" % (wm or "none"))
        check(d.ctl("monitors").split() == ["624x768+0+0", "primary", "400x768-400+0"],
              "the session's monitors: " + d.ctl("monitors"))
        root = wait_for(lambda: (lambda r: r if strip_at(r, 400, 0) else None)(d.picture()),
                        "the strip in the primary's corner at 400,0")
        if keep:
            save(root, os.path.join(keep, "two-monitors-%s.png" % (wm or "none")))
        left = memo_box(root, paper, (100, 200))
        right = memo_box(root, paper, (700, 300))
        check(left and left[:2] == (100, 200), "the left memo at root 100,200: %s" % (left,))
        check(right and right[:2] == (700, 300), "the right memo at root 700,300: %s" % (right,))
        # A memo right of the primary, where no monitor is yet, is shown on its right edge.
        later = memo_box(root, paper, (1004, 400), (20, 24))
        check(later and later[:2] == (1008, 400), "the later memo pulled in: %s" % (later,))
        # Nothing else of the session shows: the rest is the wallpaper.
        drawn = painted(root, paper, (0, 0, 1024, 768))
        inside = sum(painted(root, paper, b) for b in (left, right, later,
                                                       (400, 0, 400 + STRIP_W, STRIP_H)))
        check(drawn == inside, "only the strip and the memos: %d pixels, %d in them" %
              (drawn, inside))
        # The strip's first button opens the memo dialog on the primary, below the strip.
        d.x("xdotool", "mousemove", 416, 16, "click", 1)
        dialog = wait_for(lambda: d.x("xdotool", "search", "--onlyvisible", "--name",
                                      "New memo", ok=False).stdout.split(), "the memo dialog")
        geo = d.x("xdotool", "getwindowgeometry", dialog[0].decode()).stdout.decode()
        x, y = (int(v) for v in geo.split("Position: ")[1].split()[0].split(","))
        check(x >= 400 and y >= STRIP_H, "the dialog on the primary: " + geo)
        for line in d.ctl("windows").splitlines():
            f = line.split("\t")
            if f[2] == "#32770":
                check((int(f[4]) + 400, int(f[5])) == (x, y),
                      "the dialog's place, less the primary's: %s" % f[4:6])

        # The left monitor goes, the dialog open. Xvfb tells of it with the next change of the
        # screen's size.
        d.x("xrandr", "--delmonitor", "L")
        d.x("xrandr", "--fb", "1100x768")
        wait_for(lambda: d.ctl("monitors").split() == ["624x768+0+0", "primary"],
                 "the left monitor gone: " + d.ctl("monitors"))
        d.ctl("idle")
        # The session's screen is the primary's now, and the dialog is painted anew in it.
        shot = os.path.join(work, "shot.png")
        d.ctl("screenshot", shot)
        sw, sh, mine = desktop.read_png(shot)
        check((sw, sh) == (624, 768), "the session's screen is the primary: %dx%d" % (sw, sh))
        w, _, px = d.picture()
        box = (x - 400, y, x - 400 + 100, y + 40)
        check(all(px[yy * w + xx + 400] == mine[yy * sw + xx] for yy in range(box[1], box[3])
                  for xx in range(box[0], box[2])), "the dialog painted again")
        check(len(set(mine[yy * sw + xx] for yy in range(box[1], box[3])
                       for xx in range(box[0], box[2]))) > 2, "the dialog's face")
        # A click on its Cancel button (the window list gives the session's places, the
        # primary's top left at 0,0) closes it: a dialog's points are measured from where the
        # session has it, not from the X screen's corner.
        cancel = [line.split("\t") for line in d.ctl("windows").splitlines()
                  if "\t&Cancel\t" in line]
        check(len(cancel) == 1, "one Cancel button: %s" % cancel)
        bx, by, bw, bh = (int(v) for v in cancel[0][4:8])
        d.x("xdotool", "mousemove", 400 + bx + bw // 2, by + bh // 2, "click", 1)
        wait_for(lambda: "#32770" not in d.ctl("windows"), "the dialog closed by its Cancel")

        def pulled():
            r = d.picture()
            return r if painted(r, paper, (0, 0, 400, 768)) == 0 else None
        root = wait_for(pulled, "nothing left of the primary")
        if keep:
            save(root, os.path.join(keep, "left-monitor-gone-%s.png" % (wm or "none")))
        check(strip_at(root, 400, 0), "the strip stays in the primary's corner")
        left = memo_box(root, paper, (400, 200), (40, 24))
        check(left and left[0] == 400 and left[1] == 200,
              "the left memo pulled onto the primary's left edge: %s" % (left,))
        check(memo_box(root, paper, (700, 300))[:2] == (700, 300), "the right memo stays")
        check(d.ini("MemoLeft0") == "-300" and d.ini("MemoTop0") == "200",
              "MEMO.INI keeps the left memo's place: %s" % d.ini("MemoLeft0"))

        # The primary moves to the screen's corner, a dialog open: the desktop goes with it,
        # and the dialog, which stays where it is on the X screen, is there for the session.
        d.x("xdotool", "mousemove", 416, 16, "click", 1)
        dialog = wait_for(lambda: d.x("xdotool", "search", "--onlyvisible", "--name",
                                      "New memo", ok=False).stdout.split(), "the memo dialog")
        d.x("xrandr", "--delmonitor", "P")
        d.x("xrandr", "--setmonitor", "*P", "624/200x768/150+0+0", "none")
        d.x("xrandr", "--fb", "1024x768")
        root = wait_for(lambda: (lambda r: r if strip_at(r, 0, 0) else None)(d.picture()),
                        "the strip in the screen's corner")
        d.ctl("idle")
        root = d.picture()
        if keep:
            save(root, os.path.join(keep, "primary-moved-%s.png" % (wm or "none")))
        check(memo_box(root, paper, (300, 300))[:2] == (300, 300), "the right memo at 300,300")
        check(painted(root, paper, (400, 300, 500, 330)) == 0, "nothing left where it was")
        geo = d.x("xdotool", "getwindowgeometry", dialog[0].decode()).stdout.decode()
        x, y = (int(v) for v in geo.split("Position: ")[1].split()[0].split(","))
        wait_for(lambda: any(line.split("\t")[2] == "#32770" and
                             (int(line.split("\t")[4]), int(line.split("\t")[5])) == (x, y)
                             for line in d.ctl("windows").splitlines()),
                 "the dialog's place in the session is its place on the X screen")
        d.x("xdotool", "key", "Escape")
        wait_for(lambda: "#32770" not in d.ctl("windows"), "the dialog closed")

        # A monitor comes right of the primary: the memo stored there shows at its place.
        check(memo_box(root, paper, (604, 400), (20, 24))[:2] == (608, 400),
              "the later memo on the primary's right edge")
        d.x("xrandr", "--setmonitor", "R", "400/100x768/100+624+0", "none")
        d.x("xrandr", "--fb", "1100x768")
        wait_for(lambda: d.ctl("monitors").split() == ["624x768+0+0", "primary",
                                                        "400x768+624+0"],
                 "the right monitor come: " + d.ctl("monitors"))
        d.ctl("idle")
        root = wait_for(lambda: (lambda r: r if painted(r, paper, (608, 400, 624, 416)) == 0
                                 else None)(d.picture()), "the later memo gone from the edge")
        if keep:
            save(root, os.path.join(keep, "monitor-added-%s.png" % (wm or "none")))
        check(memo_box(root, paper, (700, 400))[:2] == (700, 400), "the later memo at 700,400")
        check(d.ini("MemoLeft2") == "700", "MEMO.INI keeps the later memo's place")
        d.end()
    finally:
        d.stop()


def screen_grows(bin_dir, work, keep):
    desktop.W, desktop.H = LARGEST
    d = Screen(bin_dir, work, None)
    try:
        d.start_x()
        d.x("xrandr", "--fb", "1280x800", ok=False)
        paper = wallpaper(d)
        d.x("xrandr", "--fb", "800x600")
        check(d.picture()[:2] == (800, 600), "the X screen is 800x600")
        # The strip in the bottom-right corner.
        d.start([("Far memo", 1000, 300)], "vornalis-grows.log", ["PosMode=3"])
        check(d.ctl("monitors").split() == ["800x600+0+0", "primary"],
              "the whole screen one monitor: " + d.ctl("monitors"))
        root = wait_for(lambda: (lambda r: r if strip_at(r, 800 - STRIP_W, 600 - STRIP_H)
                                 else None)(d.picture()), "the strip in the bottom-right corner")
        far = memo_box(root, paper, (780, 300), (20, 24))
        check(far and far[:2] == (784, 300), "the far memo pulled in: %s" % (far,))

        d.x("xrandr", "--fb", "1280x800")
        wait_for(lambda: d.ctl("monitors").split() == ["1280x800+0+0", "primary"],
                 "the grown screen: " + d.ctl("monitors"))
        d.ctl("idle")
        root = wait_for(lambda: (lambda r: r if memo_box(r, paper, (1000, 300)) else None)(
            d.picture()), "the far memo at its place")
        if keep:
            save(root, os.path.join(keep, "screen-grown.png"))
        check(root[:2] == (1280, 800), "the root is 1280x800")
        check(memo_box(root, paper, (1000, 300))[:2] == (1000, 300), "the far memo at 1000,300")
        check(painted(root, paper, (780, 296, 800, 320)) == 0, "nothing left where it was")
        check(strip_at(root, 1280 - STRIP_W, 800 - STRIP_H), "the strip in the new corner")
        check(painted(root, paper, (800 - STRIP_W, 600 - STRIP_H, 800, 600)) == 0,
              "nothing left in the old corner")
        check(d.ini("MemoLeft0") == "1000", "MEMO.INI keeps its place")
        d.end()
    finally:
        d.stop()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for tool in ("Xvfb", "xdotool", "xwd", "xrandr", "hsetroot"):
        if not shutil.which(tool):
            print("desktop_monitors: %s missing, skipped" % tool)
            return SKIP
    work = tempfile.mkdtemp(prefix="w16-monitors-")
    keep = os.environ.get("W16_KEEP_PICTURES")  # a folder for the root's pictures
    try:
        for wm in [None] + (["openbox"] if shutil.which("openbox") else []):
            primary_right_of_another(sys.argv[1], work, keep, wm)
            print("desktop_monitors: a primary right of another monitor (%s): passed" %
                  (wm or "no window manager"))
        screen_grows(sys.argv[1], work, keep)
        print("desktop_monitors: the X screen grown: passed")
    except Failure as f:
        print("desktop_monitors: FAILED: %s" % f)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
