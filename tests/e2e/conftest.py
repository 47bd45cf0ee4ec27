"""Fixtures that start the programs under test, native and Windows builds: the frame_echo test
program on a free port, and the headless host on a fresh data folder.

Environment:
  DUV_FRAME_ECHO          native binary (default build/native/tools/frame_echo)
  DUV_FRAME_ECHO_EXE      Windows binary, run through scripts/wine-run.sh
                          (default build/windows/tools/frame_echo.exe)
  DUV_HEADLESS_HOST       native host (default build/native/app/headless_host)
  DUV_HEADLESS_HOST_EXE   Windows host (default build/windows/app/headless_host.exe)
  DUV_REQUIRE_WINDOWS=1   fail instead of skipping when the Windows build cannot be run

Run in parallel (pytest-xdist, `-n 2 --dist loadfile`: each module whole on one worker), every worker
has a network namespace of its own (loopback only), a Wine prefix of its own (the project's prefix with
the worker's name appended, say wineprefix-gw0, prepared once and kept) and an X display of its own: the
modules of two workers share no port, no Wine server, no prefix and no focus, and need nothing for it.

Protocol times (the first-message limit, the pairing code's count-down) are shortened for the whole run
through test switches; see lab/protocol_times.py.
"""

import ctypes
import functools
import os
import queue
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
from pathlib import Path

import pytest

from lab import hostproc, protocol_times
from lab.phone.wire import Connection
from lab.program_fixtures import wine_checked

HOST = "127.0.0.1"
READY_TIMEOUT = 90.0  # the first Wine start in a fresh prefix can take a while
_CLONE_NEWNET = 0x40000000


_worker_display = None


def _isolate_worker(worker):
    """Moves this xdist worker into a network namespace of its own with loopback up, and gives it the
    Wine prefix of its own (WINEPREFIX, from which every lab derives its "-netns" prefix) and, when the
    run has an X display, an X display of its own (so that no window of the other worker takes the focus
    from its windows)."""
    global _worker_display
    os.environ["WINEPREFIX"] = f"{hostproc.wine_prefix()}-{worker}"
    libc = ctypes.CDLL(None, use_errno=True)
    # The tests run on this (the main) thread; the programs and namespace threads they start inherit it.
    if libc.unshare(_CLONE_NEWNET) != 0:
        err = ctypes.get_errno()
        raise OSError(err, f"worker {worker}: unshare of the network namespace: {os.strerror(err)}")
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    if os.environ.get("DISPLAY") and shutil.which("Xvfb"):
        read, write = os.pipe()
        # Xvfb picks a free display number itself and writes it to the pipe once it serves.
        _worker_display = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        if not number.isdigit():
            raise RuntimeError(f"worker {worker}: Xvfb did not start")
        os.environ["DISPLAY"] = f":{number}"


def pytest_configure(config):
    worker = os.environ.get("PYTEST_XDIST_WORKER")
    if worker:
        _isolate_worker(worker)
    protocol_times.shorten()


def pytest_unconfigure(config):
    if _worker_display is not None:
        _worker_display.terminate()
        _worker_display.wait(timeout=10)


@pytest.fixture
def protocol_time(monkeypatch):
    """Changes a protocol time for the programs this test starts (see lab/protocol_times.py)."""
    return protocol_times.Changer(monkeypatch)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


BUILDS = {"native": functools.partial(hostproc.native_program, "DUV_FRAME_ECHO", "tools/frame_echo", "frame_echo"),
          "windows": functools.partial(hostproc.windows_program, "DUV_FRAME_ECHO_EXE", "tools/frame_echo.exe",
                                       "frame_echo")}


class EchoServer:
    """One running frame_echo; restartable after a crash so later tests still run."""

    def __init__(self, name, command):
        self.name = name
        self.command = command
        self.proc = None
        self.port = None
        self.stderr = None

    def start(self):
        self.port = free_port()
        self.stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            self.command + [str(self.port)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.stderr,
            start_new_session=True,  # its own process group, so Wine's helpers end with it
        )
        lines = queue.Queue()

        def drain(stream):
            for raw in stream:
                lines.put(raw.decode("utf-8", "replace").strip())
            lines.put(None)

        threading.Thread(target=drain, args=(self.proc.stdout,), daemon=True).start()
        while True:
            try:
                line = lines.get(timeout=READY_TIMEOUT)
            except queue.Empty:
                self.stop()
                raise RuntimeError(f"{self.name} frame_echo printed no 'ready' in {READY_TIMEOUT} s")
            if line == "ready":
                return
            if line is None:
                code = self.proc.wait()
                raise RuntimeError(f"{self.name} frame_echo exited ({code}) before 'ready': "
                                   f"{self.stderr_text()}")

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def stderr_text(self, limit=2000):
        self.stderr.seek(0)
        return self.stderr.read()[-limit:].decode("utf-8", "replace")

    def stop(self):
        if self.proc is None:
            return
        if self.proc.poll() is None:
            for sig, wait in ((signal.SIGTERM, 10), (signal.SIGKILL, 10)):
                try:
                    os.killpg(self.proc.pid, sig)
                except ProcessLookupError:
                    break
                try:
                    self.proc.wait(timeout=wait)
                    break
                except subprocess.TimeoutExpired:
                    continue
        self.proc.stdout.close()
        self.proc = None


@pytest.fixture(scope="session")
def wine_server():
    """A Wine server kept in this network namespace while Windows programs run."""
    server = hostproc.WineServer()
    # Drive M: leads to an empty folder of the session's. Wine lists only the drives its mount manager
    # found when the server's first program started, so the link is made before the server starts.
    server.drive_folder = Path(tempfile.mkdtemp(prefix="duv-drive-m-"))
    link = server.prefix / "dosdevices" / "m:"
    try:
        server.prepare()  # a fresh prefix first, or the drive folder would make it look prepared
        if link.is_symlink():
            link.unlink()
        link.parent.mkdir(parents=True, exist_ok=True)
        link.symlink_to(server.drive_folder)
        server.start()
    except (hostproc.HostError, OSError, subprocess.SubprocessError) as e:
        server.stop()
        pytest.fail(str(e))
    yield server
    server.stop()
    if link.is_symlink():
        link.unlink()
    shutil.rmtree(server.drive_folder, ignore_errors=True)


@pytest.fixture(scope="session", params=list(BUILDS))
def frame_echo(request):
    command, missing = BUILDS[request.param]()
    if command is None:
        _require_or_skip(request.param, missing)
    wine_checked(request, request.param)
    server = EchoServer(request.param, command)
    server.start()
    yield server
    server.stop()


@pytest.fixture
def echo_port(frame_echo):
    """The port of a running frame_echo; the test fails if the program dies during it."""
    if not frame_echo.alive():  # an earlier test killed it: start a fresh one
        frame_echo.stop()
        frame_echo.start()
    yield frame_echo.port
    if not frame_echo.alive():
        code = frame_echo.proc.returncode
        pytest.fail(f"{frame_echo.name} frame_echo exited ({code}) during this test: "
                    f"{frame_echo.stderr_text()}")


@pytest.fixture
def connect(echo_port):
    """Open connections to frame_echo; all are closed after the test."""
    opened = []

    def _connect():
        conn = Connection.connect(HOST, echo_port)
        opened.append(conn)
        return conn

    yield _connect
    for conn in opened:
        conn.close()


def _require_or_skip(build, missing):
    # The native build is always expected; the Windows one only when asked for.
    if build == "native" or os.environ.get("DUV_REQUIRE_WINDOWS") == "1":
        pytest.fail(missing)
    pytest.skip(missing)


@pytest.fixture(scope="session", params=list(hostproc.BUILDS))
def host_build(request):
    """The build of the headless host under test: "native" or "windows"."""
    _, missing = hostproc.BUILDS[request.param][0]()
    if missing:
        _require_or_skip(request.param, missing)
    return request.param


@pytest.fixture
def headless_host(request, host_build, tmp_path):
    """Start the headless host: headless_host(**settings) returns a running HeadlessHost on a
    fresh data folder (or on data_dir=FOLDER, say the folder of an earlier run). With settings, the
    database is written first (see host_db.prepare).

    Afterwards every host must still be running and must end with code 0 once its standard
    input closes."""
    started = []

    def _start(data_dir=None, **settings):
        host = hostproc.new_host(host_build, data_dir or tmp_path / f"data{len(started)}", settings)
        wine_checked(request, host_build)
        started.append(host)
        return host.start()

    yield _start
    problems = hostproc.end_hosts(started)
    if problems:
        pytest.fail("\n".join(problems))
