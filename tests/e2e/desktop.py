#!/usr/bin/env python3
"""VORNALIS on the real desktop of an X server (Xvfb): a wallpaper set by a real setter
(hsetroot), the root window's picture (xwd) as the truth, without a window manager and with
openbox and i3 (those installed). Over the wallpaper only what the memos and the strip drew shows: the strip's buttons
whole, the letters of a memo with the wallpaper between them, and everywhere else the
wallpaper, pixel for pixel. A click beside a memo reaches the root; the memo dialog is an X
window of its own that takes the typing, that the window manager's close cancels and its move
places; copy and paste reach the X CLIPBOARD; a second session on the display ends at once.

Usage: desktop.py BIN_DIR
Exits 77 (skipped) when Xvfb, xdotool, xwd, xev, xclip or hsetroot is missing."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import SKIP, Failure, check, read_png, read_xwd, wait_for  # noqa: E402

W, H = 640, 480
STRIP = (0, 0, 7 * 32, 32)  # the seven buttons in the top left corner


class Desktop:
    def __init__(self, bin_dir, work, wm):
        self.bin = bin_dir
        self.work = work
        self.wm = wm
        self.root = os.path.join(work, "root-" + (wm or "none"))
        self.name = "desk-%d-%s" % (os.getpid(), wm or "none")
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
        r, w = os.pipe()
        # -noreset: the wallpaper's pixmap outlives the setter.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-noreset", "-screen", "0",
                                 "%dx%dx24" % (W, H), "-nolisten", "tcp"], pass_fds=(w,),
                                stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            c = os.read(r, 1)
            if not c:
                break
            number += c
        os.close(r)
        check(number.strip(), "Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode().strip()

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


def inside(rect, x, y):
    return rect[0] <= x < rect[2] and rect[1] <= y < rect[3]


def run_case(bin_dir, work, wm):
    d = Desktop(bin_dir, work, wm)
    try:
        d.start_x()
        d.x("hsetroot", "-add", "#203050", "-add", "#c0a060", "-gradient", "30")
        paper = d.root_picture()
        check(len(set(paper)) > 50, "the wallpaper is a gradient")
        if wm:
            argv = [wm]
            if wm == "i3":  # a configuration of its own: no bar, no first-run wizard
                config = os.path.join(work, "i3.config")
                with open(config, "w") as f:
                    f.write("# i3 config file (v4)\n")
                argv += ["-c", config]
            d.spawn(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: b"window id" in d.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                 ok=False).stdout, wm + " running")
        log = os.path.join(work, "vornalis-%s.log" % (wm or "none"))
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


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for tool in ("Xvfb", "xdotool", "xwd", "xev", "xprop", "xclip", "hsetroot"):
        if not shutil.which(tool):
            print("desktop: %s missing, skipped" % tool)
            return SKIP
    work = tempfile.mkdtemp(prefix="w16-desktop-")
    try:
        wms = [None] + [wm for wm in ("openbox", "i3") if shutil.which(wm)]
        for wm in wms:
            run_case(sys.argv[1], work, wm)
            print("desktop: %s: passed" % (wm or "no window manager"))
    except Failure as f:
        print("desktop: FAILED: %s" % f)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
