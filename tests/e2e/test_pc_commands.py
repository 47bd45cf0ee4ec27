"""End to end: the PC's own commands from a logged-in phone: folder listings and their ".." entries,
search results streamed depth first and cancelled, the power count-down and timer (the headless host
only prints what it would do), and mouse and keyboard input.

The folders are a tree this module makes, reached as drive M: (natively a mapped drive of the headless
host, under Wine the session Wine server's drive M:, see conftest.py). The Windows build's injected input is checked by
the input recorder, a focused window that logs what arrives; the native build prints its input events.
"""

import itertools
import time

import pytest

from lab import hostproc
from lab.input_recorder import Recorder
from lab.phone import packet
from lab.phone.sim import Phone, check_login_reply, new_udid
from lab.phone.wire import PeerClosed

PC_NOTICES_CLOSE = 0.5
DRIVE = "M"
BIG_FOLDERS = 150

# (path below the tree, size); folders end with "/". Matches of "holiday" sit in three nested folders
# and one sibling; a hidden file and a non-match are left out.
TREE = [
    ("Movies/", 0), ("Movies/holiday.mkv", 1234), ("Movies/notes.txt", 10), ("Movies/.holiday5.mp4", 3),
    ("Movies/Trips/", 0), ("Movies/Trips/holiday2.mp4", 20), ("Movies/Trips/Deep/", 0),
    ("Movies/Trips/Deep/Holiday3.AVI", 30), ("Movies/Zed/", 0), ("Movies/Zed/holiday4.srt", 40),
    ("Movies/Empty/", 0),
]


def make_tree(root):
    for path, size in TREE:
        target = root / path
        if path.endswith("/"):
            target.mkdir(parents=True, exist_ok=True)
        else:
            target.write_bytes(b"x" * size)
    for i in range(BIG_FOLDERS):
        folder = root / "Big" / f"f{i:03d}"
        folder.mkdir(parents=True)
        (folder / "match.mp4").write_bytes(b"m")


class PcHost:
    """A headless host serving the tree as drive M:, with one known phone."""

    def __init__(self, build, base, drive_folder=None):
        self.build = build
        self.tree = drive_folder if drive_folder is not None else base / "tree"
        self.tree.mkdir(exist_ok=True)
        make_tree(self.tree)
        self.udid = new_udid("pc")
        data = base / "data"
        self.host = hostproc.new_host(build, data, {"known_devices": [(self.udid, "Known")]})
        if build == "native":
            c = base / "c"
            for sub in ("Videos", "Music", "Desktop", "Documents", "Public/Videos", "Public/Music",
                        "Public/Desktop", "Public/Documents"):
                (c / sub).mkdir(parents=True)
            self.host.command += ["--drive", f"C={c}", "--drive", f"{DRIVE}={self.tree}"]
            for name, path in [("video", "Videos"), ("music", "Music"), ("desktop", "Desktop"),
                               ("documents", "Documents"), ("publicvideo", "Public\\Videos"),
                               ("publicmusic", "Public\\Music"), ("publicdesktop", "Public\\Desktop"),
                               ("publicdocuments", "Public\\Documents")]:
                self.host.command += ["--folder", f"{name}=C:\\{path}"]
        self.lines_seen = 0

    def start(self):
        self.host.start()
        return self

    def stop(self):
        return hostproc.end_hosts([self.host])

    def path(self, *parts):
        return f"{DRIVE}:\\" + "".join(p + "\\" for p in parts)

    def say(self, line):
        self.host.proc.stdin.write(line.encode() + b"\n")
        self.host.proc.stdin.flush()

    def new_lines(self):
        """The host's other output lines printed since the last look."""
        lines = self.host.other_lines[self.lines_seen:]
        self.lines_seen += len(lines)
        return lines

    def wait_line(self, wanted, timeout=10.0, collected=None):
        """Waits for an output line equal to `wanted`; the lines seen meanwhile go to `collected`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.new_lines():
                if collected is not None:
                    collected.append(line)
                if line == wanted:
                    return True
            time.sleep(0.02)
        return False

    def session(self):
        phone = Phone(self.host.port, udid=self.udid).connect()
        check_login_reply(phone.login(), "0")
        return phone


@pytest.fixture(scope="module")
def pc(request, host_build, tmp_path_factory):
    drive_folder = None
    if host_build == "windows":
        server = request.getfixturevalue("wine_server")
        server.check()
        # Drive M: of the Wine server leads into the test's tree; Z: (the Linux root) is never searched.
        drive_folder = server.drive_folder
    pc = PcHost(host_build, tmp_path_factory.mktemp(f"pc-{host_build}"), drive_folder).start()
    yield pc
    problems = pc.stop()
    if problems:
        pytest.fail("\n".join(problems))


@pytest.fixture
def phone(pc):
    p = pc.session()
    yield p
    p.close()
    time.sleep(PC_NOTICES_CLOSE)
    pc.new_lines()


def next_message(phone, timeout=10.0):
    """The next message other than the PC's pings and the players' reports of a new session."""
    deadline = time.monotonic() + timeout
    while True:
        message = phone.recv(max(deadline - time.monotonic(), 0.001))
        if message.get("cmd") == "ping":
            continue
        if message.get("cmd") in ("run", "state") and message.get("targetapp") in ("direziraz", "dazorodi"):
            continue
        return message


def navi(phone, root=None, rpath=None, target="direziraz", **params):
    param = dict(params)
    if root is not None:
        param["root"] = root
    if rpath is not None:
        param["rpath"] = rpath
    phone.send({"cmd": "navi", "targetapp": target, "param": param})
    reply = next_message(phone)
    assert reply["cmd"] == "navi" and reply["targetapp"] == target, reply
    files = reply["param"].get("files", [])
    if reply["param"]["totalcount"] != "-1":
        assert reply["param"]["totalcount"] == str(len(files)), reply
    return reply["param"], files


def dots(files):
    assert files and files[0]["filetype"] == "dots" and files[0]["filename"] == ".."
    assert "ppath" not in files[0] and files[0]["filesize"] == "0"
    return files[0]["root"], files[0]["rpath"]


def test_listings_and_their_parents(pc, phone):
    top, entries = navi(phone, "$(root)", "\\")
    assert (top["naviroot"], top["navirpath"], top["searchable"], top["type"]) == ("$(root)", "\\", "n", "all")
    drives = [e["filename"] for e in entries if e["filetype"] == "drive"]
    assert drives == sorted(drives) and "C:" in drives and f"{DRIVE}:" in drives, drives
    assert all(e["rpath"] == e["filename"] + "\\" and e["root"] == "$(drive)" for e in entries[:len(drives)])
    macros = [(e["filename"], e["root"]) for e in entries[len(drives):]]
    assert macros[:5] == [("Public", "$(public)"), ("Video", "$(video)"), ("Music", "$(music)"),
                          ("Desktop", "$(desktop)"), ("Documents", "$(documents)")], macros
    assert macros[5:] in ([], [("Downloads", "$(downloads)")]), macros

    public, entries = navi(phone, "$(public)", "\\", target="dazorodi")
    assert dots(entries) == ("$(root)", "\\")
    assert [e["filename"] for e in entries[1:5]] == ["PublicVideo", "PublicMusic", "PublicDesktop", "PublicDocuments"]

    movies, entries = navi(phone, "$(drive)", pc.path("Movies"))
    assert (movies["naviroot"], movies["navirpath"], movies["searchable"]) == ("$(drive)", pc.path("Movies"), "y")
    assert dots(entries) == ("$(drive)", pc.path())
    listed = {e["filename"]: (e["filetype"], e["filesize"], e["rpath"], e["ppath"]) for e in entries[1:]}
    assert listed == {
        "holiday.mkv": ("file", "1234", pc.path("Movies") + "holiday.mkv", pc.path("Movies") + "holiday.mkv"),
        "notes.txt": ("file", "10", pc.path("Movies") + "notes.txt", pc.path("Movies") + "notes.txt"),
        "Trips": ("folder", "0", pc.path("Movies") + "Trips", pc.path("Movies") + "Trips"),
        "Zed": ("folder", "0", pc.path("Movies") + "Zed", pc.path("Movies") + "Zed"),
        "Empty": ("folder", "0", pc.path("Movies") + "Empty", pc.path("Movies") + "Empty"),
    }, "hidden files are left out"
    _, entries = navi(phone, "$(drive)", pc.path("Movies"), type="VIDEO")
    assert sorted(e["filename"] for e in entries[1:]) == ["Empty", "Trips", "Zed", "holiday.mkv"]
    _, entries = navi(phone, "$(drive)", pc.path("Movies", "Trips"))
    assert dots(entries) == ("$(drive)", pc.path("Movies"))
    _, entries = navi(phone, "$(drive)", pc.path())
    assert dots(entries) == ("$(root)", "\\")

    # The last folder is where the next request without a root starts.
    last, _ = navi(phone, target="direziraz")
    assert (last["naviroot"], last["navirpath"]) == ("$(drive)", pc.path())
    last, _ = navi(phone, target="dazorodi")
    assert (last["naviroot"], last["navirpath"]) == ("$(public)", "\\")

    videos, entries = navi(phone, "$(drive)", pc.path("Deleted"))
    assert (videos["naviroot"], videos["navirpath"]) == ("$(video)", "\\"), videos
    assert dots(entries) == ("$(root)", "\\")

    for bad in ["\\\\127.0.0.1\\share\\", "//127.0.0.1/share/", "\\\\?\\" + pc.path(), "\\\\.\\" + f"{DRIVE}:",
                f"{DRIVE}:Movies"]:
        reply, entries = navi(phone, "$(drive)", bad)
        assert reply["totalcount"] == "-1" and entries == [], bad
    reply, _ = navi(phone, "$(nowhere)", "\\")
    assert reply["totalcount"] == "-1"


def search_messages(phone, searchid, timeout=20.0):
    """Messages of the search until its end or cancel message (inclusive)."""
    got = []
    deadline = time.monotonic() + timeout
    while True:
        message = next_message(phone, max(deadline - time.monotonic(), 0.001))
        assert message["cmd"] in ("search", "searchcancel"), message
        assert message["param"]["searchid"] == searchid, message
        got.append(message)
        if message["cmd"] == "searchcancel" or message["param"]["moredata"] == "n":
            return got


def test_search_is_depth_first_and_ends(pc, phone):
    phone.send({"cmd": "search", "targetapp": "direziraz",
                "param": {"type": "all", "searchid": "s1", "root": "$(drive)", "rpath": pc.path("Movies"),
                          "searchword": "HOLIDAY"}})
    messages = search_messages(phone, "s1")
    assert messages[-1] == {"cmd": "search", "targetapp": "direziraz",
                            "param": {"searchid": "s1", "totalcount": "0", "moredata": "n"}}
    found = []
    for m in messages[:-1]:
        files = m["param"]["files"]
        assert m["param"]["moredata"] == "y" and m["param"]["totalcount"] == str(len(files)), m
        found.append([f["filename"] for f in files])
    trips = [["holiday2.mp4"], ["Holiday3.AVI"]]
    # Siblings come in the system's order; each folder is followed by its own subfolders first.
    assert found in ([["holiday.mkv"]] + trips + [["holiday4.srt"]],
                     [["holiday.mkv"], ["holiday4.srt"]] + trips), found


def test_search_cancel_ignores_a_stale_id(pc, phone):
    phone.send({"cmd": "search", "targetapp": "direziraz",
                "param": {"type": "video", "searchid": "big", "root": "$(drive)", "rpath": pc.path("Big"),
                          "searchword": "match"}})
    phone.send({"cmd": "searchcancel", "targetapp": "direziraz", "param": {"searchid": "s1"}})
    first = [next_message(phone) for _ in range(10)]
    assert all(m["cmd"] == "search" and m["param"]["moredata"] == "y" for m in first), first
    phone.send({"cmd": "searchcancel", "targetapp": "direziraz", "param": {"searchid": "big"}})
    rest = search_messages(phone, "big")
    assert rest[-1] == {"cmd": "searchcancel", "targetapp": "direziraz", "param": {"searchid": "big"}}
    assert len(first) + len(rest) - 1 < BIG_FOLDERS, "the search went on to the end"
    # The next search runs normally.
    phone.send({"cmd": "search", "targetapp": "direziraz",
                "param": {"type": "all", "searchid": "s2", "root": "$(drive)", "rpath": pc.path("Movies", "Zed"),
                          "searchword": "holiday"}})
    assert [m["param"]["totalcount"] for m in search_messages(phone, "s2")] == ["1", "0"]


def power_message(phone, timeout=10.0):
    message = next_message(phone, timeout)
    assert message["targetapp"] == "vuzerurid", message
    return message["cmd"], message["param"]


def expect_disconnect_then_power(pc, phone, action):
    assert power_message(phone) == ("disconnect", {"closewait": "300"})
    assert not [l for l in pc.new_lines() if l.startswith("power ")], "powered before the session closed"
    assert phone.wait_closed(5.0)
    assert pc.wait_line(f"power {action}", 5.0)


def test_timer_fires_after_the_session_closed(pc, phone):
    phone.send({"cmd": "exetimer", "targetapp": "vuzerurid", "param": {"action": "state"}})
    assert power_message(phone) == ("exetimer", {"action": "none"})
    phone.send({"cmd": "exetimer", "targetapp": "vuzerurid", "param": {"action": "reboot", "seconds": "2"}})
    assert power_message(phone) == ("exetimer", {"action": "reboot", "count": "2", "seconds": "2", "state": "run"})
    phone.send({"cmd": "exetimer", "targetapp": "vuzerurid", "param": {"action": "cancel"}})
    assert power_message(phone) == ("exetimer", {"action": "reboot", "state": "cancel"})
    phone.send({"cmd": "exetimer", "targetapp": "vuzerurid", "param": {"action": "sleep", "seconds": "2147483647"}})
    assert power_message(phone)[1]["count"] == "2147483647"
    phone.send({"cmd": "exetimer", "targetapp": "vuzerurid", "param": {"action": "sleep", "seconds": "1"}})
    assert power_message(phone) == ("exetimer", {"action": "sleep", "count": "1", "seconds": "1", "state": "run"})
    assert power_message(phone, 5.0) == ("exetimer", {"action": "sleep", "state": "execute"})
    expect_disconnect_then_power(pc, phone, "sleep")


def test_countdown_cancelled_at_the_pc_never_powers_off(pc, phone):
    phone.send({"cmd": "poweroff", "targetapp": "vuzerurid", "param": {}})
    assert pc.wait_line("powerwnd show poweroff 30")
    assert power_message(phone) == ("poweroff", {"state": "run", "count": "29"})
    phone.send({"cmd": "reboot", "targetapp": "vuzerurid", "param": {"action": "cancel"}})  # another action
    pc.say("power cancel")
    assert power_message(phone) == ("poweroff", {"state": "cancel"})
    phone.send({"cmd": "poweroff", "targetapp": "vuzerurid", "param": {"action": "execute"}})  # too late
    phone.send({"cmd": "exetimer", "targetapp": "vuzerurid", "param": {"action": "state"}})
    assert power_message(phone) == ("exetimer", {"action": "none"})  # nothing came in between
    lines = []
    assert not pc.wait_line("power poweroff", 2.5, lines), lines
    assert "powerwnd hide" in lines or "powerwnd hide" in pc.host.other_lines


@pytest.mark.parametrize("how", ["phone", "pc"])
def test_countdown_confirmed(pc, phone, how):
    phone.send({"cmd": "reboot", "targetapp": "vuzerurid", "param": {}})
    assert power_message(phone) == ("reboot", {"state": "run", "count": "29"})
    if how == "phone":
        phone.send({"cmd": "reboot", "targetapp": "vuzerurid", "param": {"action": "execute"}})
    else:
        pc.say("power confirm")
    assert power_message(phone) == ("reboot", {"state": "execute"})
    expect_disconnect_then_power(pc, phone, "reboot")


# (command params, lines the native host prints, lines the recorder logs). A relative move goes through
# the system's pointer acceleration: the recorder sees it scaled, in the same direction ("move along").
INPUT_CASES = [
    ({"cmd": "mouse", "action": "move", "dx": "30", "dy": "20"}, ["input mouse 2049 30 20 0"],
     ["move along +30 +20"]),
    ({"cmd": "mouse", "action": "move", "dz": "120"}, ["input mouse 2049 0 0 120"], ["wheel 120"]),
    ({"cmd": "mouse", "action": "click", "lclick": "y"}, ["input mouse 2 0 0 0", "input mouse 4 0 0 0"],
     ["button left down", "button left up"]),
    ({"cmd": "mouse", "action": "click", "rclick": "y"}, ["input mouse 8 0 0 0", "input mouse 16 0 0 0"],
     ["button right down", "button right up"]),
    ({"cmd": "keyboard", "action": "specialkey", "key": "enter"}, ["input key 13 down", "input key 13 up"],
     ["key 13 down", "key 13 up"]),
    ({"cmd": "keyboard", "action": "specialkey", "key": "backspace"}, ["input key 46 down", "input key 46 up"],
     ["key 46 down", "key 46 up"]),
    ({"cmd": "keyboard", "action": "pastetext", "text": "h\u00e9llo\nw\u00f6rld\\"},
     ["input clipboard h\u00e9llo\\r\\nw\u00f6rld\\\\", "input key 17 down", "input key 86 down", "input key 86 up",
      "input key 17 up"],
     ["key 17 down", "key 86 down", "paste h\u00e9llo\\r\\nw\u00f6rld\\\\", "key 86 up", "key 17 up"]),
]


@pytest.fixture(scope="module")
def recorder(pc):
    if pc.build != "windows":
        yield None
        return
    try:
        rec = Recorder()
    except RuntimeError as e:
        pytest.fail(str(e))
    yield rec
    rec.stop()


def matches(line, expected):
    if not expected.startswith("move along "):
        return line == expected
    if not line.startswith("move "):
        return False
    dx, dy = (int(v) for v in line.split()[1:])
    ex, ey = (int(v) for v in expected.split()[2:])
    return dx * ey == dy * ex and abs(dx) >= abs(ex) and (dx > 0) == (ex > 0)


def observed(pc, recorder):
    if recorder is None:
        time.sleep(0.5)
        return pc.new_lines()
    return recorder.events()


def test_input_arrives(pc, recorder, phone):
    observed(pc, recorder)
    for params, native_lines, recorded in INPUT_CASES:
        message = {"cmd": params["cmd"], "targetapp": "vuzerurid",
                   "param": {k: v for k, v in params.items() if k != "cmd"}}
        phone.send(message)
        expected = native_lines if recorder is None else recorded
        got = observed(pc, recorder)
        # Each expected event in order; other lines (a move that comes with the wheel) may come between.
        it = iter(got)
        assert all(any(matches(line, e) for line in it) for e in expected), f"{message}: {got}"
    phone.send({"cmd": "mouse", "targetapp": "vuzerurid", "param": {"action": "click", "lclick": "Y"}})
    phone.send({"cmd": "mouse", "targetapp": "vuzerurid", "param": {"action": "move", "dx": "0", "dy": ""}})
    phone.ping()
    assert [l for l in observed(pc, recorder) if not l.startswith("move")] == []


def test_buttons_held_when_the_session_ends_are_released(pc, recorder):
    with pc.session() as phone:
        observed(pc, recorder)
        phone.send({"cmd": "mouse", "targetapp": "vuzerurid", "param": {"action": "down", "lclick": "y"}})
        phone.ping()
        pressed = observed(pc, recorder)
        assert (["input mouse 2 0 0 0"] if recorder is None else ["button left down"]) == pressed
    released = observed(pc, recorder) + observed(pc, recorder)
    assert (["input mouse 4 0 0 0"] if recorder is None else ["button left up"]) == released
