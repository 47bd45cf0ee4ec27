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

from . import REPO, host_db

READY_TIMEOUT = 90.0  # the first Wine start in a fresh prefix can take a while
STOP_TIMEOUT = 20.0

_LISTENING = re.compile(r"^listening (\d+)$")
_AUTHCODE = re.compile(r"^authcode (\S+)$")


def native_program(variable, relative, name):
    """The command of a program of the native build: the file the environment variable names, else
    build/native/RELATIVE. Returns (command, None), or (None, why) when the file is not there."""
    binary = Path(os.environ.get(variable, REPO / "build/native" / relative))
    if not binary.is_file():
        return None, f"native {name} not found at {binary}"
    return [str(binary)], None


def windows_program(variable, relative, name):
    """As native_program for the Windows build (build/windows/RELATIVE), run through scripts/wine-run.sh."""
    exe = Path(os.environ.get(variable, REPO / "build/windows" / relative))
    runner = REPO / "scripts/wine-run.sh"
    if not exe.is_file():
        return None, f"Windows {name} not found at {exe}"
    if not runner.is_file():
        return None, f"{runner} not found"
    return [str(runner), str(exe)], None


def native_command():
    return native_program("DUV_HEADLESS_HOST", "app/headless_host", "headless_host")


def windows_command():
    return windows_program("DUV_HEADLESS_HOST_EXE", "app/headless_host.exe", "headless_host")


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


def wine_prefix():
    """The project's Wine prefix, as scripts/common.sh chooses it (an xdist worker's own, see conftest)."""
    out = subprocess.run(["bash", "-c", 'source "$1/scripts/common.sh" && printf %s "$WINEPREFIX"', "-", str(REPO)],
                         capture_output=True, text=True, check=True)
    return Path(out.stdout)


def _net_namespace(pid="self"):
    return os.readlink(f"/proc/{pid}/ns/net")


class WineServer:
    """Keeps the Wine server of the project's prefix running inside this network namespace.

    Wine's server creates the sockets of every Windows program it serves, in its own network
    namespace. A Windows program started here but served by a server that runs elsewhere (say
    one left by a unit-test run) would listen and send outside the test namespace. So: wait for
    such a server to end, start a persistent one here, and check before each program start."""

    def __init__(self):
        self.prefix = wine_prefix()
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix))
        self.pid = None

    def servers(self):
        """{pid: (network namespace, persistent)} of the running servers of the prefix."""
        if not self.prefix.is_dir():
            return {}
        st = self.prefix.stat()
        folder = f"server-{st.st_dev:x}-{st.st_ino:x}"
        found = {}
        for proc in Path("/proc").iterdir():
            if not proc.name.isdigit():
                continue
            try:
                if (proc / "comm").read_text().startswith("wineserver") and \
                        os.path.basename(os.readlink(proc / "cwd")) == folder:
                    argv = (proc / "cmdline").read_bytes().split(b"\0")
                    found[int(proc.name)] = (_net_namespace(proc.name), b"-p" in argv)
            except OSError:
                continue
        return found

    def foreign(self):
        here = _net_namespace()
        return {pid: ns for pid, (ns, _) in self.servers().items() if ns != here}

    def prepare(self):
        """Initialises the prefix unless that was done before. Nothing may be put into a prefix folder
        before (Wine would take a folder that exists for a prepared prefix and leave its drives out)."""
        if not (self.prefix / ".duv-ready").exists():
            # wine-run.sh prepares the prefix once (and waits for the server to end then)
            subprocess.run([str(REPO / "scripts/wine-run.sh"), "hostname.exe"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)

    def start(self, timeout=60.0):
        self.prepare()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.foreign():
                time.sleep(0.5)  # an idle server ends a few seconds after its last program
                continue
            servers = self.servers()
            persistent = [pid for pid, (_, p) in servers.items() if p]
            if persistent:
                self.pid = persistent[0]
                return self
            if servers:
                # started by a program, not persistent: it ends a few seconds after its last one
                time.sleep(0.5)
                continue
            subprocess.run(["wineserver", "-p"], env=self.env, timeout=30)
            time.sleep(0.2)  # let it settle in its folder
        raise HostError(f"no Wine server of {self.prefix} could be kept in this network namespace "
                        f"within {timeout} s (servers elsewhere: {self.foreign()}); Windows programs "
                        "served from another namespace would use that one. A server left behind ends "
                        f"with: WINEPREFIX={self.prefix} wineserver -k")

    def check(self):
        if self.foreign():
            raise HostError(f"a Wine server of {self.prefix} now runs in another network namespace "
                            f"({self.foreign()})")

    def stop(self):
        """End the persistent server this namespace started, if it still runs."""
        here = _net_namespace()
        if any(ns == here and p for ns, p in self.servers().values()):
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=30)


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
        self.extra_args = []  # more command-line arguments, given before start()
        self.env = {}  # environment entries that differ from this process's (say a protocol time), before start()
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
            self.command + ["--data", self.data_arg] + self.extra_args,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr, env=dict(os.environ, **self.env),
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

    def say(self, line):
        """Write one input line to the host."""
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()

    def wait_line(self, prefix, timeout=10.0, skip=0):
        """The first printed line (other than "listening" and "authcode") starting with `prefix`, after
        the first `skip` of them; None when none comes in time."""
        deadline = time.monotonic() + timeout
        while True:
            for line in list(self.other_lines)[skip:]:
                if line.startswith(prefix):
                    return line
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.05)

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def stderr_text(self, limit=2000):
        if self.stderr is None:
            return ""
        self.stderr.seek(0)
        return self.stderr.read()[-limit:].decode("utf-8", "replace")

    def send_signal(self, sig):
        """Ask the host to stop by a signal (native build)."""
        self.stop_requested = True
        self.proc.send_signal(sig)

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


def end_hosts(hosts):
    """Stops every started host; returns what went wrong with them: a host that died during the
    test, or one that did not end with code 0 once its standard input closed."""
    problems = []
    for host in hosts:
        if host.proc is None:
            continue
        crashed = None if host.stop_requested else host.proc.poll()
        code = host.stop()
        if crashed is not None:
            problems.append(f"{host.name} headless_host exited ({crashed}) during the test: "
                            f"{host.stderr_text()}")
        elif code != 0:
            problems.append(f"{host.name} headless_host did not end with code 0 after its input "
                            f"closed (got {code}): {host.stderr_text()}")
    return problems


def new_host(build, data_dir, settings):
    """A HeadlessHost of this build on `data_dir`, not started yet; with settings, the database is
    written first (see host_db.prepare)."""
    if settings:
        host_db.prepare(data_dir, **settings)
    host, missing = HeadlessHost.for_build(build, data_dir)
    assert host is not None, missing
    return host
