"""The X side of the drivers that show the program under Wine: a private Xvfb display, xcompmgr on it,
and pictures of the screen as the user sees it.

On Xvfb a dump of the root window shows a Wine popup that came up inside another window's rectangle
black, and a translucent window opaque. Each window's own dump is right once xcompmgr makes the X server
keep every window's whole picture (start_redirection). So a picture of the screen (screen) takes the root
dump only as the background and draws every shown top-level window, as `win_probe stack` lists them, from
its own dump over it, lowest first, blended by its layered alpha."""

import os
import shutil
import subprocess
import time
from pathlib import Path

import xwd_png


class DisplayError(Exception):
    pass


def start_xvfb(first=150, last=199, size=(1280, 1024)):
    """A new Xvfb of that screen size on the first free display number in that range: (process, ":N")."""
    for n in range(first, last + 1):
        if not Path(f"/tmp/.X{n}-lock").exists() and not Path(f"/tmp/.X11-unix/X{n}").exists():
            proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", f"{size[0]}x{size[1]}x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(100):
                if Path(f"/tmp/.X11-unix/X{n}").exists():
                    return proc, f":{n}"
                time.sleep(0.05)
            proc.kill()
    raise DisplayError("no free X display")


def start_redirection(display, say=print):
    """xcompmgr -a on that display: the X server keeps every window's picture off the screen, so that a
    window's dump holds all of it, even where another window covers it. None when xcompmgr is not
    installed (./x setup installs it)."""
    program = shutil.which("xcompmgr")
    if program is None:
        say("xcompmgr not found (./x setup installs it): windows under others come out black")
        return None
    proc = subprocess.Popen([program, "-a"], env=dict(os.environ, DISPLAY=display), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    if proc.poll() is not None:
        raise DisplayError(f"xcompmgr ended at once ({proc.returncode})")
    return proc


def stop(proc):
    if proc is not None:
        proc.terminate()
        proc.wait(timeout=10)


def xwd(display, *args):
    dump = subprocess.run(["xwd", "-silent", "-display", display, *args], capture_output=True, timeout=30)
    if dump.returncode != 0:
        raise DisplayError(f"xwd failed: {dump.stderr.decode(errors='replace')}")
    return dump.stdout


def screen(display, stack):
    """The screen as the user sees it (an xwd_png.Image); `stack` is the output of `win_probe stack`."""
    root = xwd_png.xwd_image(xwd(display, "-root"))
    rows = [line.split("\t") for line in stack.splitlines()]
    for row in reversed([r for r in rows if len(r) == 7]):
        xid, alpha = int(row[1]), int(row[2])
        if not xid or alpha == 0:
            continue
        try:
            image = xwd_png.xwd_image(xwd(display, "-id", hex(xid)))
        except (DisplayError, ValueError):
            continue  # gone in between
        root.paste(image, image.left, image.top, alpha / 255.0)
    return root
