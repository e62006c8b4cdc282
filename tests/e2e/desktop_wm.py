#!/usr/bin/env python3
"""VORNALIS on the real desktop of an X server (Xvfb) under real window managers, compositors
and file managers' desktops: xfwm4 with its compositor off and on, openbox with xcompmgr and
with picom, a file manager's desktop (pcmanfm, xfdesktop) started before VORNALIS and after it,
and window managers killed, restarted and replaced while it runs. The wallpaper is set by a real
setter (xwallpaper), and the root window's picture (xwd) is the truth.

In each: the log line names the desktop window's way (and its change, "is now ..."); the memos
show at their pixels and everywhere else the wallpaper (or the file manager's desktop) shows,
pixel for pixel; the pointer beside a memo is over what is below it and a right click there
opens that one's menu; the Add dialog comes up focused, takes typing, and the window manager's
close cancels it.

Usage: desktop_wm.py BIN_DIR
Exits 77 (skipped) when Xvfb, the X tools, xwallpaper, openbox or xfwm4 is missing; a case
whose compositor or file manager is missing is left out."""

import contextlib
import ctypes
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import H, STRIP, W, Desktop, inside  # noqa: E402
from e2e import SKIP, Failure, check, wait_for  # noqa: E402

WMS = {"openbox": (["openbox"], "Openbox"),
       "xfwm4": (["xfwm4", "--compositor=off"], "Xfwm4"),
       "xfwm4-cm": (["xfwm4", "--compositor=on"], "Xfwm4")}
WAYS = {"desktop": "a DESKTOP-type window",
        "below": "a keep-below window beside the desktop manager",
        "redirect": "an override-redirect window at the bottom"}


class Session(Desktop):
    """An X server with a home of its own (the desktop programs' settings) and a D-Bus session
    (xfwm4 and xfdesktop keep their settings behind one)."""

    def __init__(self, bin_dir, work, tag):
        super().__init__(bin_dir, work, tag)
        self.home = os.path.join(work, "home-" + tag)
        os.makedirs(os.path.join(self.home, "Desktop"))
        for k in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS",
                  "SESSION_MANAGER"):
            self.env.pop(k, None)
        self.env.update(HOME=self.home, NO_AT_BRIDGE="1", GIO_USE_VFS="local", GTK_A11Y="none")
        self.bus = None
        self.wm = None
        self.log = None

    def start_bus(self):
        out = self.x("dbus-launch").stdout.decode()
        fields = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = fields["DBUS_SESSION_BUS_ADDRESS"]
        self.bus = int(fields["DBUS_SESSION_BUS_PID"])

    def start_wm(self, wm, replace=False):
        argv, name = WMS[wm]
        if wm.startswith("xfwm4") and not self.bus:
            self.start_bus()
        self.wm = self.spawn(argv + (["--replace"] if replace else []),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self.wm_name() == name, wm + " running")

    def wm_name(self):
        """The running window manager's name, through a check window that is there now."""
        m = re.search(rb"# (0x[0-9a-f]+)", self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                  ok=False).stdout)
        if not m:
            return None
        r = self.x("xprop", "-id", m.group(1).decode(), "_NET_WM_NAME", ok=False)
        m = re.search(rb'= "(.*)"', r.stdout)
        return m and m.group(1).decode()

    def start_vornalis(self):
        self.log = os.path.join(self.work, "vornalis-%s.log" % self.name)
        with open(self.log, "w") as err:
            v = self.spawn([os.path.join(self.bin, "vornalis"), "--root", self.root,
                            "--session", self.name], stderr=err)
        wait_for(lambda: v.poll() is not None or self.x(
            os.path.join(self.bin, "w16"), "ctl", "--session", self.name, "idle",
            ok=False).returncode == 0, "the session")
        check(v.poll() is None, "vornalis ended at start: " + self.said())
        return v

    def said(self):
        with open(self.log) as f:
            return f.read()

    def ways(self):
        """The ways the log names, the first one and each change."""
        return re.findall(r"^w16: the desktop on the X display '[^']*' is (?:now )?(.*?) "
                          r"\(window manager: [^)]*\)$", self.said(), re.M)

    def tree(self, window):
        out = self.x("xwininfo", "-tree", "-id", window).stdout.decode()
        return (int(re.search(r"Root window id: (0x[0-9a-f]+)", out).group(1), 16),
                int(re.search(r"Parent window id: (0x[0-9a-f]+)", out).group(1), 16))

    def desktop_window(self):
        found = self.x("xdotool", "search", "--name", "^VORNALIS$").stdout.split()
        check(len(found) == 1, "one desktop window: %s" % found)
        return int(found[0])

    def pointer_window(self):
        """The desktop's pointer window: the root's child right above the one that holds the
        desktop window, of no pixels (InputOnly)."""
        with self.xlib() as (x11, dpy):
            def children(w):
                root, parent = ctypes.c_ulong(), ctypes.c_ulong()
                kids = ctypes.POINTER(ctypes.c_ulong)()
                n = ctypes.c_uint()
                check(x11.XQueryTree(dpy, w, ctypes.byref(root), ctypes.byref(parent),
                                     ctypes.byref(kids), ctypes.byref(n)), "XQueryTree")
                out = [kids[i] for i in range(n.value)]  # bottom first
                if kids:
                    x11.XFree(kids)
                return root.value, parent.value, out
            top = self.desktop_window()
            while True:
                root, parent, _ = children(top)
                if parent == root:
                    break
                top = parent
            stack = children(root)[2]
            i = stack.index(top)
            check(i + 1 < len(stack), "a window above the desktop")
            above = stack[i + 1]
        out = self.x("xwininfo", "-id", str(above)).stdout.decode()
        check("Class: InputOnly" in out, "the window above the desktop is InputOnly: " + out)
        return above

    def framed(self):
        root, parent = self.tree(self.desktop_window())
        return parent != root

    def under_pointer(self, x, y):
        """The deepest window under the pointer, as the server finds it for a click (with
        input shapes): asked down from the root with XQueryPointer."""
        self.x("xdotool", "mousemove", x, y)
        with self.xlib() as (x11, dpy):
            window = x11.XDefaultRootWindow(dpy)
            while True:
                root, child = ctypes.c_ulong(), ctypes.c_ulong()
                n = ctypes.c_int()
                mask = ctypes.c_uint()
                x11.XQueryPointer(dpy, window, ctypes.byref(root), ctypes.byref(child),
                                  ctypes.byref(n), ctypes.byref(n), ctypes.byref(n),
                                  ctypes.byref(n), ctypes.byref(mask))
                if not child.value:
                    return window
                window = child.value

    def visible_top_levels(self):
        return set(self.x("xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", "",
                          ok=False).stdout.split())

    @contextlib.contextmanager
    def xlib(self):
        """libX11 through ctypes, for what no X tool tells: a selection's owner, the window
        a click would go to."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 4
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        check(dpy, "the display opens")
        try:
            yield x11, dpy
        finally:
            x11.XCloseDisplay(dpy)

    def selection_owned(self, name):
        with self.xlib() as (x11, dpy):
            return x11.XGetSelectionOwner(dpy, x11.XInternAtom(dpy, name.encode(), 0)) != 0

    def dump(self):
        """What the X server holds, to read after a failure: the windows, the log."""
        print(self.x("xwininfo", "-root", "-tree", ok=False).stdout.decode())
        if self.log:
            print(self.said())

    def stop(self):
        super().stop()
        if self.bus:
            try:
                os.kill(self.bus, signal.SIGTERM)
            except ProcessLookupError:
                pass


def memo_dialog(d):
    d.x("xdotool", "mousemove", 16, 16, "click", 1)
    dialog = wait_for(lambda: d.x("xdotool", "search", "--onlyvisible", "--name", "New memo",
                                  ok=False).stdout.split(), "the memo dialog")
    check(len(dialog) == 1, "one X window for the dialog")
    wait_for(lambda: d.x("xdotool", "getwindowfocus").stdout.split() == dialog,
             "the dialog's focus")
    return dialog


def session_memos(d):
    """The session's picture, its desktop colour, and the box around what it drew beside the
    strip (the memos)."""
    mine = d.session_picture()
    teal = mine[(H - 1) * W + W - 1]
    drawn = [(i % W, i // W) for i in range(W * H)
             if mine[i] != teal and not inside(STRIP, i % W, i // W)]
    check(drawn, "the memo in the session's picture")
    return mine, teal, (min(x for x, _ in drawn), min(y for _, y in drawn),
                        max(x for x, _ in drawn) + 1, max(y for _, y in drawn) + 1)


def check_picture(d, state, below, paper, what, root=None, over=None):
    """The root's picture: the strip as the session drew it, the memo's letters as drawn, and
    everywhere else, the gaps between the letters too, what is below (unchecked where below is
    None); in the box over, what was there before (a window over the desktop)."""
    mine, teal, memo = state
    if root is None:
        root = wait_for(lambda: (lambda r: r if r[16 * W + 16] == mine[16 * W + 16] and r[
            memo[1] * W + memo[0]] == mine[memo[1] * W + memo[0]] else None)(d.root_picture()),
            "the memo on the desktop " + what)
    if os.environ.get("W16_SHOTS"):  # to look at: a directory the pictures go to
        write_png(os.path.join(os.environ["W16_SHOTS"], "%s-%s.png" % (d.name, what)), W, H,
                  root)
    letters = gaps = 0
    for y in range(H):
        for x in range(W):
            i = y * W + x
            if over and inside(over, x, y):
                check(root[i] == below[i], "%s: over the desktop at %d,%d: %06x, not %06x" %
                      (what, x, y, root[i], below[i]))
            elif inside(STRIP, x, y):
                check(root[i] == mine[i], "%s: the strip at %d,%d" % (what, x, y))
            elif inside(memo, x, y) and mine[i] != teal:
                check(root[i] == mine[i], "%s: the memo's letters at %d,%d: %06x, not %06x" %
                      (what, x, y, root[i], mine[i]))
                letters += 1
            elif inside(memo, x, y):
                check(not below or root[i] == below[i], "%s: between the memo's letters at %d,%d:"
                      " %06x, not %06x" % (what, x, y, root[i], below[i] if below else 0))
                gaps += mine[i] == teal and root[i] != teal
            elif below:
                check(root[i] == below[i], "%s: below the desktop at %d,%d: %06x, not %06x" %
                      (what, x, y, root[i], below[i]))
    check(letters > 50 and gaps > 50,
          "%s: letters, and what is below between them: %d, %d" % (what, letters, gaps))
    return root


def window_over(d, state):
    """An ordinary window over the right half of the memo; the part of the memo's box under
    its client area."""
    _, _, memo = state
    cx = (memo[0] + memo[2]) // 2
    app = d.spawn(["xlogo", "-geometry", "120x80+%d+%d" % (cx, max(memo[1] - 40, 0))],
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    logo = wait_for(lambda: d.x("xdotool", "search", "--onlyvisible", "--class", "xlogo",
                                ok=False).stdout.split(), "xlogo")[0].decode()
    r = client_rect(d, logo)
    covered = (max(r[0], memo[0]), max(r[1], memo[1]), min(r[2], memo[2]), min(r[3], memo[3]))
    check(covered[0] < covered[2] and covered[1] < covered[3], "xlogo over the memo: %s" % (r,))
    return app, logo, covered


def region(picture, box):
    return [picture[y * W + x] for y in range(box[1], box[3]) for x in range(box[0], box[2])]


def check_under_window(d, state, what):
    """A click on the memo leaves the desktop under an ordinary window over it."""
    mine, _, memo = state
    app, _, covered = window_over(d, state)
    shown = wait_for(lambda: (lambda r: r if region(r, covered) != region(mine, covered)
                              else None)(d.root_picture()), what + ": xlogo over the memo")
    d.x("xdotool", "mousemove", memo[0] + 2, memo[1] + 2, "click", 1)
    d.ctl("idle")
    time.sleep(0.3)  # what would come is a raise: nothing tells that none comes
    check(region(d.root_picture(), covered) == region(shown, covered),
          what + ": the memo stays under xlogo when clicked")
    app.terminate()
    app.wait(10)
    wait_for(lambda: not d.x("xdotool", "search", "--onlyvisible", "--class", "xlogo",
                             ok=False).stdout.split(), "xlogo gone")


def add_memo(d, over=None):
    """A memo added through the strip's Add button (its part under the window over, when one is
    over the strip, not seen)."""
    def seen(picture):
        return [p for i, p in enumerate(region(picture, STRIP))
                if not (over and inside(over, STRIP[0] + i % STRIP[2], STRIP[1] + i // STRIP[2]))]
    strip = seen(d.session_picture())
    wait_for(lambda: seen(d.root_picture()) == strip, "the strip on the desktop")
    memo_dialog(d)
    d.x("xdotool", "type", "--delay", "20", "Buy milk")
    d.x("xdotool", "key", "Return")
    wait_for(lambda: not d.x("xdotool", "search", "--onlyvisible", "--name", "New memo",
                             ok=False).stdout.split(), "the dialog gone")
    d.ctl("idle")
    return session_memos(d)


def check_use(d, state, what, menu_below=False):
    """The pointer and a click beside the memo go below; the dialogs work."""
    mine, _, memo = state
    # The pointer inside the memo's box, between its letters too, is over the desktop's pointer
    # window; beside it, over what is below: the root, or the file manager's desktop, which gets
    # the click.
    ours = d.pointer_window()
    on = d.under_pointer(memo[0] + 2, memo[1] + 2)
    check(on == ours, "%s: the pointer on the memo: %x, not %x" % (what, on, ours))
    check(d.under_pointer(W - 120, H - 150) not in (ours, d.desktop_window()),
          what + ": the pointer beside the memo")
    if menu_below:
        before = d.visible_top_levels()
        d.x("xdotool", "click", 3)
        wait_for(lambda: d.visible_top_levels() - before, what + ": the menu of what is below")
        d.x("xdotool", "key", "Escape")
        wait_for(lambda: not d.visible_top_levels() - before, what + ": that menu closed")

    check_under_window(d, state, what)

    # The window manager's close is Cancel.
    memo_dialog(d)
    d.x("xdotool", "type", "not kept")
    d.x("wmctrl", "-c", "New memo")
    wait_for(lambda: "#32770" not in d.ctl("windows"), what + ": the dialog closed")
    check(d.session_picture() == mine, what + ": the close added no memo")


def new_session(bin_dir, work, tag):
    d = Session(bin_dir, work, tag)
    d.start_x()
    d.x("xwallpaper", "--tile", WALLPAPER)
    paper = wait_for(lambda: (lambda p: p if len(set(p)) > 50 else None)(d.root_picture()),
                     "the wallpaper")
    return d, paper


def end(d, v):
    d.ctl("end")
    check(v.wait(30) == 0, "vornalis ended well")


def case_wm(bin_dir, work, wm, compositor=None):
    """A window manager, with a compositor of its own or another one."""
    d, paper = new_session(bin_dir, work, wm + ("-" + compositor if compositor else ""))
    try:
        d.start_wm(wm)
        if compositor:
            d.spawn({"xcompmgr": ["xcompmgr"],
                     "picom": ["picom", "--config", "/dev/null", "--backend", "xrender"]}[
                         compositor], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if compositor or wm.endswith("-cm"):
            wait_for(lambda: d.selection_owned("_NET_WM_CM_S0"), "the compositor")
        v = d.start_vornalis()
        check(d.ways() == [WAYS["desktop"]], "the way: " + d.said())
        state = add_memo(d)
        check_picture(d, state, paper, paper, wm)
        check_use(d, state, wm, menu_below=wm == "openbox")
        end(d, v)
    except Failure:
        d.dump()
        raise
    finally:
        d.stop()


def start_file_manager(d, fm, paper):
    """A file manager's desktop, with an icon, its own colour for pcmanfm's."""
    with open(os.path.join(d.home, "Desktop", "notes.txt"), "w") as f:
        f.write("an icon on the desktop\n")
    conf = os.path.join(d.home, ".config", "pcmanfm", "default")
    os.makedirs(conf, exist_ok=True)
    with open(os.path.join(conf, "desktop-items-0.conf"), "w") as f:
        f.write("[*]\nwallpaper_mode=color\ndesktop_bg=#5c3566\ndesktop_fg=#ffffff\n"
                "desktop_shadow=#000000\nshow_documents=0\nshow_trash=0\nshow_mounts=0\n")
    p = d.spawn({"pcmanfm": ["pcmanfm", "--desktop"], "xfdesktop": ["xfdesktop"]}[fm],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Its desktop is drawn over the wallpaper, and then stays as it is.
    last = [None]

    def settled():
        time.sleep(0.2)
        now = d.root_picture()
        same = now == last[0]
        last[0] = now
        return same and now[-1] != paper[-1]
    wait_for(settled, fm + "'s desktop drawn")
    return p


def case_file_manager(bin_dir, work, wm, fm, first):
    """A file manager's desktop started before VORNALIS or after it."""
    d, paper = new_session(bin_dir, work, "%s-%s-%s" % (wm, fm, "before" if first else "after"))
    try:
        d.start_wm(wm)
        if not d.bus:
            d.start_bus()

        def start_fm():
            return start_file_manager(d, fm, paper)
        if first:
            fmp = start_fm()
            below = d.root_picture()
            v = d.start_vornalis()
            check(d.ways() == [WAYS["below"]], "the way: " + d.said())
            state = add_memo(d)
            check_picture(d, state, below, paper, fm)
            check_use(d, state, fm, menu_below=True)
            # The file manager ends: the desktop window is the desktop again, still shown.
            fmp.terminate()
            fmp.wait(10)
            wait_for(lambda: d.ways()[-1] == WAYS["desktop"], "the way back: " + d.said())
            check_picture(d, state, None, paper, fm + " gone")
            end(d, v)
        else:
            v = d.start_vornalis()
            check(d.ways() == [WAYS["desktop"]], "the way: " + d.said())
            state = add_memo(d)
            check_picture(d, state, paper, paper, "before " + fm)
            start_fm()
            wait_for(lambda: d.ways() == [WAYS["desktop"], WAYS["below"]],
                     "the way followed: " + d.said())
            root = check_picture(d, state, None, paper, fm)
            check_use(d, state, fm, menu_below=True)
            end(d, v)
            # What the file manager shows is the truth, as it is with VORNALIS gone.
            check_picture(d, state, d.root_picture(), paper, fm, root=root)
    except Failure:
        d.dump()
        raise
    finally:
        d.stop()


DOCK = (160, 0, W, 27)  # a panel along the top, over the strip's last buttons


@contextlib.contextmanager
def dock(d):
    """A panel's window: a dock along the top that keeps the windows' area below it (a strut),
    as a desktop's panel does."""
    with d.xlib() as (x11, dpy):
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 \
            + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_void_p, ctypes.c_int]
        x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x, y, right, bottom = DOCK
        w = x11.XCreateSimpleWindow(dpy, x11.XDefaultRootWindow(dpy), x, y, right - x, bottom - y,
                                    0, 0, 0x3465a4)

        def put(name, kind, values):
            data = (ctypes.c_long * len(values))(*values)
            x11.XChangeProperty(dpy, w, x11.XInternAtom(dpy, name.encode(), 0),
                                x11.XInternAtom(dpy, kind.encode(), 0), 32, 0, data, len(values))
        put("_NET_WM_WINDOW_TYPE", "ATOM", [x11.XInternAtom(dpy, b"_NET_WM_WINDOW_TYPE_DOCK", 0)])
        put("WM_NORMAL_HINTS", "WM_SIZE_HINTS",  # its place and size are the user's
            [1 | 2, x, y, right - x, bottom - y] + [0] * 13)
        put("_NET_WM_STRUT", "CARDINAL", [0, 0, bottom, 0])
        put("_NET_WM_STRUT_PARTIAL", "CARDINAL", [0, 0, bottom, 0, 0, 0, 0, 0, x, right - 1, 0, 0])
        x11.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        # A window manager that has just named itself may not take the map request yet (openbox
        # once left the dock unmanaged, with no strut): it is mapped again until the strut
        # counts.
        for attempt in range(5):
            x11.XUnmapWindow(dpy, w)
            x11.XMapWindow(dpy, w)
            x11.XFlush(dpy)
            try:
                wait_for(lambda: re.search(rb"= \d+, 27, ", d.x(
                    "xprop", "-root", "_NET_WORKAREA", ok=False).stdout), "the panel's strut",
                    timeout=4)
                break
            except Failure:
                if attempt == 4:
                    raise
        yield


def case_strut(bin_dir, work, wm, fm):
    """A panel with a strut at the top: a window manager keeps the normal windows below it, but
    the desktop window covers the screen, and all it shows is where it takes the clicks."""
    d, paper = new_session(bin_dir, work, "%s-%s-panel" % (wm, fm))
    try:
        d.start_wm(wm)
        if not d.bus:
            d.start_bus()
        with dock(d):
            start_file_manager(d, fm, paper)
            below = d.root_picture()
            v = d.start_vornalis()
            check(d.ways() == [WAYS["below"]], "the way: " + d.said())
            window = str(d.desktop_window())
            wait_for(lambda: client_rect(d, window) == (0, 0, W, H),
                     "the desktop window over the screen")
            # The Add button clicked where it is drawn; three memos, down to where another
            # program's window can come, below the panel.
            for _ in range(3):
                state = add_memo(d, over=DOCK)
            check_picture(d, state, below, paper, fm + " and a panel", over=DOCK)
            check_use(d, state, fm + " and a panel", menu_below=True)
            end(d, v)
    except Failure:
        d.dump()
        raise
    finally:
        d.stop()


def client_rect(d, window):
    out = d.x("xwininfo", "-id", window).stdout.decode()
    f = {k: int(re.search(k + r":\s+(-?\d+)", out).group(1))
         for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
    x, y = f["Absolute upper-left X"], f["Absolute upper-left Y"]
    return (x, y, x + f["Width"], y + f["Height"])


def case_restart(bin_dir, work):
    """The window manager killed, started again, replaced by another one, and that one killed
    and started again."""
    d, paper = new_session(bin_dir, work, "restart")
    try:
        d.start_wm("openbox")
        v = d.start_vornalis()
        state = add_memo(d)
        mine, _, memo = state
        check_picture(d, state, paper, paper, "openbox")

        # Killed: the server gives the windows back to the root in the order they were
        # taken, each on top of the others: the desktop window, mapped after xlogo, would come
        # over it. It goes to the bottom again.
        end(d, v)
        app, logo, covered = window_over(d, state)
        r = client_rect(d, logo)
        v = d.start_vornalis()
        shown = wait_for(lambda: (lambda p: p if p[16 * W + 16] == mine[16 * W + 16] and region(
            p, covered) != region(mine, covered) else None)(d.root_picture()),
            "the memo under xlogo")
        d.wm.kill()
        d.wm.wait(10)
        wait_for(lambda: not d.framed(), "the desktop window given back to the root")
        d.ctl("idle")
        check(client_rect(d, logo) == r, "xlogo where it was")
        wait_for(lambda: region(d.root_picture(), covered) == region(shown, covered),
                 "the desktop under xlogo with the window manager gone")
        left = (0, 0, min(r[0], STRIP[2]), STRIP[3])  # the strip's part beside xlogo
        check(region(d.root_picture(), left) == region(mine, left),
              "the strip with no window manager")
        app.terminate()
        app.wait(10)
        memo_dialog(d)  # with no window manager, still focused
        d.x("xdotool", "type", "not kept")
        d.x("xdotool", "key", "Escape")
        wait_for(lambda: "#32770" not in d.ctl("windows"), "the dialog closed")

        # Started again: it takes the desktop window over as it is.
        d.start_wm("openbox")
        wait_for(d.framed, "the desktop window framed again")
        check_picture(d, state, paper, paper, "openbox again")
        check_use(d, state, "openbox again", menu_below=True)

        # Replaced by another one while running.
        old = d.wm
        d.start_wm("xfwm4", replace=True)
        old.wait(10)
        wait_for(d.framed, "the desktop window framed by xfwm4")
        check_picture(d, state, paper, paper, "xfwm4 replacing openbox")
        check_use(d, state, "xfwm4 replacing openbox")

        # xfwm4 killed and started again.
        d.wm.kill()
        d.wm.wait(10)
        wait_for(lambda: not d.framed(), "the desktop window given back by xfwm4")
        d.start_wm("xfwm4")
        wait_for(d.framed, "the desktop window framed by xfwm4 again")
        check_picture(d, state, paper, paper, "xfwm4 again")
        check_use(d, state, "xfwm4 again")
        check(d.ways() == [WAYS["desktop"]], "one way all along: " + d.said())
        end(d, v)
    except Failure:
        d.dump()
        raise
    finally:
        d.stop()


def case_stale(bin_dir, work):
    """A start after the window manager was killed (its check window still named on the root,
    and that id now another window's), then a window manager that comes."""
    d, paper = new_session(bin_dir, work, "stale")
    try:
        d.start_wm("openbox")
        d.wm.kill()
        d.wm.wait(10)
        check(b"window id" in d.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout,
              "the check window still named")
        # Its id taken since by a window with a name of its own (as ids come again).
        app = d.spawn(["xlogo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        logo = wait_for(lambda: d.x("xdotool", "search", "--onlyvisible", "--class", "xlogo",
                                    ok=False).stdout.split(), "xlogo")[0].decode()
        d.x("xprop", "-id", logo, "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", "xlogo")
        d.x("xprop", "-root", "-f", "_NET_SUPPORTING_WM_CHECK", "32x", "-set",
            "_NET_SUPPORTING_WM_CHECK", logo)
        v = d.start_vornalis()
        app.terminate()
        app.wait(10)
        check(d.ways() == [WAYS["redirect"]] and "(window manager: none)" in d.said(),
              "the way: " + d.said())
        state = add_memo(d)
        check_picture(d, state, paper, paper, "no window manager")
        d.start_wm("openbox")
        wait_for(lambda: d.ways() == [WAYS["redirect"], WAYS["desktop"]],
                 "the way followed: " + d.said())
        wait_for(d.framed, "the desktop window framed")
        check_picture(d, state, paper, paper, "openbox after")
        check_use(d, state, "openbox after", menu_below=True)
        end(d, v)
    except Failure:
        d.dump()
        raise
    finally:
        d.stop()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for tool in ("Xvfb", "xdotool", "xwd", "xprop", "xwininfo", "wmctrl", "xwallpaper",
                 "openbox", "xfwm4", "dbus-launch"):
        if not shutil.which(tool):
            print("desktop_wm: %s missing, skipped" % tool)
            return SKIP
    work = tempfile.mkdtemp(prefix="w16-desktop-wm-")
    global WALLPAPER
    WALLPAPER = os.path.join(work, "wallpaper.png")
    write_wallpaper(WALLPAPER)
    bin_dir = sys.argv[1]
    cases = [("xfwm4", lambda: case_wm(bin_dir, work, "xfwm4")),
             ("xfwm4 compositing", lambda: case_wm(bin_dir, work, "xfwm4-cm"))]
    for c in ("xcompmgr", "picom"):
        if shutil.which(c):
            cases.append(("openbox and " + c, lambda c=c: case_wm(bin_dir, work, "openbox", c)))
    for wm, fm in (("openbox", "pcmanfm"), ("xfwm4", "xfdesktop")):
        if shutil.which(fm):
            for first in (True, False):
                cases.append(("%s %s VORNALIS" % (fm, "before" if first else "after"),
                              lambda wm=wm, fm=fm, first=first:
                              case_file_manager(bin_dir, work, wm, fm, first)))
    for wm, fm in (("xfwm4", "xfdesktop"), ("openbox", "pcmanfm")):
        if shutil.which(fm):
            cases.append(("%s with a panel" % fm,
                          lambda wm=wm, fm=fm: case_strut(bin_dir, work, wm, fm)))
    cases += [("window managers killed, restarted, replaced", lambda: case_restart(bin_dir, work)),
              ("a stale window manager check", lambda: case_stale(bin_dir, work))]
    only = os.environ.get("W16_CASES")
    try:
        for name, run in cases:
            if only and not any(o in name for o in only.split(",")):
                continue
            started = time.monotonic()
            run()
            print("desktop_wm: %s: passed (%.1f s)" % (name, time.monotonic() - started))
    except Failure as f:
        print("desktop_wm: FAILED: %s" % f)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


def write_png(path, w, h, pixels):
    raw = b"".join(b"\0" + b"".join(struct.pack(">I", p)[1:] for p in pixels[y * w:(y + 1) * w])
                   for y in range(h))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def write_wallpaper(path):
    """A picture of many colours, small enough to be tiled: a gradient with a grid."""
    w, h = 160, 120
    write_png(path, w, h, [0xe0e0e0 if x % 40 == 0 or y % 40 == 0 else
                           (0x20 + x // 2) << 16 | (0x30 + y) << 8 | (0x80 - x // 4)
                           for y in range(h) for x in range(w)])


WALLPAPER = None

if __name__ == "__main__":
    sys.exit(main())
