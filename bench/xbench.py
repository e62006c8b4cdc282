"""What the benches that run X programs share: a private work directory and environment, Xvfb
servers (with -noreset: a server that resets when its last client leaves would have the reset
timed too, and wipes GTK's visuals), and a clean-up of everything they started, also on SIGTERM
and SIGHUP, so no program or X server is left behind."""

import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile

try:
    import Xlib  # noqa: F401  (python3-xlib, for the benches that watch the server)
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")  # Debian's python3-xlib under another python


class Bench:
    def __init__(self, prefix):
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.env = dict(os.environ)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["SDL_VIDEODRIVER"] = "x11"
        self.env["NO_AT_BRIDGE"] = "1"
        run = os.path.join(self.work, "run")
        os.makedirs(run, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = run
        self.children = []  # programs, killed at the end
        self.servers = []  # X servers, ended after the programs
        self.pipes = []  # the read ends of their -displayfd pipes
        atexit.register(self.cleanup)
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(2))
        signal.signal(signal.SIGHUP, lambda *_: sys.exit(2))

    def start_xvfb(self, size="1280x1024"):
        """A new Xvfb of the given size; returns its DISPLAY."""
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", size + "x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(w,),
                                stderr=subprocess.DEVNULL)
        self.servers.append(xvfb)
        os.close(w)
        number = os.read(r, 16).decode().strip()
        # Kept open while the server runs: it may write its number again (seen after hsetroot
        # set a wallpaper), and a write that finds the pipe closed is fatal to the server.
        self.pipes.append(r)
        return ":" + number

    def cleanup(self):
        for c in self.children:
            if c.poll() is None:
                c.kill()
                c.wait()
        for s in self.servers:
            if s.poll() is None:
                s.terminate()
                s.wait()
        for r in self.pipes:
            os.close(r)
        self.pipes = []
        shutil.rmtree(self.work, ignore_errors=True)


def _threads(pid):
    try:
        return os.listdir("/proc/%d/task" % pid)
    except OSError:
        return []


def cpu_ns(pid):
    """The CPU time of all threads of a process so far, in nanoseconds (schedstat)."""
    total = 0
    for t in _threads(pid):
        try:
            total += int(open("/proc/%d/task/%s/schedstat" % (pid, t)).read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that ended meanwhile
    return total


def voluntary_switches(pid):
    """The voluntary context switches of all threads of a process so far: each is a thread
    that went to sleep until something woke it."""
    total = 0
    for t in _threads(pid):
        try:
            for line in open("/proc/%d/task/%s/status" % (pid, t)):
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
        except (OSError, ValueError):
            pass
    return total
