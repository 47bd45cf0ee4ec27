"""End to end: the installer that ./x package makes (scripts/package.sh), run silently under Wine in a
private copy of the Wine prefix: it installs the program and its language libraries under Program Files,
registers the autorun entry and the uninstall entry and runs the program once with "/reg"; the program
then starts from there; the uninstaller closes it, runs "/unreg" and leaves nothing of ours behind.

The installed program starts discovery, so this module, like the others, runs inside the test's private
network namespace; its Wine server is started here.

Environment:
  DUV_INSTALLER   a setup program to test instead of building one with scripts/package.sh
"""

import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from lab import REPO, hostproc
from conftest import _require_or_skip

PROGRAM_EXE = REPO / "build/windows/app/DuvOdedov2.exe"
WIN_PROBE = REPO / "build/windows/tools/win_probe.exe"
INSTALL_DIR = "C:\\Program Files\\DuvOdedov2"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DuvOdedov2"
RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
RUN_VALUE = "ZUN Remote2"
RUN_DATA = f'"{INSTALL_DIR}\\DuvOdedov2.exe" /tray'  # what the program itself writes there
DATA_DIR = "C:\\users\\{user}\\AppData\\Roaming\\NORVALE\\DuvOdedov2"  # the program's own state
OWN_KEY = "HKCU\\Software\\NORVALE\\DuvOdedov2"
STEP_TIMEOUT = 180.0


def _version():
    text = (REPO / "CMakeLists.txt").read_text()
    return re.search(r"^project\(duvodedov2 VERSION ([0-9.]+)", text, re.M).group(1)


class PrivatePrefix:
    """A copy of the project's prepared Wine prefix, with its own Wine server in this namespace, removed
    afterwards: the installer writes Program Files, HKLM and the firewall, which no other module may see."""

    def __init__(self):
        self.source = hostproc.WineServer()
        self.path = Path(f"{self.source.prefix}-installer-{os.getpid()}")
        self.server = hostproc.WineServer()
        self.server.prefix = self.path
        self.server.env = dict(os.environ, WINEPREFIX=str(self.path), WINEDEBUG="-all",
                               WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env = self.server.env

    def start(self):
        if not (self.source.prefix / ".duv-ready").exists():
            subprocess.run([str(REPO / "scripts/wine-run.sh"), "hostname.exe"], env=self.source.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600, check=True)
        shutil.rmtree(self.path, ignore_errors=True)
        shutil.copytree(self.source.prefix, self.path, symlinks=True)
        for link in (self.path / "dosdevices").iterdir():  # drives other fixtures made for their tests
            if link.name not in ("c:", "z:") and link.is_symlink():
                link.unlink()
        self.server.start()

    def stop(self):
        try:
            self.server.stop()
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)
        finally:
            shutil.rmtree(self.path, ignore_errors=True)

    def host_path(self, windows_path):
        """The Linux path of a C: path of this prefix."""
        assert windows_path[:3].upper() == "C:\\", windows_path
        return self.path / "drive_c" / windows_path[3:].replace("\\", "/")

    def wine(self, *args, timeout=STEP_TIMEOUT):
        """Runs a Windows program to its end. Its output goes through files, not pipes: the helpers Wine
        starts beside the first program (services, explorer) inherit them and outlive it."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run([str(REPO / "scripts/wine-run.sh"), *args], env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(done.args, done.returncode, out.read(), err.read())

    def reg_values(self, key):
        """{name: data} of a key (64-bit view), or None when the key does not exist."""
        out = self.wine("reg.exe", "query", key, "/reg:64")
        if out.returncode != 0:
            return None
        values = {}
        for line in out.stdout.decode("utf-8", "replace").splitlines():
            match = re.match(r"^\s{4}(.*?)\s{4}(REG_\w+)\s{4}?(.*)$", line)
            if match:
                values[match.group(1)] = match.group(3).rstrip("\r")
        return values

    def processes(self):
        """(pid, command line) of the Windows programs this prefix runs now."""
        found = []
        for proc in Path("/proc").iterdir():
            if not proc.name.isdigit():
                continue
            try:
                environ = (proc / "environ").read_bytes().split(b"\0")
                if f"WINEPREFIX={self.path}".encode() not in environ:
                    continue
                command = (proc / "cmdline").read_bytes().replace(b"\0", b" ").decode("utf-8", "replace")
            except OSError:
                continue
            if "wineserver" not in command:
                found.append((int(proc.name), command))
        return found

    def wait_until_gone(self, pattern, timeout=STEP_TIMEOUT):
        """Waits until no program of this prefix has a command line matching pattern; returns those left."""
        deadline = time.monotonic() + timeout
        while True:
            left = [p for p in self.processes() if re.search(pattern, p[1], re.I)]
            if not left or time.monotonic() > deadline:
                return left
            time.sleep(0.3)


def _setup_program():
    given = os.environ.get("DUV_INSTALLER")
    if given:
        return Path(given)
    out = subprocess.run(["bash", str(REPO / "scripts/package.sh")], cwd=REPO, capture_output=True, text=True,
                         timeout=900, env=dict(os.environ, DUV_JOBS="2"))
    assert out.returncode == 0, f"scripts/package.sh failed:\n{out.stdout[-3000:]}\n{out.stderr[-3000:]}"
    setup = REPO / f"build/package/DuvOdedov2-Setup-{_version()}.exe"
    assert setup.is_file(), f"{setup} was not made"
    return setup


@pytest.fixture(scope="module")
def prefix():
    if not os.environ.get("DUV_INSTALLER") and shutil.which("makensis") is None:
        pytest.skip("makensis is not installed (Debian package nsis; ./x setup installs it)")
    if not PROGRAM_EXE.is_file():
        pytest.skip(f"the program is not built ({PROGRAM_EXE} is missing), so there is nothing to install")
    if not WIN_PROBE.is_file():
        _require_or_skip("windows", f"{WIN_PROBE} is not built")
    if not os.environ.get("DISPLAY"):
        _require_or_skip("windows", "no X display (DISPLAY) for the installed program's windows")
    setup = _setup_program()
    private = PrivatePrefix()
    try:
        private.start()
    except (hostproc.HostError, OSError, subprocess.SubprocessError) as e:
        private.stop()
        pytest.fail(f"the private Wine prefix could not be prepared: {e}")
    private.setup = setup
    yield private
    for pid, _ in private.processes():  # a program a failed test left running
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    private.stop()


def _install(prefix, *options):
    shutil.copy(prefix.setup, prefix.host_path("C:\\windows\\temp\\setup.exe"))
    out = prefix.wine("C:\\windows\\temp\\setup.exe", "/S", *options)
    assert out.returncode == 0, out
    assert not prefix.wait_until_gone(r"setup\.exe|DuvOdedov2\.exe"), "the installer or its /reg run still runs"


def _uninstall(prefix):
    out = prefix.wine(f"{INSTALL_DIR}\\uninstall.exe", "/S")
    assert out.returncode == 0, out
    # The uninstaller copies itself to the temporary folder, starts that copy and ends at once.
    left = prefix.wait_until_gone(r"~nsu|uninstall\.exe|Un_\w\.exe|Au_\.exe|DuvOdedov2\.exe")
    assert not left, f"still running after the uninstaller: {left}"


def _data_dir(prefix):
    return prefix.host_path(DATA_DIR.format(user=pwd.getpwuid(os.getuid()).pw_name))


def _nothing_of_ours_left(prefix):
    folder = prefix.host_path(INSTALL_DIR)
    assert not folder.exists(), sorted(str(p) for p in folder.rglob("*"))
    assert prefix.reg_values(UNINSTALL_KEY) is None
    assert RUN_VALUE not in (prefix.reg_values(RUN_KEY) or {})
    assert not _program_windows(prefix)
    # The program's settings and database ("/unreg"), its data folder and its own key.
    assert not _data_dir(prefix).exists(), sorted(str(p) for p in _data_dir(prefix).rglob("*"))
    assert prefix.reg_values(OWN_KEY) is None


def _program_windows(prefix):
    """HWNDs of the top-level windows of class "DuvOdedov2" (the program's hidden main dialog)."""
    out = prefix.wine(str(WIN_PROBE), "list", timeout=60)
    rows = [line.split("\t") for line in out.stdout.decode("utf-8", "replace").splitlines()]
    return [row[0] for row in rows if len(row) >= 4 and row[3] == "DuvOdedov2"]


def _start_program(prefix):
    """Starts the installed program as autorun does; returns once its main window exists (a tray program:
    it then stays until asked to end)."""
    program = subprocess.Popen([str(REPO / "scripts/wine-run.sh"), f"{INSTALL_DIR}\\DuvOdedov2.exe", "/tray"],
                               env=prefix.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    deadline = time.monotonic() + 60
    while not _program_windows(prefix) and program.poll() is None and time.monotonic() < deadline:
        time.sleep(0.5)
    if program.poll() is not None or not _program_windows(prefix):
        _end(program)
        pytest.fail(f"the installed program did not start (exit code {program.returncode}, no window of its class)")
    return program


def _end(program):
    if program.poll() is None:
        os.killpg(program.pid, signal.SIGKILL)
        program.wait()


def test_silent_install_start_and_uninstall(prefix):
    _install(prefix)
    folder = prefix.host_path(INSTALL_DIR)
    installed = sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file())
    assert installed == ["DuvOdedov2.exe", "lang/en.dll", "lang/ko.dll", "uninstall.exe"]
    assert (folder / "DuvOdedov2.exe").read_bytes() == PROGRAM_EXE.read_bytes()
    for language in ("en", "ko"):
        assert (folder / "lang" / f"{language}.dll").read_bytes() == \
            (REPO / f"build/windows/lang/{language}.dll").read_bytes()

    entry = prefix.reg_values(UNINSTALL_KEY)
    assert entry is not None, "no uninstall entry"
    assert entry["DisplayName"] == "DuvOdedov2"
    assert entry["DisplayVersion"] == _version()
    assert entry["UninstallString"] == f'"{INSTALL_DIR}\\uninstall.exe"'
    assert entry["InstallLocation"] == INSTALL_DIR
    assert "Publisher" not in entry
    assert prefix.reg_values(RUN_KEY).get(RUN_VALUE) == RUN_DATA

    # An update over the running program: the installer asks it to close first.
    program = _start_program(prefix)
    try:
        _install(prefix)
        program.wait(timeout=30)
    finally:
        _end(program)
    assert (folder / "DuvOdedov2.exe").read_bytes() == PROGRAM_EXE.read_bytes()
    assert prefix.reg_values(UNINSTALL_KEY)["DisplayVersion"] == _version()

    # The uninstaller asks the running program to close too, then removes everything; the program's
    # settings file going shows that "/unreg" ran.
    program = _start_program(prefix)
    try:
        settings = _data_dir(prefix) / "vuzerurid.ini"
        deadline = time.monotonic() + 30
        while not settings.exists() and time.monotonic() < deadline:
            time.sleep(0.3)
        assert settings.exists(), "the running program wrote no settings file"
        _uninstall(prefix)
        program.wait(timeout=30)
    finally:
        _end(program)
    _nothing_of_ours_left(prefix)


def test_autorun_declined_and_another_programs_run_entry_kept(prefix):
    # A value of the same name that another installation wrote is not ours to remove.
    foreign = '"D:\\Elsewhere\\DuvOdedov2.exe" /tray'
    out = prefix.wine("reg.exe", "add", RUN_KEY, "/v", RUN_VALUE, "/d", foreign, "/f")
    assert out.returncode == 0, out
    _install(prefix, "/AUTORUN=0")
    assert (prefix.host_path(INSTALL_DIR) / "DuvOdedov2.exe").is_file()
    assert prefix.reg_values(RUN_KEY).get(RUN_VALUE) == foreign
    _uninstall(prefix)
    assert not prefix.host_path(INSTALL_DIR).exists()
    assert prefix.reg_values(UNINSTALL_KEY) is None
    assert prefix.reg_values(RUN_KEY).get(RUN_VALUE) == foreign
    out = prefix.wine("reg.exe", "delete", RUN_KEY, "/v", RUN_VALUE, "/f")
    assert out.returncode == 0, out
