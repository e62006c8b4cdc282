# The telmira command: starts TELMIRA. Read by the w16 command when it runs as telmira; after
# the blank line, what telmira --help prints.
Module: TELMIRA
Desktop: telmira.desktop

usage: telmira [--headless | --window] [--screen WxH] [--scale N] [--root DIR] [--session NAME]
               [--clock virtual] [--date YYYY-MM-DD]
       telmira -h | --help | --version

TELMIRA sets the colours of the memos that VORNALIS shows: the text colour and its background,
or a transparent background. Update shows them on the running VORNALIS at once, OK stores them,
Cancel goes back.

It starts in the running Windows session of its name (where VORNALIS runs), or in a new one: on
an X display, on the real desktop; else a Windows desktop in a window of its own.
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

The colours are kept in MEMO.INI, in the Windows directory of drive C:, here
{drive_c}/WINDOWS/MEMO.INI (with --root DIR: DIR/WINDOWS/MEMO.INI), shared with VORNALIS.
