"""The stand-in players (tools/fake_player.cpp) under Wine: installed under a path with blanks through
the prefix's registry, started, steered through its input and read through its output."""

import os
import queue
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from . import REPO

BUILD = Path(os.environ.get("DUV_WINDOWS_BUILD", REPO / "build/windows"))
INSTALL_FOLDER = "Program Files/Fake Video Player"
INSTALL_FOLDER_WIN = "C:\\Program Files\\Fake Video Player"
AUDIO_FOLDER = "Program Files/Fake Audio Player"
AUDIO_FOLDER_WIN = "C:\\Program Files\\Fake Audio Player"
KEYS = {"plus": "HKLM\\SOFTWARE\\NORVALE\\DIREZIRAZPLUS", "old": "HKLM\\SOFTWARE\\NORVALE\\DIREZIRAZ",
        "audio": "HKLM\\SOFTWARE\\NORVALE\\DAZORODI"}
CLASSES = {"plus": "DirEzirazPlus64_2.x", "old": "DirEziraz1.x", "audio": "DazOrodi1.x"}
BUILDS = ("5257", "5258")
AUDIO_BUILD = "2200"
AUDIO_EXE_NAME = "audio player.exe"

_RECV = re.compile(r"^recv tag=0x([0-9A-F]+) bytes=(\d+) nul=([01]) wparam=0x([0-9A-F]+) text=(.*)$")


def exe(build):
    if build == AUDIO_BUILD:
        return BUILD / f"tools/fake_audio_player_{build}.exe"
    return BUILD / f"tools/fake_video_player_{build}.exe"


def missing(builds=BUILDS):
    absent = [str(exe(b)) for b in builds if not exe(b).is_file()]
    return f"fake players not built: {absent}" if absent else None


class Received:
    def __init__(self, match):
        self.tag = int(match.group(1), 16)
        self.size = int(match.group(2))
        self.terminated = match.group(3) == "1"
        self.wparam = int(match.group(4), 16)
        self.text = match.group(5).replace("\\r", "\r").replace("\\n", "\n")

    @property
    def action(self):
        """The lines between the root element's opening and closing lines."""
        lines = self.text.split("\n")
        return "\n".join(lines[2:-2])


def _as_is(command):
    return command


class Installation:
    """The fake player's files in the prefix and its registry keys (64-bit view). `wrap` turns a Wine
    command line into the one that runs it (say inside a program lab's namespace, with its prefix)."""

    def __init__(self, prefix, env, wrap=None):
        self.prefix = Path(prefix)
        self.env = env
        self.wrap = wrap or _as_is
        self.folder = self.prefix / "drive_c" / INSTALL_FOLDER
        self.audio_folder = self.prefix / "drive_c" / AUDIO_FOLDER

    def copy(self, audio=False):
        self.folder.mkdir(parents=True, exist_ok=True)
        for b in BUILDS:
            shutil.copy2(exe(b), self.folder / f"player {b}.exe")
        if audio:
            self.audio_folder.mkdir(parents=True, exist_ok=True)
            shutil.copy2(exe(AUDIO_BUILD), self.audio_folder / AUDIO_EXE_NAME)

    def windows_path(self, build):
        if build == AUDIO_BUILD:
            return f"{AUDIO_FOLDER_WIN}\\{AUDIO_EXE_NAME}"
        return f"{INSTALL_FOLDER_WIN}\\player {build}.exe"

    def _reg(self, *args, view=64):
        # reg.exe's start under a loaded Wine now and then ends with exit code 1 before reg itself runs (as
        # win_probe's does, see programproc); "add ... /f" is the same whether run once or again.
        # Errors through a file, not a pipe: helpers that Wine starts may inherit the handle and hold a pipe.
        command = self.wrap([str(REPO / "scripts/wine-run.sh"), "reg", *args, f"/reg:{view}"])
        for _ in range(3):
            with tempfile.TemporaryFile() as err:
                code = subprocess.run(command, env=self.env, timeout=60, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=err).returncode
                err.seek(0)
                errors = err.read()
            if code == 0:
                return
            time.sleep(0.5)
        raise subprocess.CalledProcessError(code, command, stderr=errors)

    def install(self, edition, build, view=64, path=None):
        """The install key in the 64-bit or the 32-bit view of the registry (`path` overrides the program)."""
        folder = AUDIO_FOLDER_WIN if edition == "audio" else INSTALL_FOLDER_WIN
        self._reg("add", KEYS[edition], "/v", "ProgramPath", "/t", "REG_SZ", "/d", path or self.windows_path(build), "/f",
                  view=view)
        self._reg("add", KEYS[edition], "/v", "ProgramFolder", "/t", "REG_SZ", "/d", folder, "/f", view=view)

    def uninstall(self, edition):
        for view in (64, 32):
            subprocess.run(self.wrap([str(REPO / "scripts/wine-run.sh"), "reg", "delete", KEYS[edition], "/f",
                                      f"/reg:{view}"]),
                           env=self.env, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def linux_path(self, windows_path):
        """Where a path on drive C: of the prefix is on this machine."""
        assert windows_path[:3].upper() == "C:\\", windows_path
        return self.prefix / "drive_c" / windows_path[3:].replace("\\", "/")


class FakePlayer:
    def __init__(self, build="5258", edition="plus", wrap=None):
        """A steered player of that edition; `wrap` as for Installation."""
        if edition == "audio":
            build = AUDIO_BUILD
        self.command = (wrap or _as_is)([str(REPO / "scripts/wine-run.sh"), str(exe(build)), "--class",
                                         CLASSES[edition], "--steer"])
        self.proc = None
        self.lines = []
        self._lock = threading.Condition()
        self.stderr = None

    def start(self, timeout=60.0):
        self.stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(self.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.stderr, start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_line(lambda line: line.startswith("ready "), timeout)
        return self

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            with self._lock:
                self.lines.append(line)
                self._lock.notify_all()
        with self._lock:
            self.lines.append(None)
            self._lock.notify_all()

    def wait_line(self, predicate, timeout=10.0, start=0):
        """Index of the first output line from `start` on for which predicate is true."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                for i in range(start, len(self.lines)):
                    if self.lines[i] is None:
                        raise AssertionError(f"the fake player ended: {self.stderr_text()}")
                    if predicate(self.lines[i]):
                        return i
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise AssertionError(f"no such line from the fake player in {timeout} s; "
                                         f"last lines: {self.lines[-8:]}")
                self._lock.wait(remaining)

    def mark(self):
        with self._lock:
            return len(self.lines)

    def received(self, start=0):
        with self._lock:
            lines = [l for l in self.lines[start:] if l is not None]
        return [Received(m) for m in map(_RECV.match, lines) if m]

    def wait_received(self, predicate, timeout=10.0, start=0):
        index = self.wait_line(lambda l: (m := _RECV.match(l)) is not None and predicate(Received(m)), timeout, start)
        return Received(_RECV.match(self.lines[index])), index

    def tell(self, line, timeout=10.0):
        start = self.mark()
        verb = line.split(" ", 1)[0]
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()
        self.wait_line(lambda l: l == f"ok {verb}", timeout, start)

    def stderr_text(self, limit=2000):
        if self.stderr is None:
            return ""
        self.stderr.seek(0)
        return self.stderr.read()[-limit:].decode("utf-8", "replace")

    def stop(self, timeout=20.0):
        if self.proc is None:
            return
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(self.proc.pid, sig)
                    self.proc.wait(timeout=10)
                    break
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    continue
        self.proc = None
