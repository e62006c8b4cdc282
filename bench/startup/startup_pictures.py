"""X pictures of windows (xwd) and the checks that a program's window is painted, for the
start-up benches."""

import struct
import subprocess


def picture(env, win):
    """X's picture of the window as (width, height, stride, pixels), or None."""
    d = subprocess.run(["xwd", "-silent", "-id", win], env=env, capture_output=True).stdout
    if len(d) < 100:
        return None
    f = struct.unpack(">25I", d[:100])
    header, width, height, order, bpp, line, ncolors = f[0], f[4], f[5], f[7], f[11], f[12], f[19]
    if bpp != 32:
        return None
    at = header + ncolors * 12
    n = len(d[at:]) // 4
    px = struct.unpack(("<" if order == 0 else ">") + "%dI" % n, d[at:at + n * 4])
    return width, height, line // 4, px


def share(pic, colour, rect=None):
    """The share of `colour` among the pixels of every second row and column of `rect`."""
    width, height, stride, px = pic
    l, t, rr, b = rect or (0, 0, width, height)
    n = total = 0
    for y in range(t, min(b, height), 2):
        line = px[y * stride + l:y * stride + min(rr, width):2]
        total += len(line)
        n += sum(1 for v in line if v & 0xFFFFFF == colour)
    return n / max(1, total)


def desktop_painted(pic):
    # on the real desktop: the strip's grey button faces in the top left corner
    return share(pic, 0xC0C0C0, (0, 0, 224, 32)) > 0.3


def xpad_painted(pic):
    # the note filled with its colour, not the black of a window that has not been drawn
    width, height, stride, px = pic
    counts = {}
    for y in range(0, height, 2):
        for v in px[y * stride:y * stride + width:2]:
            counts[v & 0xFFFFFF] = counts.get(v & 0xFFFFFF, 0) + 1
    colour, n = max(counts.items(), key=lambda kv: kv[1])
    return colour != 0 and n > 0.5 * sum(counts.values())
