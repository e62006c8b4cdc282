#!/usr/bin/env python3
"""Whom the keyboard goes to on the real desktop (Xvfb), and the clipboard's large texts.

With metacity, a window manager that holds back windows the user did not ask for: a dialog
opened by a click on the strip and TELMIRA started from the launcher come up focused; TELMIRA
started by no input of the user's, while the user works in another program's window, leaves
the keyboard there. Without a window manager: the dialog comes up focused, and a text of more
than a mebibyte on the X CLIPBOARD (which xclip hands over in parts) is pasted as much as the
edit box takes; the box's text goes back out whole.

Usage: desktop_focus.py BIN_DIR
Exits 77 (skipped) when Xvfb, xdotool, xclip or xlogo is missing; the metacity case is left out
without metacity and dbus-run-session."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import Desktop  # noqa: E402
from e2e import SKIP, Failure, check, wait_for  # noqa: E402

STRIP_ADD = (16, 16)  # the first button of the strip: a new memo
STRIP_LAUNCH = (4 * 32 + 16, 16)  # the fifth: the program launcher
MEMO_LIMIT = 99  # what a memo keeps, and so what the memo dialog's edit box takes


def focus(d):
    return d.x("xdotool", "getwindowfocus", ok=False).stdout.split()


def visible(d, *how):
    return d.x("xdotool", "search", "--onlyvisible", *how, ok=False).stdout.split()


def start(d, wm):
    d.start_x()
    if wm:
        d.spawn(["dbus-run-session", wm], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: b"window id" in d.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                             ok=False).stdout, wm + " running")
    ini = os.path.join(d.root, "WINDOWS", "MEMO.INI")
    os.makedirs(os.path.dirname(ini))
    with open(ini, "wb") as f:
        f.write(b"[AddCmd]\r\nCmdLine0=TELMIRA.EXE\r\nCmdName0=Colours\r\n")
    log = os.path.join(d.work, "vornalis-%s.log" % (wm or "none"))
    with open(log, "w") as err:
        v = d.spawn([os.path.join(d.bin, "vornalis"), "--root", d.root, "--session", d.name],
                    stderr=err)
    wait_for(lambda: v.poll() is not None or d.x(
        os.path.join(d.bin, "w16"), "ctl", "--session", d.name, "idle",
        ok=False).returncode == 0, "the session")
    check(v.poll() is None, "vornalis ended at start: " + open(log).read())
    wait_for(lambda: d.root_picture()[16 * 640 + 16] != d.root_picture()[400 * 640 + 600],
             "the strip")
    return v, ini


def new_memo_dialog(d):
    d.x("xdotool", "mousemove", *STRIP_ADD, "click", 1)
    dialog = wait_for(lambda: visible(d, "--name", "New memo"), "the memo dialog")
    wait_for(lambda: focus(d) == dialog, "the memo dialog's focus")
    return dialog


def run_metacity(bin_dir, work):
    d = Desktop(bin_dir, work, "metacity")
    try:
        v, _ = start(d, "metacity")
        new_memo_dialog(d)
        d.x("xdotool", "key", "Escape")
        wait_for(lambda: not visible(d, "--name", "New memo"), "the memo dialog closed")

        # From the launcher: the click on its entry asked for TELMIRA.
        d.x("xdotool", "mousemove", *STRIP_LAUNCH, "click", 1)
        d.ctl("idle")
        d.x("xdotool", "key", "Down", "Return")
        setter = wait_for(lambda: visible(d, "--class", "TELMIRA"), "TELMIRA from the launcher")
        wait_for(lambda: focus(d) == setter, "TELMIRA's focus")
        d.x("xdotool", "key", "Escape")
        wait_for(lambda: not visible(d, "--class", "TELMIRA"), "TELMIRA closed")

        # The user works in another program; TELMIRA comes by no input of theirs.
        logo = d.spawn(["xlogo", "-geometry", "200x200+400+250"])
        other = wait_for(lambda: visible(d, "--class", "xlogo"), "xlogo")
        d.x("xdotool", "mousemove", 500, 350, "click", 1)
        wait_for(lambda: focus(d) == other, "xlogo's focus from the user's click")
        d.ctl("exec", "TELMIRA.EXE")
        setter = wait_for(lambda: visible(d, "--class", "TELMIRA"), "TELMIRA from a command")
        d.ctl("idle")
        time.sleep(0.5)  # a focus that would move has no event to wait for when it does not
        check(focus(d) == other, "the keyboard stays with xlogo, not %s" % focus(d))
        # Asked for again by a click on the strip: the dialog comes up focused over both.
        new_memo_dialog(d)
        d.x("xdotool", "key", "Escape")
        logo.terminate()
        d.ctl("end")
        check(v.wait(30) == 0, "vornalis ended well")
    finally:
        d.stop()


def run_no_wm(bin_dir, work):
    d = Desktop(bin_dir, work, None)
    try:
        v, ini = start(d, None)
        new_memo_dialog(d)
        # More than xclip puts on one property: it comes in parts; one line of letters that
        # tell every place in it apart.
        text = bytes(ord("a") + (i * 7 + i // 26) % 26 for i in range(1536 * 1024))
        clip = subprocess.Popen(["xclip", "-selection", "clipboard"], env=d.env,
                                stdin=subprocess.PIPE)
        clip.communicate(text, timeout=10)
        wait_for(lambda: d.x("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS",
                             ok=False).returncode == 0, "xclip's clipboard")
        d.x("xdotool", "key", "ctrl+v")
        d.ctl("idle")
        edits = [line.split("\t")[3] for line in d.ctl("windows").splitlines()
                 if line.split("\t")[2] == "EDIT"]
        check(edits == [text[:MEMO_LIMIT].decode()],
              "pasted: %s" % [(len(e), e[:20]) for e in edits])
        # And back out: the box's text on the X CLIPBOARD, whole.
        d.x("xdotool", "key", "shift+Home", "ctrl+c")
        d.ctl("idle")
        got = d.x("xclip", "-o", "-selection", "clipboard").stdout
        check(got == text[:MEMO_LIMIT], "copied: %d bytes" % len(got))
        d.x("xdotool", "key", "Return")
        wait_for(lambda: not visible(d, "--name", "New memo"), "the memo dialog closed")
        d.ctl("idle")
        with open(ini, "rb") as f:
            memo = [line for line in f.read().split(b"\r\n") if line.startswith(b"Memo0=")]
        check(memo == [b"Memo0=" + text[:MEMO_LIMIT]], "the memo kept: %s" % memo)
        d.ctl("end")
        check(v.wait(30) == 0, "vornalis ended well")
    finally:
        d.stop()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for tool in ("Xvfb", "xdotool", "xclip", "xlogo", "xprop"):
        if not shutil.which(tool):
            print("desktop_focus: %s missing, skipped" % tool)
            return SKIP
    work = tempfile.mkdtemp(prefix="w16-focus-")
    try:
        run_no_wm(sys.argv[1], os.path.join(work, "none"))
        print("desktop_focus: no window manager: passed")
        if shutil.which("metacity") and shutil.which("dbus-run-session"):
            run_metacity(sys.argv[1], os.path.join(work, "metacity"))
            print("desktop_focus: metacity: passed")
    except Failure as f:
        print("desktop_focus: FAILED: %s (files in %s)" % (f, work))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
