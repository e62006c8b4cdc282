#!/usr/bin/env python3
"""Installs the build into a temporary prefix and runs the installed commands from there.

    install_test.py CMAKE BUILD_DIR VERSION

Checks that every command, module and library lands in the prefix (and nothing of the test
suite), with the desktop entries, icons and man pages; that the installed libraries are the
prefix's own; that vornalis --help, --version and --autostart work; that a headless session of
the installed vornalis runs VORNALIS and TELMIRA (with its 3-D library) and ends cleanly; and that
the install's manifest takes every file away again.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

cmake, build, version = sys.argv[1:4]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("install: FAILED: " + what, file=sys.stderr)


top = tempfile.mkdtemp(prefix="w16-install-")
prefix = os.path.join(top, "prefix")
try:
    r = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        print(r.stdout, file=sys.stderr)
        sys.exit("install: cmake --install failed")

    expected = [
        "bin/w16", "bin/vornalis", "bin/telmira",
        "bin/VORNALIS.EXE", "bin/TELMIRA.EXE", "bin/CTL3DV2.DLL", "lib/libw16.so",
        "lib/libw16-sdl.so",
        "share/w16/commands/vornalis.command", "share/w16/commands/telmira.command",
        "share/applications/vornalis.desktop", "share/applications/telmira.desktop",
        "share/man/man1/vornalis.1", "share/man/man1/telmira.1",
    ]
    for size in ("32x32", "64x64"):
        for name in ("vornalis", "telmira"):
            expected.append("share/icons/hicolor/%s/apps/%s.png" % (size, name))
    for path in expected:
        check(os.path.exists(os.path.join(prefix, path)), "installed: " + path)
    installed = []
    for dirpath, _, files in os.walk(prefix):
        installed += [os.path.relpath(os.path.join(dirpath, f), prefix) for f in files]
    extra = sorted(set(installed) - set(expected))
    check(not extra, "nothing but the programs is installed, not: %s" % extra)
    for path in expected:
        if path.endswith(".png"):
            with open(os.path.join(prefix, path), "rb") as f:
                check(f.read(8) == b"\x89PNG\r\n\x1a\n", "a PNG: " + path)
    for name in ("vornalis", "telmira"):
        with open(os.path.join(prefix, "share/applications/%s.desktop" % name)) as f:
            entry = f.read()
        check("\nExec=%s/bin/%s\n" % (prefix, name) in entry, name + ".desktop starts the prefix's command")
        check("\nIcon=%s\n" % name in entry, name + ".desktop names its icon")

    # The man pages are well-formed, where groff is there to read them.
    if shutil.which("groff"):
        for name in ("vornalis", "telmira"):
            page = os.path.join(prefix, "share/man/man1/%s.1" % name)
            g = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            check(g.returncode == 0 and not g.stdout, "man page %s: %s" % (name, g.stdout))

    # The installed commands load the prefix's own platform library, not the build tree's.
    ldd = subprocess.run(["ldd", os.path.join(prefix, "bin/w16")], stdout=subprocess.PIPE,
                         text=True).stdout
    linked = [line.split("=>")[1].split("(")[0].strip() for line in ldd.splitlines()
              if "libw16.so =>" in line]
    check(len(linked) == 1 and os.path.realpath(linked[0]) ==
          os.path.realpath(os.path.join(prefix, "lib/libw16.so")),
          "w16 links the prefix's libw16.so: %s" % linked)

    vornalis = os.path.join(prefix, "bin/vornalis")
    w16 = os.path.join(prefix, "bin/w16")
    run_dir = os.path.join(top, "run")
    os.makedirs(run_dir, mode=0o700)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env.update({"XDG_RUNTIME_DIR": run_dir, "XDG_CONFIG_HOME": os.path.join(top, "config"),
                "XDG_DATA_HOME": os.path.join(top, "data")})

    def run(args):
        return subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=30)

    for name, own in (("vornalis", "1.60E"), ("telmira", version)):
        command = os.path.join(prefix, "bin", name)
        for flag in ("--help", "-h"):
            help_ = run([command, flag])
            check(help_.returncode == 0 and help_.stdout.startswith("usage: " + name),
                  "%s %s prints its usage: %s" % (name, flag, help_.stdout[:80]))
            check(os.path.join(top, "data/w16/drive_c/WINDOWS/MEMO.INI") in help_.stdout,
                  "%s %s says where MEMO.INI lives" % (name, flag))
        v = run([command, "--version"])
        check(v.stdout == "%s %s\n" % (name, own), "%s --version: %r" % (name, v.stdout))

    # Autostart: on writes the entry for the installed command, off removes it.
    entry = os.path.join(top, "config/autostart/vornalis.desktop")
    on = run([vornalis, "--autostart", "on"])
    check(on.returncode == 0 and os.path.exists(entry), "autostart on: " + on.stdout)
    if os.path.exists(entry):
        with open(entry) as f:
            check("\nExec=%s\n" % vornalis in f.read(), "the autostart entry starts " + vornalis)
    off = run([vornalis, "--autostart", "off"])
    check(off.returncode == 0 and not os.path.exists(entry), "autostart off: " + off.stdout)
    bad = run([os.path.join(prefix, "bin/telmira"), "--autostart", "on"])
    check(bad.returncode == 2, "telmira has no --autostart: " + bad.stdout)

    # A headless session of the installed vornalis, on a drive of its own.
    root = os.path.join(top, "root")
    session = subprocess.Popen([vornalis, "--headless", "--session", "inst", "--root", root],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True)
    try:
        idle = None
        for _ in range(100):
            idle = run([w16, "ctl", "--session", "inst", "idle"])
            if idle.returncode == 0 or session.poll() is not None:
                break
            time.sleep(0.1)
        check(idle is not None and idle.returncode == 0, "the installed session answers")
        windows = run([w16, "ctl", "--session", "inst", "windows"]).stdout
        check("VORNALIS.EXE" in windows, "the installed VORNALIS runs: " + windows)
        started = run([os.path.join(prefix, "bin/telmira"), "--session", "inst"])
        check(started.returncode == 0, "telmira starts in the running session: " + started.stdout)
        windows = run([w16, "ctl", "--session", "inst", "windows"]).stdout
        check("TELMIRA.EXE" in windows, "the installed TELMIRA runs: " + windows)
        check(os.path.exists(os.path.join(root, "WINDOWS/SYSTEM/CTL3DV2.DLL")),
              "the installed CTL3DV2.DLL reaches C:\\WINDOWS\\SYSTEM")
        end = run([w16, "ctl", "--session", "inst", "end"])
        check(end.stdout == "ended\n", "the session ends: " + end.stdout)
        check(session.wait(timeout=30) == 0, "the session exits with 0: " + session.stderr.read())
        check(os.path.exists(os.path.join(root, "WINDOWS/MEMO.INI")), "VORNALIS saved MEMO.INI")
    finally:
        if session.poll() is None:
            session.kill()
            session.wait()

    # Uninstalling, as the README says: every file the install made is in its manifest.
    with open(os.path.join(build, "install_manifest.txt")) as f:
        for path in f.read().splitlines():
            os.remove(path)
    left = [os.path.join(d, f) for d, _, files in os.walk(prefix) for f in files]
    check(not left, "the manifest takes every installed file: %s left" % left)
finally:
    shutil.rmtree(top, ignore_errors=True)

if failures:
    sys.exit("install: %d failed" % len(failures))
print("install: all checks passed")
