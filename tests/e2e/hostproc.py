"""Runs the headless host (native, or the Windows build under Wine) and reads what it prints:
"listening PORT" once the LAN host listens, "authcode CODE" whenever a pairing code is shown.
"""

import os
import queue
import re
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
READY_TIMEOUT = 90.0  # the first Wine start in a fresh prefix can take a while
STOP_TIMEOUT = 20.0

_LISTENING = re.compile(r"^listening (\d+)$")
_AUTHCODE = re.compile(r"^authcode (\S+)$")


def native_command():
    binary = Path(os.environ.get("DUV_HEADLESS_HOST", REPO / "build/native/app/headless_host"))
    if not binary.is_file():
        return None, f"native headless_host not found at {binary}"
    return [str(binary)], None


def windows_command():
    exe = Path(os.environ.get("DUV_HEADLESS_HOST_EXE", REPO / "build/windows/app/headless_host.exe"))
    runner = REPO / "scripts/wine-run.sh"
    if not exe.is_file():
        return None, f"Windows headless_host not found at {exe}"
    if not runner.is_file():
        return None, f"{runner} not found"
    return [str(runner), str(exe)], None


def native_path(path):
    return str(path)


def windows_path(path):
    """The form Wine gives a Linux path: drive Z: is the root folder."""
    return "Z:" + str(path).replace("/", "\\")


BUILDS = {
    "native": (native_command, native_path),
    "windows": (windows_command, windows_path),
}


class HostError(RuntimeError):
    pass


class HeadlessHost:
    """One run of the headless host on a data folder; stop() closes its standard input."""

    def __init__(self, command, data_dir, data_arg, name="native"):
        self.command = command
        self.data_dir = Path(data_dir)
        self.data_arg = data_arg
        self.name = name
        self.proc = None
        self.port = None
        self.stop_requested = False
        self.stderr = None
        self.other_lines = []
        self._lines = queue.Queue()
        self._authcodes = queue.Queue()

    @classmethod
    def for_build(cls, build, data_dir):
        """(host, None) for a build name, or (None, reason) when that build is missing."""
        command_of, path_of = BUILDS[build]
        command, missing = command_of()
        if command is None:
            return None, missing
        return cls(command, data_dir, path_of(data_dir), build), None

    @property
    def pid(self):
        return self.proc.pid

    def start(self, timeout=READY_TIMEOUT):
        self.data_dir.mkdir(parents=True, exist_ok=True)
        self.stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            self.command + ["--data", self.data_arg],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr,
            start_new_session=True,  # its own process group, so Wine's helpers end with it
        )
        threading.Thread(target=self._read_stdout, daemon=True).start()
        deadline = time.monotonic() + timeout
        while self.port is None:
            try:
                line = self._lines.get(timeout=max(deadline - time.monotonic(), 0.001))
            except queue.Empty:
                self.kill()
                raise HostError(f"{self.name} headless_host printed no 'listening' line in {timeout} s")
            if line is None:
                code = self.proc.wait()
                raise HostError(f"{self.name} headless_host exited ({code}) before listening: "
                                f"{self.stderr_text()}")
        return self

    def _read_stdout(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").strip()
            listening = _LISTENING.match(line)
            authcode = _AUTHCODE.match(line)
            if listening and self.port is None:
                self.port = int(listening.group(1))
            elif authcode:
                self._authcodes.put(authcode.group(1))
            elif line:
                self.other_lines.append(line)
            self._lines.put(line)
        self.proc.stdout.close()
        self._lines.put(None)

    def next_authcode(self, timeout=10.0):
        """The next code the host shows; raises HostError when none comes in time."""
        try:
            return self._authcodes.get(timeout=timeout)
        except queue.Empty:
            raise HostError(f"no 'authcode' line within {timeout} s") from None

    def authcodes_shown(self):
        """Every code printed since the last look, without waiting."""
        codes = []
        while True:
            try:
                codes.append(self._authcodes.get_nowait())
            except queue.Empty:
                return codes

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def stderr_text(self, limit=2000):
        if self.stderr is None:
            return ""
        self.stderr.seek(0)
        return self.stderr.read()[-limit:].decode("utf-8", "replace")

    def stop(self, timeout=STOP_TIMEOUT):
        """Close the host's standard input and wait for it to end. Returns its exit code, or
        None when it had to be killed."""
        if self.proc is None:
            return None
        self.stop_requested = True
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            code = None
            self.kill()
        self._close_streams()
        return code

    def kill(self):
        """End the host's whole process group, Wine's helpers included."""
        if self.proc is None:
            return
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.proc.pid, sig)
            except ProcessLookupError:
                break
            try:
                self.proc.wait(timeout=10)
                break
            except subprocess.TimeoutExpired:
                continue
        self._close_streams()

    def _close_streams(self):
        # stdout is closed by its reader when the stream ends
        try:
            self.proc.stdin.close()
        except OSError:
            pass
