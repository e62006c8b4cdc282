#!/usr/bin/env python3
"""VORNALIS on the real desktop of an X server (Xvfb): a wallpaper set by a real setter
(hsetroot), the root window's picture (xwd) as the truth, without a window manager and with
openbox and i3 (those installed). Over the wallpaper only what the memos and the strip drew shows: the strip's buttons
whole, the letters of a memo with the wallpaper between them, and everywhere else the
wallpaper, pixel for pixel. A click beside a memo reaches the root; the memo dialog is an X
window of its own that takes the typing, that the window manager's close cancels and its move
places; copy and paste reach the X CLIPBOARD; a second session on the display ends at once.
With `flows`, a user's flows instead, over a picture set by xwallpaper, without a window
manager or with openbox: memos placed on a larger screen shown on this one, drags in free
placement (beyond the screen's edge and back) and in the list, add, change and delete through
the dialogs, and TELMIRA's Update showing its colour on the desktop; MEMO.INI keeps every place.
Without a window manager the cases run twice: once more on a server without shared
memory (MIT-SHM), where the pixels go to the server in requests.

Usage: desktop.py BIN_DIR [flows [WM]]   (flows: only the user's flows, with the window
                                          manager WM or none)
Exits 77 (skipped) when Xvfb, xdotool, xwd, xev, xprop, xclip or, for the cases, xdpyinfo or
hsetroot, for the flows xwallpaper, is missing."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import (DESKTOP, MEMO_SAVE, SKIP, Failure, check, read_png, read_xwd,  # noqa: E402
                 start_xvfb, wait_for)

W, H = 640, 480
STRIP = (0, 0, 7 * 32, 32)  # the seven buttons in the top left corner


class Desktop:
    def __init__(self, bin_dir, work, wm, shm=True):
        self.bin = bin_dir
        self.work = work
        self.wm = wm
        self.shm = shm
        case = (wm or "none") + ("" if shm else "-noshm")
        self.root = os.path.join(work, "root-" + case)
        self.name = "desk-%d-%s" % (os.getpid(), case)
        self.env = dict(os.environ)
        run = os.path.join(work, "run")
        os.makedirs(run, mode=0o700, exist_ok=True)
        # No SDL2 in this mode: the sanitizer build's leak check holds.
        self.env["XDG_RUNTIME_DIR"] = run
        self.env.pop("LSAN_OPTIONS", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.procs = []

    def spawn(self, argv, **kw):
        p = subprocess.Popen(argv, env=self.env, **kw)
        self.procs.append(p)
        return p

    def start_x(self):
        # -noreset: the wallpaper's pixmap outlives the setter.
        xvfb, self.env["DISPLAY"] = start_xvfb("%dx%d" % (W, H), "-noreset",
                                               *([] if self.shm else ["-extension", "MIT-SHM"]))
        self.procs.append(xvfb)

    def x(self, *args, ok=True):
        r = subprocess.run([str(a) for a in args], env=self.env, capture_output=True, timeout=30)
        if ok:
            check(r.returncode == 0, "%s failed: %s" % (" ".join(map(str, args)),
                                                         r.stderr.decode()))
        return r

    def root_picture(self):
        got = read_xwd(self.x("xwd", "-root", "-silent").stdout)
        check(got and got[0] == W and got[1] == H, "xwd of the root")
        return got[2]

    def ctl(self, *args):
        r = subprocess.run([os.path.join(self.bin, "w16"), "ctl", "--session", self.name] +
                           [str(a) for a in args], env=self.env, capture_output=True,
                           timeout=60)
        check(r.returncode == 0, "w16 ctl %s: %s" % (args, r.stderr.decode()))
        return r.stdout.decode()

    def session_picture(self):
        shot = os.path.join(self.work, "shot.png")
        self.ctl("screenshot", shot)
        w, h, px = read_png(shot)
        check((w, h) == (W, H), "the session's screen is the X screen: %dx%d" % (w, h))
        return px

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def start_wm(d, wm):
    """Starts the window manager `wm` (none when None) and waits until it has taken the screen."""
    if not wm:
        return
    argv = [wm]
    if wm == "i3":  # a configuration of its own: no bar, no first-run wizard
        config = os.path.join(d.work, "i3.config")
        with open(config, "w") as f:
            f.write("# i3 config file (v4)\n")
        argv += ["-c", config]
    d.spawn(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: b"window id" in d.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                         ok=False).stdout, wm + " running")


def inside(rect, x, y):
    return rect[0] <= x < rect[2] and rect[1] <= y < rect[3]


def write_png(path, w, h, px):
    """Pixels (0xRRGGBB) as an 8-bit RGB PNG: a wallpaper for a setter, a picture to look at."""
    raw = b"".join(b"\0" + b"".join(p.to_bytes(3, "big") for p in px[y * w:(y + 1) * w])
                   for y in range(h))

    def chunk(kind, body):
        return (len(body).to_bytes(4, "big") + kind + body +
                zlib.crc32(kind + body).to_bytes(4, "big"))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def read_profile(path):
    sections, cur = {}, None
    for line in open(path, "rb").read().decode("cp932").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            cur = sections.setdefault(line[1:-1], {})
        elif "=" in line and cur is not None:
            k, v = line.split("=", 1)
            cur[k.strip()] = v.strip()
    return sections


def memo_places(prof):
    """The memos of a profile in slot order: (text, (left, top, right, bottom)) each."""
    text, rect = prof.get("MemoText", {}), prof.get("MemoRect", {})
    return [(text["Memo%d" % i], tuple(int(rect.get("Memo%s%d" % (k, i), 0)) for k in
                                       ("Left", "Top", "Right", "Bottom")))
            for i in range(50) if text.get("Memo%d" % i)]


def over_paper(d, paper, what):
    """Waits for the root to show the session's picture over the wallpaper: each pixel the
    session drew in, and the wallpaper wherever the session shows its own desktop colour (the
    strip's pictures have that colour too). Returns the root's picture."""
    mine = d.session_picture()
    want = [m if m != DESKTOP or inside(STRIP, i % W, i // W) else p
            for i, (m, p) in enumerate(zip(mine, paper))]
    seen = [None]

    def same():
        seen[0] = d.root_picture()
        return seen[0] == want
    try:
        wait_for(same, what, timeout=10)
    except Failure:
        bad = [i for i in range(W * H) if seen[0][i] != want[i]]
        write_png(os.path.join(d.work, "root.png"), W, H, seen[0])
        write_png(os.path.join(d.work, "want.png"), W, H, want)
        raise Failure("%s: %d pixels differ, the first at %d,%d: %06x, not %06x" % (
            what, len(bad), bad[0] % W, bad[0] // W, seen[0][bad[0]], want[bad[0]]))
    return seen[0]


def frame_at(root, rect, colour=0xFFFFFF):
    """The part of a memo's frame that lies on the screen, in `colour`."""
    l, t, r, b = rect
    edge = [(x, y) for x in range(l, r) for y in (t, b - 1)] + \
        [(x, y) for y in range(t, b) for x in (l, r - 1)]
    edge = [(x, y) for x, y in edge if 0 <= x < W and 0 <= y < H]
    return len(edge) > 20 and all(root[y * W + x] == colour for x, y in edge)


def run_case(bin_dir, work, wm, shm=True):
    d = Desktop(bin_dir, work, wm, shm)
    try:
        d.start_x()
        if not shm:
            check(b"MIT-SHM" not in d.x("xdpyinfo", "-queryExtensions").stdout,
                  "a server without MIT-SHM")
        d.x("hsetroot", "-add", "#203050", "-add", "#c0a060", "-gradient", "30")
        paper = d.root_picture()
        check(len(set(paper)) > 50, "the wallpaper is a gradient")
        start_wm(d, wm)
        log = os.path.join(work, "vornalis-%s%s.log" % (wm or "none", "" if shm else "-noshm"))
        with open(log, "w") as err:
            v = d.spawn([os.path.join(bin_dir, "vornalis"), "--root", d.root, "--session",
                         d.name], stderr=err)
        wait_for(lambda: v.poll() is not None or d.x(
            os.path.join(bin_dir, "w16"), "ctl", "--session", d.name, "idle",
            ok=False).returncode == 0, "the session")
        check(v.poll() is None, "vornalis ended at start: " + open(log).read())
        way = open(log).read()
        expected = "override-redirect" if wm in (None, "i3") else "DESKTOP-type"
        check(expected in way and way.count("\n") == 1, "the way of the desktop: " + way)

        # A memo, typed into the dialog, which is an X window of its own.
        wait_for(lambda: d.root_picture()[16 * W + 16] != paper[16 * W + 16], "the strip")
        d.x("xdotool", "mousemove", 16, 16, "click", 1)
        dialog = wait_for(lambda: d.x("xdotool", "search", "--onlyvisible", "--name",
                                      "New memo", ok=False).stdout.split(), "the memo dialog")
        check(len(dialog) == 1, "one X window for the dialog")
        wait_for(lambda: d.x("xdotool", "getwindowfocus").stdout.split() == dialog,
                 "the dialog's focus")
        d.x("xdotool", "type", "--delay", "20", "Buy milk")
        d.x("xdotool", "key", "Return")
        wait_for(lambda: not d.x("xdotool", "search", "--onlyvisible", "--name", "New memo",
                                 ok=False).stdout.split(), "the dialog gone")
        d.ctl("idle")
        # The truth: the root's picture; the memo's box, from the session's own picture.
        mine = d.session_picture()
        teal = mine[(H - 1) * W + W - 1]
        drawn = [(i % W, i // W) for i in range(W * H)
                 if mine[i] != teal and not inside(STRIP, i % W, i // W)]
        check(drawn, "the memo in the session's picture")
        memo = (min(x for x, _ in drawn), min(y for _, y in drawn),
                max(x for x, _ in drawn) + 1, max(y for _, y in drawn) + 1)
        root = wait_for(lambda: (lambda r: r if r[memo[1] * W + memo[0]] != paper[
            memo[1] * W + memo[0]] else None)(d.root_picture()), "the memo on the desktop")
        teal = mine[(H - 1) * W + W - 1]
        check(teal not in paper, "the session's own desktop colour differs from the wallpaper")
        text_pixels = gaps = 0
        gap = None
        for y in range(H):
            for x in range(W):
                i = y * W + x
                if inside(STRIP, x, y):
                    check(root[i] == mine[i], "the strip at %d,%d" % (x, y))
                elif inside(memo, x, y):
                    check(root[i] in (mine[i], paper[i]), "the memo at %d,%d" % (x, y))
                    text_pixels += root[i] == mine[i] and mine[i] != paper[i]
                    if root[i] == paper[i] and mine[i] == teal:
                        gaps += 1
                        gap = gap or (x, y)
                else:
                    check(root[i] == paper[i], "the wallpaper at %d,%d: %06x, not %06x" %
                          (x, y, root[i], paper[i]))
        check(text_pixels > 50 and gaps > 50,
              "letters and wallpaper between them: %d, %d" % (text_pixels, gaps))

        if wm == "openbox" and shutil.which("wmctrl"):
            # The window manager's close is Cancel; its move is the dialog's move.
            d.x("xdotool", "mousemove", 16, 16, "click", 1)
            wait_for(lambda: d.x("xdotool", "search", "--onlyvisible", "--name", "New memo",
                                 ok=False).stdout.split(), "the memo dialog again")
            d.x("xdotool", "type", "not kept")
            d.x("wmctrl", "-c", "New memo")
            wait_for(lambda: "#32770" not in d.ctl("windows"), "the dialog closed")
            check(d.session_picture() == mine, "the close added no memo")
            d.x("xdotool", "mousemove", (memo[0] + memo[2]) // 2, (memo[1] + memo[3]) // 2,
                "click", "--repeat", 2, "--delay", 80, 1)
            dialog = wait_for(lambda: d.x("xdotool", "search", "--onlyvisible", "--name",
                                          "Change", ok=False).stdout.split(), "the change dialog")
            d.x("xdotool", "windowmove", dialog[0].decode(), 150, 200)

            def placed():
                for line in d.ctl("windows").splitlines():
                    f = line.split("\t")
                    if f[2] == "#32770":
                        return (int(f[4]), int(f[5])) == (150, 200)
                return False
            wait_for(placed, "the dialog at its new place")
            d.x("xdotool", "key", "Escape")
            wait_for(lambda: "#32770" not in d.ctl("windows"), "the change dialog closed")

            # TELMIRA's dialog: a window of its own program, with the system's application icon.
            d.ctl("exec", "TELMIRA.EXE")
            setter = wait_for(lambda: d.x("xdotool", "search", "--onlyvisible", "--class",
                                          "TELMIRA", ok=False).stdout.split(), "TELMIRA")
            props = d.x("xprop", "-id", setter[0].decode(), "WM_CLASS", "_NET_WM_ICON",
                        "_NET_WM_NAME").stdout.decode()
            check('WM_CLASS(STRING) = "telmira", "TELMIRA"' in props and
                  "_NET_WM_ICON(CARDINAL) =" in props, "TELMIRA's properties: " + props[:300])
            d.x("wmctrl", "-c", d.x("xdotool", "getwindowname",
                                    setter[0].decode()).stdout.decode().strip())
            wait_for(lambda: "TELMIRA.EXE" not in d.ctl("windows"), "TELMIRA closed")

        if not wm:
            # A new wallpaper shows between the letters too.
            d.x("hsetroot", "-solid", "#446688")
            wait_for(lambda: d.root_picture()[gap[1] * W + gap[0]] == 0x446688,
                     "the new wallpaper between the letters at %d,%d" % gap)
            root = d.root_picture()
            check(all(root[y * W + x] == mine[y * W + x] for y in range(STRIP[1], STRIP[3])
                      for x in range(STRIP[0], STRIP[2])), "the strip over the new wallpaper")

            # A click beside the memo is the root's; one inside its box is the memo's.
            xev = d.spawn(["xev", "-root", "-event", "button"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True)
            time.sleep(0.3)  # xev selects its events after it starts; nothing signals it
            d.x("xdotool", "mousemove", memo[0] + 2, memo[3] - 3, "click", 1)
            d.x("xdotool", "mousemove", W - 100, H - 100, "click", 1)
            d.x("xdotool", "mousemove", W - 90, H - 90)
            d.ctl("idle")
            xev.terminate()
            out = xev.communicate(timeout=10)[0]
            check(out.count("ButtonPress") == 1 and "(%d,%d)" % (W - 100, H - 100) in out,
                  "one click reached the root: " + out)

            # The X CLIPBOARD both ways: pasted into the change dialog, copied from it.
            d.x("xdotool", "mousemove", (memo[0] + memo[2]) // 2, (memo[1] + memo[3]) // 2,
                "click", "--repeat", 2, "--delay", 80, 1)
            wait_for(lambda: d.x("xdotool", "search", "--onlyvisible", "--name", "Change",
                                 ok=False).stdout.split(), "the change dialog")
            d.ctl("idle")
            clip = subprocess.Popen(["xclip", "-selection", "clipboard"], env=d.env,
                                    stdin=subprocess.PIPE)
            clip.communicate(b"From the desktop", timeout=10)
            d.x("xdotool", "key", "End", "shift+Home", "ctrl+v")
            d.ctl("idle")
            edits = [line.split("\t")[3] for line in d.ctl("windows").splitlines()
                     if line.split("\t")[2] == "EDIT"]
            check(edits == ["From the desktop"], "pasted: %s" % edits)
            clip = subprocess.Popen(["xclip", "-selection", "clipboard"], env=d.env,
                                    stdin=subprocess.PIPE)
            clip.communicate(b"something else", timeout=10)
            d.x("xdotool", "key", "shift+Home", "ctrl+c")
            d.ctl("idle")
            got = d.x("xclip", "-o", "-selection", "clipboard").stdout.decode()
            check(got == edits[0], "copied: %r, not %r" % (got, edits[0]))
            d.x("xdotool", "key", "Escape")
            d.ctl("idle")

            # A drag in free placement takes the memo where the pointer goes, over the wallpaper.
            d.x("xdotool", "mousemove", 3 * 32 + 16, 16, "click", 1)  # the placement button
            d.ctl("idle")

            def memo_box():
                px = d.session_picture()
                drawn = [(i % W, i // W) for i in range(W * H)
                         if px[i] != teal and not inside(STRIP, i % W, i // W)]
                return (min(x for x, _ in drawn), min(y for _, y in drawn),
                        max(x for x, _ in drawn) + 1, max(y for _, y in drawn) + 1)
            was = memo_box()
            cx, cy = (was[0] + was[2]) // 2, (was[1] + was[3]) // 2
            d.x("xdotool", "mousemove", cx, cy, "mousedown", 1)
            for step in range(1, 11):
                d.x("xdotool", "mousemove", cx + 15 * step, cy + 12 * step)
            d.x("xdotool", "mouseup", 1)
            d.ctl("idle")
            now = memo_box()
            check((now[0] - was[0], now[1] - was[1]) == (150, 120),
                  "the memo dragged from %s to %s" % (was, now))
            root = d.root_picture()
            check(root[(was[1] + 1) * W + was[0] + 1] == 0x446688, "its old place is wallpaper")

            # One session shows its desktop on a display.
            r = subprocess.run([os.path.join(bin_dir, "w16"), "run", "--root",
                                os.path.join(work, "other"), "--session", "other", "VORNALIS"],
                               env=d.env, capture_output=True, text=True, timeout=30)
            check(r.returncode == 1 and "session '%s' already shows its desktop" % d.name in
                  r.stderr and r.stderr.count("\n") == 1, "a second session: " + r.stderr)
        d.ctl("end")
        check(v.wait(30) == 0, "vornalis ended well")
    finally:
        d.stop()


# Memos placed on a larger screen than this one: (text, left, top, right, bottom) as stored,
# and the top-left corner each is shown at, pulled onto the screen far enough to be seen.
PLACED = [("Near", (300, 200, 334, 217), (300, 200)),
          ("Far right", (900, 150, 974, 167), (W - 16, 150)),
          ("Far down", (200, 800, 266, 817), (200, H - 16)),
          ("Far corner", (1100, 900, 1182, 917), (W - 16, H - 16))]

# Free drags: the memo, where it is pressed and where the pointer lets it go, whether Shift is
# held, and its stored top-left corner after. The pointer stops at the screen's edge, the memo
# may go on beyond it until less than 16 pixels of it show, and from there it is taken back.
# With Shift the corner snaps to the 10-pixel grid.
FREE_DRAGS = [("Far right", (632, 158), (400, 300), False, (392, 292)),
              ("Near", (302, 208), (639, 208), False, (624, 200)),  # 637 pulled back to 624
              ("Near", (634, 208), (300, 240), False, (290, 232)),
              ("Far down", (205, 478), (405, 0), False, (400, -1)),  # -14 pulled back to -1
              ("Far right", (400, 300), (513, 347), True, (500, 340))]  # 505, 339 snapped

# List drags: from the line pressed to where the pointer lets go, and the order after. The
# memo takes the slot of each line it reaches; a gap between lines changes nothing. (Two presses
# at one place would be a double click.)
LIST_DRAGS = [((30, 104), (30, 44), ["Far corner", "Near", "Far right", "Far down"]),
              ((30, 44), (200, 54), ["Far corner", "Near", "Far right", "Far down"]),
              ((60, 44), (60, 84), ["Near", "Far right", "Far corner", "Far down"])]

BUTTON = {name: (32 * i + 16, 16) for i, name in enumerate(("Add", "Dsp", "Pos", "Srt", "Kic",
                                                             "Ext", "Cmp"))}


def drag(d, start, end, steps=8, shift=False):
    """A drag with the left button in a few steps, with Shift held when `shift`."""
    if shift:
        d.x("xdotool", "keydown", "shift")
    d.x("xdotool", "mousemove", start[0], start[1], "mousedown", 1)
    for k in range(1, steps + 1):
        d.x("xdotool", "mousemove", start[0] + (end[0] - start[0]) * k // steps,
            start[1] + (end[1] - start[1]) * k // steps)
    d.x("xdotool", "mouseup", 1)
    if shift:
        d.x("xdotool", "keyup", "shift")
    d.ctl("idle")


def run_flows(bin_dir, work, wm=None):
    """A user's flows on the desktop: memos from a larger screen, drags in both placements and
    beyond the screen's edge, the memo dialogs, TELMIRA's colours; the wallpaper is a picture
    set by xwallpaper."""
    os.makedirs(work)
    d = Desktop(bin_dir, work, wm)
    ini = os.path.join(d.root, "WINDOWS", "MEMO.INI")
    try:
        d.start_x()
        # A gradient under a checker board: every pixel of it tells where it came from.
        paper = [((x * 255 // W) << 16) | ((y * 255 // H) << 8) | ((x // 8 + y // 8) % 2 * 200)
                 for y in range(H) for x in range(W)]
        write_png(os.path.join(work, "paper.png"), W, H, paper)
        d.x("xwallpaper", "--center", os.path.join(work, "paper.png"))
        check(d.root_picture() == paper, "the wallpaper set by xwallpaper")
        start_wm(d, wm)

        os.makedirs(os.path.dirname(ini))
        with open(ini, "wb") as f:
            f.write(b"[MemoText]\r\nSrtMode=OFF\r\nDspTime=0\r\n" + b"".join(
                b"Memo%d=%s\r\n" % (i, m[0].encode()) for i, m in enumerate(PLACED)) +
                b"[MemoRect]\r\n" + b"".join(
                b"MemoLeft%d=%d\r\nMemoTop%d=%d\r\nMemoRight%d=%d\r\nMemoBottom%d=%d\r\n" %
                (i, m[1][0], i, m[1][1], i, m[1][2], i, m[1][3]) for i, m in enumerate(PLACED)))
        log = os.path.join(work, "flows.log")
        with open(log, "w") as err:
            v = d.spawn([os.path.join(bin_dir, "vornalis"), "--root", d.root, "--session",
                         d.name], stderr=err)
        wait_for(lambda: v.poll() is not None or d.x(
            os.path.join(bin_dir, "w16"), "ctl", "--session", d.name, "idle",
            ok=False).returncode == 0, "the session")

        def saved():
            d.ctl("send", "desktop", MEMO_SAVE, 0, 0)
            return read_profile(ini)

        # Each memo is shown on this screen; MEMO.INI keeps the places they were given.
        places = memo_places(saved())
        check([(t, r[:2]) for t, r in places] == [(t, r[:2]) for t, r, _ in PLACED],
              "the places kept: %s" % places)
        root = over_paper(d, paper, "the memos from a larger screen")
        for (text, rect), (_, _, shown) in zip(places, PLACED):
            at = (shown[0], shown[1], shown[0] + rect[2] - rect[0], shown[1] + rect[3] - rect[1])
            check(frame_at(root, at), "%r shown at %s" % (text, at))

        for text, start, end, shift, corner in FREE_DRAGS:
            drag(d, start, end, shift=shift)
            places = dict(memo_places(saved()))
            rect = places[text]
            check(rect[:2] == corner, "%r dragged from %s to %s: at %s, not %s" % (
                text, start, end, rect[:2], corner))
            root = over_paper(d, paper, "%r dragged to %s" % (text, end))
            check(frame_at(root, rect), "%r shown at %s" % (text, rect))
        free = dict(places)

        def list_shown(what):
            """The memos on their list lines beside the strip in slot order, each framed at the
            width it had in free placement."""
            root = over_paper(d, paper, what)
            places = memo_places(read_profile(ini))
            for k, (text, rect) in enumerate(places):
                y = 36 + 20 * k
                w = next(x for x in range(20, W + 1) if x == W or root[y * W + x] != 0xFFFFFF) - 20
                at = (20, y, 20 + w, y + 17)
                was = free[text][2] - free[text][0] if text in free else w
                check(frame_at(root, at) and w == was, "%s: %r framed at %s, %d wide before" % (
                    what, text, at, was))
            return [text for text, _ in places]

        d.x("xdotool", "mousemove", *BUTTON["Srt"], "click", 1)
        wait_for(lambda: saved()["MemoText"].get("SrtMode") == "ON", "list placement")
        list_shown("the list")
        for start, end, order in LIST_DRAGS:
            drag(d, start, end)
            # MEMO.INI follows the new slots at once; each memo keeps its free place.
            got = list_shown("the list dragged from %s to %s" % (start, end))
            check(got == order, "the list dragged from %s to %s: %s" % (start, end, got))
            places = memo_places(read_profile(ini))
            check(all(free[t] == r for t, r in places), "the free places travel: %s" % places)

        # The memo dialogs, X windows found by their captions, each typed into once it has the
        # focus; MEMO.INI follows each at once.
        def opened(caption):
            win = wait_for(lambda: d.x("xdotool", "search", "--onlyvisible", "--name", caption,
                                       ok=False).stdout.split(), "the %s dialog" % caption)
            check(len(win) == 1, "one X window for %s" % caption)
            wait_for(lambda: d.x("xdotool", "getwindowfocus").stdout.split() == win,
                     "the focus in %s" % caption)
            return win

        def press(text):
            for line in d.ctl("windows").splitlines():
                f = line.split("\t")
                if f[2] == "BUTTON" and f[3] == text:
                    d.x("xdotool", "mousemove", int(f[4]) + int(f[6]) // 2,
                        int(f[5]) + int(f[7]) // 2, "click", 1)
                    return
            raise Failure("no %s button" % text)

        order = LIST_DRAGS[-1][2]

        def line(k):  # a double click on the list's line k
            return ("mousemove", 40, 44 + 20 * k, "click", "--repeat", 2, "--delay", 80, 1)
        for what, opener, caption, keys, button, after in (
                ("add", ("mousemove", *BUTTON["Add"], "click", 1), "New memo",
                 ("type", "--delay", 20, "Fresh"), None, order + ["Fresh"]),
                ("change", line(1), "Change/Delete", ("key", "End", "type", "--delay", 20, "!"),
                 None, [order[0], order[1] + "!"] + order[2:] + ["Fresh"]),
                ("delete", line(3), "Change/Delete", None, "&Delete",
                 [order[0], order[1] + "!", order[2], "Fresh"])):
            d.x("xdotool", *opener)
            opened(caption)
            if keys:
                d.x("xdotool", *keys)
                d.x("xdotool", "key", "Return")
            if button:
                press(button)
            wait_for(lambda: not d.x("xdotool", "search", "--onlyvisible", "--name", caption,
                                     ok=False).stdout.split(), "the %s dialog gone" % what)
            d.ctl("idle")
            got = [t for t, _ in memo_places(read_profile(ini))]
            check(got == after, "%s: MEMO.INI holds %s" % (what, got))
            check(list_shown(what) == after, what + ": the list")

        # TELMIRA, started beside VORNALIS: Update shows the tried colour on the desktop at
        # once, Cancel takes it back and stores nothing.
        telmira = d.spawn([os.path.join(bin_dir, "telmira"), "--session", d.name],
                          stderr=open(os.path.join(work, "telmira.log"), "w"))
        win = wait_for(lambda: d.x("xdotool", "search", "--onlyvisible", "--class", "TELMIRA",
                                   ok=False).stdout.split(), "TELMIRA")
        # Up and focused (a window manager has taken it in) before the user reaches for it, and
        # where the manager placed it: the session's place for it is the X window's.
        wait_for(lambda: d.x("xdotool", "getwindowfocus").stdout.split() == win,
                 "the focus in TELMIRA")

        def placed():
            d.ctl("idle")
            geo = d.x("xdotool", "getwindowgeometry", win[0].decode()).stdout.decode()
            at = [int(v) for v in geo.split("Position: ")[1].split()[0].split(",")]
            return any(f[2] == "#32770" and f[4:6] == at for f in telmira_rows())

        def telmira_rows():
            rows = [line.split("\t") for line in d.ctl("windows").splitlines()]
            return [f[:4] + [int(v) for v in f[4:8]] for f in rows if f[9] == "TELMIRA.EXE"]

        wait_for(placed, "TELMIRA where the session has it")
        # Out of the memos' way, by its own caption, towards the bottom right corner. (Under a
        # window manager on a loaded machine the drag has been seen to end one step, 23 pixels,
        # past the pointer now and then; the margin keeps the dialog on the screen then.)
        dialog = next(f for f in telmira_rows() if f[2] == "#32770")
        grip = (dialog[4] + dialog[6] // 2, dialog[5] + 10)
        goal = (W - 32 - dialog[6], H - 32 - dialog[7])
        drag(d, grip, (grip[0] + goal[0] - dialog[4], grip[1] + goal[1] - dialog[5]))
        rows = telmira_rows()
        red = min((f for f in rows if f[2] == "SCROLLBAR"), key=lambda f: (f[4], f[5]))
        dialog = next(f for f in rows if f[2] == "#32770")
        check(dialog[4:6] == list(goal) or (wm and all(0 <= dialog[4 + i] - goal[i] <= 24
                                                        for i in (0, 1))),
              "TELMIRA moved: %s" % dialog)
        mid = red[5] + red[7] // 2
        drag(d, (red[4] + red[6] - 24, mid), (red[4] - 10, mid), steps=4)  # the thumb, to 0
        value = [f[3] for f in telmira_rows() if f[2] == "STATIC" and abs(f[5] - red[5]) <= 4
                 and red[4] + red[6] // 2 < f[4] < red[4] + red[6] + 40]  # the number after it
        check(value == ["0"], "red: %s" % value)
        tried = 0x00FFFF

        def letters():
            """The colours inside the memos' frames that are not the wallpaper's."""
            root = over_paper(d, paper, "the memos' colour")
            seen = {}
            for k in range(len(memo_places(read_profile(ini)))):
                for y in range(37 + 20 * k, 52 + 20 * k):
                    for x in range(21, 52):  # inside the narrowest frame
                        if root[y * W + x] != paper[y * W + x]:
                            seen[root[y * W + x]] = seen.get(root[y * W + x], 0) + 1
            return seen
        white = letters()
        check(list(white) == [0xFFFFFF] and white[0xFFFFFF] > 100, "white letters: %s" % white)
        press("&Update")
        wait_for(lambda: tried in d.root_picture(), "the tried colour on the desktop")
        got = letters()
        check(got == {tried: white[0xFFFFFF]}, "the letters in %06x: %s" % (tried, got))
        press("&Cancel")
        check(telmira.wait(30) == 0, "TELMIRA ended well")
        check(letters() == white, "the letters white again")
        check("TextRed" not in read_profile(ini)["MemoText"], "Cancel stored a colour")

        # At the end MEMO.INI holds each memo where it was last put, on this screen or not.
        d.ctl("end")
        check(v.wait(30) == 0, "vornalis ended well")
        free["Far right!"] = free.pop("Far right")
        free["Fresh"] = (0, 0, 0, 0)  # added in the list: no free place yet
        got = memo_places(read_profile(ini))
        check(got == [(t, free[t]) for t, _ in got] and len(got) == 4 and
              ("Far corner", PLACED[3][1]) in got, "the places at the end: %s" % got)
    finally:
        d.stop()


def main():
    flows = sys.argv[2:3] == ["flows"]
    if not (len(sys.argv) == 2 or flows and len(sys.argv) in (3, 4)):
        sys.exit(__doc__)
    tools = ("Xvfb", "xdotool", "xwd", "xev", "xprop", "xclip") + (
        ("xwallpaper",) + tuple(sys.argv[3:]) if flows else ("hsetroot", "xdpyinfo"))
    for tool in tools:
        if not shutil.which(tool):
            print("desktop: %s missing, skipped" % tool)
            return SKIP
    work = tempfile.mkdtemp(prefix="w16-desktop-")
    try:
        if flows:
            wm = (sys.argv[3:] or [None])[0]
            run_flows(sys.argv[1], os.path.join(work, "flows"), wm)
            print("desktop: flows, %s: passed" % (wm or "no window manager"))
        else:
            wms = [None] + [wm for wm in ("openbox", "i3") if shutil.which(wm)]
            for wm, shm in [(None, True), (None, False)] + [(wm, True) for wm in wms[1:]]:
                run_case(sys.argv[1], work, wm, shm)
                print("desktop: %s%s: passed" % (wm or "no window manager",
                                                "" if shm else ", no shared memory"))
    except Failure as f:
        print("desktop: FAILED: %s (pictures and files in %s)" % (f, work))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
