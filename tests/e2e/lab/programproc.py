"""Runs the real program (DuvOdedov2.exe) under Wine inside a network namespace of its own, and looks
at its windows with tools/win_probe.exe in the same prefix.

`ProgramLab` makes the namespace (loopback plus one veth pair, so that the system reports a LAN
connection), keeps the prefix's Wine server there, installs the program with its language libraries
and the stand-in launcher into a folder of its own, and cleans the program's state between runs."""

import os
import glob
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from . import REPO, hostproc, netns

BUILD = Path(os.environ.get("DUV_WINDOWS_BUILD", REPO / "build/windows"))
PROGRAM = BUILD / "app/DuvOdedov2.exe"
PROBE = BUILD / "tools/win_probe.exe"
FAKE_LAUNCHER = BUILD / "tools/fake_launcher.exe"
LANGUAGES = BUILD / "lang"
RUNNER = REPO / "scripts/wine-run.sh"

DIALOG_CLASS = "DuvOdedov2"
MAIN_CLASS = "DuvOdedov2Main"
AUTH_CLASS = "DuvOdedov2AuthCode"
POWER_CLASS = "DuvOdedov2PowerOption"
STATUS_CLASS = "DuvOdedov2Status"
MESSAGE_BOX_TITLE = "DuvOdedov2MessageBox"
UM_CLOSE_MESSAGEBOX = 0x8681
# The skinned message box: its message window's buttons (the box's answers IDOK/IDYES, IDCANCEL/IDNO, IDCLOSE).
MESSAGE_FIRST_BUTTON = 1048
MESSAGE_SECOND_BUTTON = 1049
MESSAGE_CLOSE_BUTTON = 1047
# The test switch (base/test_switches.h, an environment variable) that turns every power action of the
# program into a line in a log file. Every program this lab starts has it set (start): no test ever
# switches the machine off. A settings file cannot set it.
POWER_LOG_SWITCH = "DUV_TEST_POWER_LOG"
# Where Wine reads the screen's dpi from: LogPixels (REG_DWORD) under both keys.
DPI_KEYS = (r"HKCU\Control Panel\Desktop", r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts")


def missing():
    """Why the lab cannot run here (None when it can)."""
    for path in (PROGRAM, PROBE, FAKE_LAUNCHER, LANGUAGES / "en.dll"):
        if not path.is_file():
            return f"{path} not found (build the windows preset)"
    if not os.environ.get("DISPLAY"):
        return "the program's windows need an X display (DISPLAY)"
    return None


class Window:
    def __init__(self, fields):
        self.hwnd = int(fields[0])
        self.pid = int(fields[1]) if len(fields) > 1 else 0
        self.visible = fields[2] == "1" if len(fields) > 2 else False
        self.cls = fields[3] if len(fields) > 3 else ""
        self.text = unescape(fields[4]) if len(fields) > 4 else ""

    def __repr__(self):
        return f"<{self.cls} {self.hwnd} {'shown' if self.visible else 'hidden'} {self.text!r}>"


def unescape(text):
    """A text as win_probe wrote it (tab, line breaks and backslash escaped) back as it was."""
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"t": "\t", "r": "\r", "n": "\n", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def is_code(text):
    """Whether a window text is a pairing code as the popup shows it: four digits."""
    return len(text) == 4 and text.isdigit()


def wait_for(what, timeout=60.0, pause=0.3):
    """Calls what() until it gives something true; returns that, or None after timeout s."""
    deadline = time.monotonic() + timeout
    while True:
        value = what()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(pause)


class ProgramLab:
    def __init__(self, folder, prefix="duvprog", ns=None):
        """In a namespace of its own, or in `ns` (say the PC namespace of a netns.Lan), which then
        stays when the lab closes."""
        self.folder = Path(folder)
        self.own_ns = ns is None
        self.ns = netns.Namespace.private(prefix) if ns is None else ns
        self.wine = None
        self.runs = []
        try:
            if self.own_ns:
                # A LAN link inside the namespace (both ends here): the system then reports a connection.
                self.ns.ip("link", "add", "duvlan0", "address", "00:16:3e:7b:00:01", "type", "veth",
                           "peer", "name", "duvlan1", "address", "00:16:3e:7b:00:02")
                self.ns.ip("addr", "add", "10.83.0.1/24", "brd", "+", "dev", "duvlan0")
                self.ns.ip("link", "set", "duvlan0", "up")
                self.ns.ip("link", "set", "duvlan1", "up")
                # Wine reports a connection only with a gateway; this one leads nowhere (its address is
                # unused, and duvlan1, the other end, stays in this namespace without an address).
                self.ns.ip("route", "add", "default", "via", "10.83.0.2", "dev", "duvlan0")
            self.wine = netns.NamespaceWineServer(self.ns)
            try:
                self.wine.start()
            except hostproc.HostError:
                # A server of the prefix that was still ending (the last module's, or a demo's) can make
                # the new one give up at once: once more after it has gone.
                time.sleep(3)
                self.wine.start()
            self.install = self.folder / "install"
            (self.install / "lang").mkdir(parents=True, exist_ok=True)
            shutil.copy2(PROGRAM, self.install / "DuvOdedov2.exe")
            for dll in LANGUAGES.glob("*.dll"):
                shutil.copy2(dll, self.install / "lang" / dll.name)
            shutil.copy2(FAKE_LAUNCHER, self.install / "ReRiruroda.exe")
        except BaseException:
            self.close()
            raise

    # --- the prefix's folders ---

    def user_folder(self):
        found = [p for p in glob.glob(str(self.wine.prefix / "drive_c/users/*/AppData/Roaming"))
                 if "/Public/" not in p]
        if not found:
            raise RuntimeError(f"no user profile in {self.wine.prefix}")
        return Path(found[0]).parent.parent

    def data_folder(self):
        return self.user_folder() / "AppData/Roaming/NORVALE/DuvOdedov2"

    def temp_folder(self):
        """The user's temporary folder (Wine keeps it in the profile's "Temp")."""
        for candidate in (self.user_folder() / "Temp", self.user_folder() / "AppData/Local/Temp"):
            if candidate.is_dir():
                return candidate
        return self.user_folder() / "Temp"

    def launcher_logs(self):
        """What every started copy of the stand-in launcher recorded: {log path: [command lines]}."""
        logs = {}
        for log in glob.glob(str(self.wine.prefix / "drive_c/**/_ReRiruroda.log"), recursive=True):
            logs[log] = Path(log).read_text(encoding="utf-8", errors="replace").splitlines()
        return logs

    def power_log_path(self):
        """Where the program records the power actions it would carry out (see POWER_LOG_SWITCH)."""
        return self.folder / "power-actions.log"

    def power_actions(self):
        """The power actions the program carried out (recorded, never done), in order."""
        path = self.power_log_path()
        return path.read_text(encoding="utf-8").split() if path.exists() else []

    def reset_state(self, settings=None, database_folder=False):
        """The program's data folder emptied and its settings file written afresh (section
        InitSetting; LastLangCode en unless given). The lab's power log is emptied too."""
        self.stop_all()
        data = self.data_folder()
        if data.exists():
            shutil.rmtree(data)
        data.mkdir(parents=True)
        log = self.power_log_path()
        if log.exists():
            log.unlink()
        values = {"LastLangCode": "en", "ShowMobilePromotion": "N"}
        values.update(settings or {})
        lines = ["[InitSetting]"] + [f"{k}={v}" for k, v in values.items()]
        (data / "vuzerurid.ini").write_text("\r\n".join(lines) + "\r\n", encoding="utf-8")
        if database_folder:
            (data / "vuzerurid.sqlite").mkdir()  # the database cannot be opened there
        return data

    def settings_text(self):
        path = self.data_folder() / "vuzerurid.ini"
        return path.read_text(encoding="utf-8", errors="replace") if path.exists() else ""

    # --- the screen's dpi ---

    def reg(self, *args):
        """Wine's reg.exe in the lab's prefix: (exit code, output). Output through a file (see _probe_once)."""
        with tempfile.TemporaryFile() as out:
            code = subprocess.run(self.command("reg", *args), stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT, timeout=120,
                                  env=dict(os.environ, WINEDEBUG="-all")).returncode
            out.seek(0)
            return code, out.read().decode("utf-8", "replace")

    def log_pixels(self):
        """{key: LogPixels or None} of DPI_KEYS as they are."""
        values = {}
        for key in DPI_KEYS:
            code, out = self.reg("query", key, "/v", "LogPixels")
            found = [line.split() for line in out.splitlines() if "LogPixels" in line and "REG_DWORD" in line]
            values[key] = int(found[0][-1], 0) if code == 0 and found else None
        return values

    def set_log_pixels(self, values):
        """Sets each key's LogPixels (None: deletes it); programs started afterwards see that dpi. True when
        every value was written."""
        ok = True
        for key, value in values.items():
            if value is None:
                code, _ = self.reg("delete", key, "/v", "LogPixels", "/f")
            else:
                code, _ = self.reg("add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(value), "/f")
            ok = ok and code == 0
        return ok

    # --- programs ---

    def command(self, exe, *args):
        return self.wine.wrap([str(RUNNER), str(exe), *args])

    def start(self, tail=None, program=None, switches=None):
        """Start the program (the lab's installed copy unless `program` names another, with one
        command-line tail and the test switches given); returns its Popen. Its power actions go to the
        lab's power log."""
        args = [tail] if tail is not None else []
        env = dict(os.environ, WINEDEBUG="-all")
        env.update(switches or {})
        env[POWER_LOG_SWITCH] = "Z:" + str(self.power_log_path().resolve()).replace("/", "\\")
        proc = subprocess.Popen(self.command(program or self.install / "DuvOdedov2.exe", *args), env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        self.runs.append(proc)
        return proc

    def probe(self, *args, timeout=60):
        """Run win_probe with args: (exit code, output). win_probe itself ends with 0 or 2; an exit code of 1
        comes from starting it (the namespace switch or Wine's loader under load), so that start is tried
        again."""
        for attempt in range(3):
            code, out = self._probe_once(args, timeout)
            if code != 1:
                break
            time.sleep(0.5 * (attempt + 1))
        return code, out

    def _probe_once(self, args, timeout):
        env = dict(os.environ, WINEDEBUG="-all")
        # Output through a file, not a pipe: helpers that Wine starts with the first program of a server
        # inherit the standard handles and would hold a pipe open long after the probe ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run(self.command(PROBE, *[str(a) for a in args]), env=env, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err, timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            self.probe_errors = err.read().decode("utf-8", "replace")
            if code not in (0, 2):
                print(f"win_probe {args}: exit {code}: {self.probe_errors.strip()[-2000:]}")
            return code, out.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def windows(self):
        code, out = self.probe("list")
        if code != 0:
            return []
        return [Window(line.split("\t")) for line in out.splitlines() if line.count("\t") >= 4]

    def children(self, hwnd):
        code, out = self.probe("children", hwnd)
        return [Window([f[0], "0", f[2], f[3], f[4]]) for f in
                (line.split("\t") for line in out.splitlines()) if len(f) >= 5] if code == 0 else []

    def find(self, cls=None, title=None, visible=None):
        return [w for w in self.windows()
                if (cls is None or w.cls == cls) and (title is None or w.text == title)
                and (visible is None or w.visible == visible)]

    def wait_for(self, what, timeout=60.0, pause=0.3):
        return wait_for(what, timeout, pause)

    def wait_window(self, cls=None, title=None, visible=True, timeout=60.0):
        found = self.wait_for(lambda: self.find(cls, title, visible), timeout)
        return found[0] if found else None

    def shown_code(self, timeout=30.0):
        """The pairing code on the shown pairing popup (its window text), or None when none shows in time."""
        return self.wait_for(lambda: next((w.text for w in self.find(AUTH_CLASS, visible=True) if is_code(w.text)),
                                          None), timeout)

    def popup_gone(self, timeout=20.0):
        """True once no pairing popup shows, False when one still shows after the time."""
        return self.wait_for(lambda: not self.find(AUTH_CLASS, visible=True), timeout)

    def listening_ports(self):
        """TCP ports of the program's phone host (16000 and up) listening in the namespace."""
        return sorted(port for (proto, port) in self.ns.sockets()
                      if proto == "tcp" and 16000 <= port < 17000)

    def wait_listening(self, timeout=60.0):
        ports = self.wait_for(self.listening_ports, timeout)
        return ports[0] if ports else None

    def dialogs(self):
        return self.find(DIALOG_CLASS)

    def click(self, window, button_id):
        return self.probe("click", window.hwnd, button_id)[0] == 0

    def child_ids(self, hwnd):
        """The window's descendants as (hwnd, control id, visible, class, text)."""
        code, out = self.probe("children", hwnd)
        rows = []
        for line in out.splitlines() if code == 0 else []:
            f = line.split("\t")
            if len(f) >= 5:
                rows.append((int(f[0]), int(f[1]), f[2] == "1", f[3], unescape(f[4])))
        return rows

    def message_window(self, box):
        """The skinned message box's message window (its one child without a control id), or None."""
        for hwnd, cid, _visible, _cls, text in self.child_ids(box.hwnd):
            if cid == -1:
                return Window([str(hwnd), "0", "1", _cls, text])
        return None

    def answer_message_box(self, box, button):
        """Clicks one of the message box's buttons (MESSAGE_*_BUTTON); True when the click was sent."""
        wnd = self.message_window(box)
        return wnd is not None and self.click(wnd, button)

    def close_program(self, proc, timeout=30.0):
        """Ask the running program to end as its tray menu does (WM_CLOSE to the hidden dialog); its
        exit code, or None when it did not end in time."""
        for dialog in self.dialogs():
            self.probe("close", dialog.hwnd)
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop_all(self):
        for proc in self.runs:
            if proc.poll() is None:
                self.close_program(proc, timeout=20)
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, 9)
                except ProcessLookupError:
                    pass
                proc.wait(timeout=10)
        self.runs = []
        # anything else the program started (the launcher's copy, an editor) ends with the server's
        # programs: ask the remaining windows' programs to close
        for window in self.windows():
            if window.cls in ("Notepad",):
                self.probe("close", window.hwnd)

    def close(self):
        try:
            self.stop_all()
        finally:
            if self.wine is not None:
                self.wine.stop()
            if self.own_ns:
                self.ns.remove()
