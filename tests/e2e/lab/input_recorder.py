"""The input recorder window (tools/input_recorder.cpp) under Wine: a focused top-most window that logs the
mouse and keyboard input it receives, one line each. Used by the PC-command tests and the demo."""

import os
import queue
import subprocess
import threading
import time
from pathlib import Path

from . import REPO

BUILD = Path(os.environ.get("DUV_WINDOWS_BUILD", REPO / "build/windows"))
EXE = BUILD / "tools/input_recorder.exe"


class Recorder:
    """The input recorder window under Wine, started once. `wrap` turns the Wine command line into the one
    that runs it (say inside a program lab's namespace, with its prefix)."""

    def __init__(self, wrap=None):
        if not EXE.is_file():
            raise RuntimeError(f"{EXE} not built")
        if not os.environ.get("DISPLAY"):
            raise RuntimeError("the input recorder needs an X display (DISPLAY)")
        command = [str(REPO / "scripts/wine-run.sh"), str(EXE)]
        self.proc = subprocess.Popen(wrap(command) if wrap else command, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        deadline = time.monotonic() + 90.0
        while (line := self.next(max(deadline - time.monotonic(), 0.001))) != "ready":
            if line is None:
                self.stop()
                raise RuntimeError("the input recorder did not get ready")
        self.x, self.y = 400, 300

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        self.lines.put(None)

    def next(self, timeout):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def events(self, quiet=1.0, limit=10.0):
        """Lines until none came for `quiet` seconds; mouse moves become "move +DX +DY" from the last place."""
        out = []
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            line = self.next(quiet)
            if line is None:
                break
            if line.startswith("move "):
                x, y = (int(v) for v in line.split()[1:])
                if (x, y) == (self.x, self.y):
                    continue
                line = f"move {x - self.x:+d} {y - self.y:+d}"
                self.x, self.y = x, y
            out.append(line)
        return out

    def stop(self):
        try:
            self.proc.stdin.close()
            self.proc.wait(timeout=20)
        except (OSError, subprocess.TimeoutExpired):
            os.killpg(self.proc.pid, 9)
            self.proc.wait()
