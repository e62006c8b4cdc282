#!/usr/bin/env python3
"""VORNALIS as its users meet it: the SDL2 window in a real X server (Xvfb), every input made
through the X server with xdotool, real files on a fresh drive. After each step the X server's
picture of the window must equal the session's own screenshot, and the picture (or the window
listing, or MEMO.INI written on request) must show what the step did.

Usage: e2e.py BIN_DIR   (the directory holding w16, vornalis and the modules)
Exits 77 (skipped) when Xvfb, xdotool or xwd is missing."""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77
W, H = 640, 480
WHITE = 0xFFFFFF
DESKTOP = 0x008080
MEMO_SAVE = 0x0453
MEMO_RELOAD = 0x0454


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def wait_for(pred, what, timeout=20.0):
    """Polls a condition; each poll is a control command or an X request, so the loop waits
    on the session and the X server, not on the clock alone."""
    end = time.monotonic() + timeout
    while True:
        v = pred()
        if v:
            return v
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.02)


# --- pictures -------------------------------------------------------------------------------


def start_xvfb(size, *options):
    """A new Xvfb of `size` (WxH, 24 bits) with `options`: the process and its DISPLAY. The read end
    of its -displayfd pipe stays open while it runs: a server that writes its number again (after
    its clients went) and finds the pipe closed ends."""
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", size + "x24",
                             "-nolisten", "tcp", *options], pass_fds=(w,),
                            stderr=subprocess.DEVNULL)
    os.close(w)
    xvfb.displayfd = r
    number = b""
    while not number.endswith(b"\n"):
        c = os.read(r, 1)
        if not c:
            break
        number += c
    check(number.strip(), "Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def read_png(path):
    """An 8-bit RGB PNG (as the session writes them) as (width, height, [0xRRGGBB...])."""
    data = open(path, "rb").read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG")
    at, idat, w, h = 8, b"", 0, 0
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(depth == 8 and ctype == 2 and interlace == 0, "unexpected PNG format")
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw = zlib.decompress(idat)
    stride = w * 3
    prev = bytearray(stride)
    px = []
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        px.extend((line[i] << 16) | (line[i + 1] << 8) | line[i + 2] for i in range(0, stride, 3))
        prev = line
    return w, h, px


def read_xwd(d):
    """An xwd dump (ZPixmap, 24-bit colour in 32-bit pixels) as (width, height, pixels)."""
    if len(d) < 100:
        return None
    f = struct.unpack(">25I", d[:100])
    header, fmt, width, height, byte_order, bpp, line = f[0], f[2], f[4], f[5], f[7], f[11], f[12]
    red, green, blue, ncolors = f[14], f[15], f[16], f[19]
    # With windows of several visuals on the screen, xwd packs the pixels in 3 bytes.
    if fmt != 2 or bpp not in (24, 32) or (red, green, blue) != (0xFF0000, 0xFF00, 0xFF):
        return None
    at = header + ncolors * 12
    if len(d) < at + line * height:
        return None
    order = "<" if byte_order == 0 else ">"
    px = []
    for y in range(height):
        if bpp == 24:
            row = d[at + y * line:at + y * line + width * 3]
            px.extend(int.from_bytes(row[i:i + 3], "little" if byte_order == 0 else "big")
                      for i in range(0, width * 3, 3))
            continue
        row = d[at + y * line:at + y * line + width * 4]
        px.extend(v & 0xFFFFFF for v in struct.unpack(order + "%dI" % width, row))
    return width, height, px


def count(px, rect, colour):
    l, t, r, b = rect
    return sum(1 for y in range(max(t, 0), min(b, H)) for x in range(max(l, 0), min(r, W))
               if px[y * W + x] == colour)


def white_bands(px, rect):
    """The rows of `rect` that hold white pixels, grouped into bands: (top, bottom) each."""
    l, t, r, b = rect
    rows = [y for y in range(t, b) if any(px[y * W + x] == WHITE for x in range(l, r))]
    bands = []
    for y in rows:
        if bands and y == bands[-1][1]:
            bands[-1][1] = y + 1
        else:
            bands.append([y, y + 1])
    return [tuple(x) for x in bands]


# --- the product ----------------------------------------------------------------------------


class E2E:
    def __init__(self, bin_dir, work):
        self.bin = bin_dir
        self.work = work
        self.root = os.path.join(work, "root")
        self.ini = os.path.join(self.root, "WINDOWS", "MEMO.INI")
        self.name = "e2e-%d" % os.getpid()
        self.env = dict(os.environ)
        run = os.path.join(work, "run")
        os.makedirs(run, mode=0o700)
        self.env.update({"XDG_RUNTIME_DIR": run, "SDL_VIDEODRIVER": "x11",
                         # The X and D-Bus libraries under SDL keep memory to the end.
                         "LSAN_OPTIONS": "detect_leaks=0",
                         # No session bus: SDL would have D-Bus start one (a fork of the
                         # session's process, which the sanitizer's allocator cannot take
                         # while another thread holds its lock).
                         "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(run, "no-bus")})
        self.env.pop("WAYLAND_DISPLAY", None)
        self.xvfb = None
        self.proc = None
        self.win = None
        self.shots = 0

    # X server
    def start_x(self):
        self.xvfb, self.env["DISPLAY"] = start_xvfb("%dx%d" % (W + 160, H + 120))

    def x(self, *args):
        r = subprocess.run(list(args), env=self.env, capture_output=True, timeout=30)
        check(r.returncode == 0, "%s failed: %s" % (" ".join(args), r.stderr.decode()))
        return r.stdout

    def xdo(self, *args):
        return self.x("xdotool", *[str(a) for a in args])

    # pointer and keys, in screen coordinates of the session (the window's own coordinates)
    def move(self, x, y):
        self.xdo("mousemove", "--window", self.win, x, y)

    def click(self, x, y, button=1, double=False):
        self.move(x, y)
        if double:
            self.xdo("click", "--repeat", 2, "--delay", 80, button)
        else:
            self.xdo("click", button)

    def drag(self, x0, y0, x1, y1, shift=False):
        self.move(x0, y0)
        if shift:
            self.xdo("keydown", "shift")
        self.xdo("mousedown", 1)
        for i in range(1, 5):  # a few steps, as a hand moves
            self.move(x0 + (x1 - x0) * i // 4, y0 + (y1 - y0) * i // 4)
        self.xdo("mouseup", 1)
        if shift:
            self.xdo("keyup", "shift")

    def type(self, text):
        self.xdo("type", "--delay", 20, text)

    def edit_text(self):
        return (self.find(cls="EDIT") or {}).get("text")

    def type_edit(self, text):
        """Types into the memo dialog's edit box one character at a time, each checked in the
        box. xdotool types a character missing from the keyboard map by mapping it to a spare
        key for a moment; when the client reads the key after the map changed back, the
        character comes out wrong or not at all, so a wrong one is rubbed out and typed again."""
        start = self.edit_text() or ""
        for i, ch in enumerate(text):
            good, want = start + text[:i], start + text[:i + 1]
            for _ in range(5):
                self.type(ch)
                try:
                    wait_for(lambda: self.edit_text() == want, "the typed character", timeout=3)
                    break
                except Failure:
                    cur = self.edit_text() or ""
                    check(cur.startswith(good), "the edit box holds %r, not %r" % (cur, good))
                    for _ in range(len(cur) - len(good)):
                        self.key("BackSpace")
                    wait_for(lambda: self.edit_text() == good, "the wrong character rubbed out")
            check(self.edit_text() == want, "could not type %r" % ch)

    def key(self, name):
        self.xdo("key", name)

    # session
    def ctl(self, *args, ok=True):
        r = subprocess.run([os.path.join(self.bin, "w16"), "ctl", "--session", self.name] +
                           [str(a) for a in args], env=self.env, capture_output=True, timeout=60)
        if ok:
            check(r.returncode == 0, "w16 ctl %s: %s" % (" ".join(map(str, args)),
                                                         (r.stdout + r.stderr).decode()))
        return r.stdout.decode("utf-8", "replace")

    def idle(self):
        r = subprocess.run([os.path.join(self.bin, "w16"), "ctl", "--session", self.name, "idle"],
                           env=self.env, capture_output=True, timeout=60)
        return r.returncode == 0

    def windows(self):
        rows = []
        for line in self.ctl("windows").splitlines():
            f = line.split("\t")
            if len(f) >= 10:
                rows.append({"hwnd": f[0], "parent": f[1], "class": f[2], "text": f[3],
                             "x": int(f[4]), "y": int(f[5]), "w": int(f[6]), "h": int(f[7]),
                             "flags": f[8], "module": f[9]})
        return rows

    def find(self, cls=None, text=None, module=None):
        for w in self.windows():
            if ((cls is None or w["class"] == cls) and (text is None or w["text"] == text) and
                    (module is None or w["module"] == module) and "v" in w["flags"]):
                return w
        return None

    def button(self, name):
        b = self.find(cls="Memo%sButtonClass" % name)
        check(b, "no %s button" % name)
        return b["x"] + b["w"] // 2, b["y"] + b["h"] // 2

    def start(self):
        self.proc = subprocess.Popen(
            [os.path.join(self.bin, "vornalis"), "--screen", "%dx%d" % (W, H), "--root",
             self.root, "--session", self.name], env=self.env, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.work, "session.log"), "ab"))
        wait_for(lambda: self.proc.poll() is not None or
                 self.idle() and self.find(cls="MemoCmpButtonClass"),
                 "the strip")
        check(self.proc.poll() is None, "vornalis ended at start")
        out = wait_for(lambda: self.x("xdotool", "search", "--onlyvisible", "--name",
                                      "^w16: %s$" % self.name).split(), "the X window")
        self.win = out[0].decode()

    def screen(self, what):
        """The session's screenshot, once X shows the same picture of the window."""
        self.shots += 1
        path = os.path.join(self.work, "shot%02d.png" % self.shots)
        self.ctl("screenshot", path)
        w, h, px = read_png(path)
        check((w, h) == (W, H), "screenshot size %dx%d" % (w, h))
        seen = [None]

        def same():
            got = read_xwd(self.x("xwd", "-silent", "-id", self.win))
            seen[0] = got
            return got is not None and got[0] == w and got[1] == h and got[2] == px
        try:
            wait_for(same, "X to show the session's picture", timeout=10)
        except Failure:
            got = seen[0]
            diff = "no picture" if got is None else "%dx%d, %d pixels differ" % (
                got[0], got[1], sum(1 for a, b in zip(got[2], px) if a != b))
            raise Failure("%s: X's picture is not the session's (%s)" % (what, diff))
        return px

    def save(self):
        """Asks the running program to write its profile; the profile as a dict."""
        self.ctl("send", "desktop", MEMO_SAVE, 0, 0)
        return self.profile()

    def profile(self):
        sections, cur = {}, None
        for line in open(self.ini, "rb").read().decode("cp932").splitlines():
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                cur = sections.setdefault(line[1:-1], {})
            elif "=" in line and cur is not None:
                k, v = line.split("=", 1)
                cur[k.strip()] = v.strip()
        return sections

    def memos(self, prof):
        t = prof.get("MemoText", {})
        return [t["Memo%d" % i] for i in range(50) if t.get("Memo%d" % i)]

    def wait_gone(self, cls):
        wait_for(lambda: not self.find(cls=cls), "the %s window to close" % cls)

    def wait_exit(self, what, timeout=30):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(what + ": vornalis did not end")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()


# --- the steps ------------------------------------------------------------------------------

MEMOS = ["Buy milk and bread", "会議は午後三時から", "Call the dentist"]


def memo_bands(t, px):
    """The memo lines of the list, beside the strip in the top left corner."""
    return white_bands(px, (20, 34, W, H))


def run(t):
    step = "first start"
    t.start_x()
    t.start()
    px = t.screen(step)
    check(count(px, (0, 40, W, H), WHITE) == 0, step + ": memos on a fresh drive")
    check(count(px, (0, 0, 224, 32), DESKTOP) < 224 * 32 // 2, step + ": the strip is not drawn")
    prof = t.profile()
    check(prof.get("Environ", {}).get("lfFaceName"), step + ": the first run wrote no font")

    step = "add three memos"
    for n, text in enumerate(MEMOS, 1):
        t.click(*t.button("Add"))
        edit = wait_for(lambda: t.find(cls="EDIT"), "the new-memo dialog")
        t.type_edit(text)
        t.key("Return")
        t.wait_gone("#32770")
        check(t.memos(t.profile()) == MEMOS[:n], step + ": MEMO.INI after memo %d" % n)
        del edit
    px = t.screen(step)
    bands = memo_bands(t, px)
    check(len(bands) == 3, step + ": %d memo lines on the screen" % len(bands))

    step = "change a memo"
    top, bottom = bands[2]
    t.click(40, (top + bottom) // 2, double=True)
    wait_for(lambda: (t.find(cls="EDIT") or {}).get("text") == MEMOS[2], "the change dialog")
    t.key("End")
    t.type_edit(" at 10")
    MEMOS[2] += " at 10"
    t.key("Return")
    t.wait_gone("#32770")
    check(t.memos(t.profile()) == MEMOS, step + ": MEMO.INI")
    px = t.screen(step)

    step = "delete a memo"
    t.add_extra = "Old memo to delete"
    t.click(*t.button("Add"))
    wait_for(lambda: t.find(cls="EDIT"), "the new-memo dialog")
    t.type_edit(t.add_extra)
    t.key("Return")
    t.wait_gone("#32770")
    px = t.screen(step)
    bands = memo_bands(t, px)
    check(len(bands) == 4, step + ": the fourth memo is not shown")
    t.click(40, (bands[3][0] + bands[3][1]) // 2, double=True)
    delete = wait_for(lambda: t.find(cls="BUTTON", text="&Delete"), "the change/delete dialog")
    t.click(delete["x"] + delete["w"] // 2, delete["y"] + delete["h"] // 2)
    t.wait_gone("#32770")
    check(t.memos(t.profile()) == MEMOS, step + ": MEMO.INI still holds the deleted memo")
    px = t.screen(step)
    check(len(memo_bands(t, px)) == 3, step + ": the deleted memo is still shown")

    step = "reorder the list"
    bands = memo_bands(t, px)
    t.drag(40, (bands[2][0] + bands[2][1]) // 2, 40, (bands[0][0] + bands[0][1]) // 2)
    want = [MEMOS[2], MEMOS[0], MEMOS[1]]
    wait_for(lambda: t.memos(t.save()) == want, "the new order in MEMO.INI")
    px = t.screen(step)

    step = "free placement"
    # The strip goes to the bottom corner first: the memos without a place of their own take
    # their lines of the list, which grows up from just above the strip.
    t.click(*t.button("Pos"))
    wait_for(lambda: t.find(cls="MemoAddButtonClass")["y"] > 0, "the strip to move")
    t.click(*t.button("Srt"))
    wait_for(lambda: t.save()["MemoText"].get("SrtMode") == "OFF", "free placement")
    px = t.screen(step)
    rect = t.save()["MemoRect"]
    line = H - 16 - 32 - 4  # the line nearest the strip: the last memo's
    tops = [line - 20 * (2 - k) for k in range(3)]
    places = [(rect.get("MemoLeft%d" % k), rect.get("MemoTop%d" % k)) for k in range(3)]
    check(places == [("20", str(top)) for top in tops],
          step + ": the memos without a place of their own are not at their list lines: %s"
          % places)

    step = "drag without Shift"
    t.drag(25, tops[0] + 5, 25 + 83, 92)
    wait_for(lambda: (t.save()["MemoRect"].get("MemoLeft0"),
                      t.save()["MemoRect"].get("MemoTop0")) == ("103", "87"),
             "the memo to move by the pointer's movement")
    px = t.screen(step)
    check(count(px, (103, 87, 110, 110), WHITE) > 0, step + ": the memo is not drawn there")

    step = "drag with Shift"
    # Pressed away from the last press, so that the press is not the second of a double click.
    t.drag(40, tops[1] + 8, 40 + 103, 255, shift=True)
    wait_for(lambda: (t.save()["MemoRect"].get("MemoLeft1"),
                      t.save()["MemoRect"].get("MemoTop1")) == ("120", "250"),
             "the memo to snap to the 10-pixel grid")
    px = t.screen(step)
    check(count(px, (120, 250, 130, 270), WHITE) > 0, step + ": the memo is not drawn there")

    step = "every display mode"
    frames = count(px, (0, 0, W, H - 40), WHITE)
    for mode, test in (("ON2", lambda n: 0 < n < frames), ("OFF", lambda n: n == 0),
                       ("ON", lambda n: n == frames)):
        t.click(*t.button("Dsp"))
        wait_for(lambda: t.save()["MemoText"].get("DspMode") == mode, "display mode " + mode)
        n = count(t.screen(step + " " + mode), (0, 0, W, H - 40), WHITE)
        check(test(n), "%s %s: %d white pixels, %d with frames" % (step, mode, n, frames))

    step = "the strip through the corners"
    corners = set()
    for _ in range(4):
        b = t.find(cls="MemoAddButtonClass")
        corners.add((b["x"] < W // 2, b["y"] < H // 2))
        px = t.screen(step)
        check(count(px, (b["x"], b["y"], b["x"] + 32, b["y"] + 32), DESKTOP) < 32 * 32 // 2,
              step + ": the strip is not drawn at its buttons")
        before = (b["x"], b["y"])
        t.click(*t.button("Pos"))
        wait_for(lambda: (t.find(cls="MemoAddButtonClass")["x"],
                          t.find(cls="MemoAddButtonClass")["y"]) != before, "the next corner")
    check(len(corners) == 4, step + ": corners seen %s" % sorted(corners))

    step = "compact mode"
    b = t.find(cls="MemoAddButtonClass")
    strip = (min(b["x"], W - 7 * 32), b["y"], min(b["x"], W - 7 * 32) + 7 * 32, b["y"] + 32)
    drawn = 7 * 32 * 32 - count(t.screen(step), strip, DESKTOP)
    t.click(*t.button("Cmp"))
    wait_for(lambda: t.save()["MemoText"].get("CmpMode") == "1", "compact mode")
    px = t.screen(step)
    shown = [w for w in t.windows() if w["class"].endswith("ButtonClass") and "v" in w["flags"]]
    left = 7 * 32 * 32 - count(px, strip, DESKTOP)
    check(left < drawn * 2 // 7, step + ": %d of %d strip pixels still drawn" % (left, drawn))
    check(len(shown) >= 1, step + ": no button left")
    t.click(*t.button("Cmp"))
    wait_for(lambda: t.save()["MemoText"].get("CmpMode") == "0", "the strip back")
    px = t.screen(step + " off")

    step = "display only on icon"
    shown = count(px, (0, 0, W, H), WHITE)
    bx, by = t.button("Add")
    t.click(bx, by, button=3)
    menu = wait_for(lambda: t.find(cls="#32768"), "the button menu")
    t.click(menu["x"] + 20, menu["y"] + 2 + 18 * 4 + 9)  # its fifth item
    wait_for(lambda: t.save()["MemoText"].get("DspTime") == "1", "Display only on icon")
    t.move(W // 2, H // 2)
    wait_for(lambda: count(t.screen(step), (0, 0, W, H), WHITE) < shown, "the memos to hide")
    t.move(bx, by)
    wait_for(lambda: count(t.screen(step), (0, 0, W, H), WHITE) >= shown,
             "the memos on the strip's hover")
    t.click(bx, by, button=3)
    menu = wait_for(lambda: t.find(cls="#32768"), "the button menu")
    t.click(menu["x"] + 20, menu["y"] + 2 + 18 * 4 + 9)
    wait_for(lambda: t.save()["MemoText"].get("DspTime") == "0", "the memos always shown")

    step = "a launcher entry"
    with open(t.ini, "ab") as f:  # entries are edited by hand
        f.write(b"\r\n[AddCmd]\r\nCmdLine0=TELMIRA.EXE\r\nCmdName0=Colours\r\n")
    t.ctl("send", "desktop", MEMO_RELOAD, 0, 0)
    t.click(*t.button("Kic"))
    menu = wait_for(lambda: t.find(cls="#32768"), "the launcher menu")
    t.screen(step)
    t.click(menu["x"] + 20, menu["y"] + 2 + 9)
    dlg = wait_for(lambda: t.find(module="TELMIRA.EXE", cls="#32770"), "the colour setter")
    t.screen(step)

    def setter_button(text):
        b = wait_for(lambda: t.find(module="TELMIRA.EXE", cls="BUTTON", text=text),
                     "the " + text + " button")
        return b["x"] + b["w"] // 2, b["y"] + b["h"] // 2

    step = "update, then cancel"
    # The memo on the list line beside the strip, below the colour setter's dialog.
    outside = lambda px, colour: count(px, (0, dlg["y"] + dlg["h"], W, H - 32), colour)
    memo_px = outside(t.screen(step), WHITE)
    check(memo_px > 0, step + ": no memo outside the colour setter")
    bars = sorted((w for w in t.windows() if w["module"] == "TELMIRA.EXE" and
                   w["class"] == "SCROLLBAR"), key=lambda w: (w["x"], w["y"]))
    check(len(bars) >= 3, step + ": no colour scroll bars")
    red = bars[0]
    for _ in range(3):  # the page area left of the thumb: red down by pages
        t.click(red["x"] + 20, red["y"] + red["h"] // 2)
    wait_for(lambda: "225" in [w["text"] for w in t.windows() if w["module"] == "TELMIRA.EXE"],
             "red at 225")
    t.click(*setter_button("&Update"))
    tried = 0xE1FFFF
    wait_for(lambda: outside(t.screen(step), tried) > memo_px // 4, "the memos in the tried colour %s" % outside(t.screen(step), tried))
    t.click(*setter_button("&Cancel"))
    wait_for(lambda: not t.find(module="TELMIRA.EXE"), "the colour setter to end")
    px = t.screen(step)
    check(outside(px, WHITE) == memo_px and count(px, (0, 0, W, H), tried) == 0,
          step + ": the tried colour is not undone")
    check("TextRed" not in t.profile().get("MemoText", {}), step + ": Cancel stored a colour")

    for step, opaque in (("OK, transparent", False), ("OK, opaque", True)):
        t.click(*t.button("Kic"))
        menu = wait_for(lambda: t.find(cls="#32768"), "the launcher menu")
        t.click(menu["x"] + 20, menu["y"] + 2 + 9)
        wait_for(lambda: t.find(module="TELMIRA.EXE", cls="#32770"), "the colour setter")
        bars = sorted((w for w in t.windows() if w["module"] == "TELMIRA.EXE" and
                       w["class"] == "SCROLLBAR"), key=lambda w: (w["x"], w["y"]))
        t.click(bars[0]["x"] + 20, bars[0]["y"] + bars[0]["h"] // 2)
        if opaque:
            box = wait_for(lambda: t.find(module="TELMIRA.EXE", cls="BUTTON",
                                          text="&Transparence"), "the check box")
            t.click(box["x"] + 6, box["y"] + box["h"] // 2)
        t.click(*setter_button("&OK"))
        wait_for(lambda: not t.find(module="TELMIRA.EXE"), "the colour setter to end")
        px = t.screen(step)
        prof = t.profile()["MemoText"]
        check(int(prof.get("TextRed", "255")) < 255, step + ": no text colour stored")
        check(("TextBkRed" in prof) == opaque, step + ": background keys %s" % prof)
        boxes = count(px, (0, 0, W, H), int("%02X%02X%02X" % (
            int(prof.get("TextBkRed", 0)), int(prof.get("TextBkGreen", 0)),
            int(prof.get("TextBkBlue", 0))), 16))
        if opaque:
            check(boxes > 100, step + ": no background boxes behind the memos")

    step = "exit from the button"
    final = t.save()
    t.click(*t.button("Ext"))
    ok = wait_for(lambda: t.find(cls="BUTTON", text="OK"), "the exit question")
    px = t.screen(step)
    for b in (ok, t.find(cls="BUTTON", text="Cancel")):
        face = count(px, (b["x"], b["y"], b["x"] + b["w"], b["y"] + b["h"]), 0xC0C0C0)
        check(face > b["w"] * b["h"] // 2, step + ": the %s button is not drawn" % b["text"])
    t.click(ok["x"] + ok["w"] // 2, ok["y"] + ok["h"] // 2)
    check(t.wait_exit(step) == 0, step + ": exit status")
    prof = t.profile()
    check(t.memos(prof) == want, step + ": memos in MEMO.INI %s" % t.memos(prof))
    for k in ("TextRed", "TextBkRed", "DspMode", "SrtMode", "PosMode"):
        check(prof["MemoText"].get(k) == final["MemoText"].get(k), step + ": " + k)
    check(prof["MemoRect"].get("MemoLeft0") == "103", step + ": free places")

    step = "second run, ended by SIGTERM"
    t.start()
    px = t.screen(step)
    check(count(px, (103, 87, 110, 110), WHITE) > 0 and count(px, (120, 250, 130, 270), WHITE) > 0,
          step + ": the memos are not back at their free places")
    t.click(*t.button("Dsp"))
    wait_for(lambda: count(t.screen(step), (0, 0, W, H), WHITE) != count(px, (0, 0, W, H),
                                                                           WHITE),
             "the display mode to change")
    t.proc.send_signal(signal.SIGTERM)
    check(t.wait_exit(step) == 0, step + ": exit status")
    prof = t.profile()
    check(prof["MemoText"].get("DspMode") == "ON2", step + ": display mode not saved")
    check(t.memos(prof) == want, step + ": memos lost")


def main():
    if len(sys.argv) != 2:
        print("usage: e2e.py BIN_DIR", file=sys.stderr)
        return 2
    for tool in ("Xvfb", "xdotool", "xwd"):
        if not shutil.which(tool):
            print("e2e: %s is not installed; skipped" % tool)
            return SKIP
    work = tempfile.mkdtemp(prefix="w16-e2e-")
    t = E2E(os.path.abspath(sys.argv[1]), work)
    started = time.monotonic()
    try:
        run(t)
    except (Failure, subprocess.TimeoutExpired) as e:
        print("e2e: FAILED: %s" % e)
        log = os.path.join(work, "session.log")
        if os.path.exists(log):
            sys.stdout.write(open(log, errors="replace").read()[-3000:])
        print("e2e: pictures and files kept in " + work)
        t.stop()
        return 1
    t.stop()
    shutil.rmtree(work, ignore_errors=True)
    print("e2e: passed in %.1f s, %d screens compared" % (time.monotonic() - started, t.shots))
    return 0


if __name__ == "__main__":
    sys.exit(main())
