# The vornalis command: starts VORNALIS. Read by the w16 command when it runs as vornalis;
# after the blank line, what vornalis --help prints.
Module: VORNALIS
Version: 1.60E
Desktop: vornalis.desktop
Autostart: yes

usage: vornalis [--headless | --window] [--screen WxH] [--scale N] [--root DIR] [--session NAME]
                [--clock virtual] [--date YYYY-MM-DD]
       vornalis --autostart on|off
       vornalis -h | --help | --version

VORNALIS puts short one-line memos on the desktop wallpaper, beside a strip of seven buttons:
add a memo, change how memos are shown, move the strip to another corner, switch between a list
and free placement, start programs from a launcher, exit, and collapse the strip. A right click
on a button opens a menu with the same commands; a double click on a memo changes or deletes it.

It starts in the running Windows session of its name, or in a new one: on an X display, on the
real desktop (the memos on its wallpaper, under every other window; the dialogs as windows of
the desktop); else a Windows desktop in a window of its own.
  --headless         show no window (also when no display is set; a display that is set and
                     does not answer is an error)
  --window           a Windows desktop in a window of its own
  --screen WxH       the new session's screen size in pixels (default 1024x768; implies
                     --window)
  --scale N          draw each pixel N x N in the window (default 1)
  --root DIR         the host directory of drive C: (default {drive_c})
  --session NAME     the session to start in, or to make (default: default)
  --clock virtual    time moves only when told (w16 ctl advance)
  --date YYYY-MM-DD  the new session's date
  --autostart on     start VORNALIS whenever you log in (an XDG autostart entry)
  --autostart off    no longer

The memos, the settings and the launcher entries are kept in MEMO.INI, in the Windows directory
of drive C:, here {drive_c}/WINDOWS/MEMO.INI (with --root DIR: DIR/WINDOWS/MEMO.INI). It is a
plain text file, in code page 932; VORNALIS rewrites it when it ends, so edit it while VORNALIS is
not running. The launcher's entries are its [AddCmd] section.

Closing the window or Ctrl+C ends the session as Windows ends: every program is asked, and
VORNALIS saves its memos; SIGTERM ends it without asking. 'w16 ctl' drives a running session
from a script (w16 --help).
