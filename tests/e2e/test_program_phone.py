"""End to end: everything a phone does, on the real program (DuvOdedov2.exe, started once with "/tray" in
its own namespace with its own Wine server) rather than the headless host. A phone pairs with the code
the pairing window shows, then drives the stand-in video player and the stand-in audio player (a
representative table of what the player modules check on the headless host: transport, a document
carrying escaped phone text, "run" on and off, state reports, a launch with a playlist, album art in file
chunks), lists a folder, and starts and cancels a power count-down. The login reply names as installed
only the players that the program drives.

Both stand-in players run in the lab's prefix, installed as test_audio_player.py installs them (the video
player in the 64-bit registry view, the audio player in the 32-bit one). The program runs with a short
playlist keep time (DUV_TEST_PLAYLIST_KEEP_MS) and its power actions go to the lab's log."""

import json
import sqlite3
import time
from types import SimpleNamespace

import pytest

from lab import programproc
from lab.fake_player import AUDIO_BUILD, FakePlayer, Installation, missing as players_missing
from lab.phone.sim import Phone, check_login_reply, new_udid
from lab.phone.wire import FrameTimeout, PeerClosed
from lab.player_session import (DECLARATION, PICTURE, Env, Session, actions_except, expect_exact_documents,
                            file_binid, received_bytes)
from lab.program_fixtures import lab_fixture, require_windows

START_TIMEOUT = 90.0
VIDEO_EXE = "C:\\Program Files\\Fake Video Player\\player 5258.exe"
AUDIO_EXE = "C:\\Program Files\\Fake Audio Player\\audio player.exe"
MEDIA = "Phone Media"  # a folder on drive C: of the lab's prefix
KEEP_MS = 3000
POLLS = {"direziraz": ("getstate", "setting_info", "playlist"),
         "dazorodi": ("getstate", "setting_info", "playlist", "lyricsync_new")}

lab = lab_fixture("phone")


def pairing_code(lab):
    assert lab.wait_window(programproc.AUTH_CLASS, visible=True, timeout=30), "no pairing window"
    code = lab.shown_code(10)
    assert code, "the pairing window shows no code"
    return code


@pytest.fixture(scope="module")
def program(lab):
    """Both players installed and running, the program started once, one phone paired with it."""
    require_windows(players_missing(("5258", AUDIO_BUILD)))
    install = Installation(lab.wine.prefix, lab.wine.env, wrap=lab.wine.wrap)
    install.copy(audio=True)
    install.uninstall("old")
    install.install("plus", "5258")
    install.install("audio", AUDIO_BUILD, view=32)
    media = install.prefix / "drive_c" / MEDIA
    (media / "Trips").mkdir(parents=True, exist_ok=True)
    (media / "holiday.mkv").write_bytes(b"v" * 1234)
    (media / "song.mp3").write_bytes(b"a" * 10)
    # A settings file that names a power log of its own: a test switch decides, never the settings.
    settings_log = lab.folder / "settings-power.log"
    lab.reset_state({"WebApiUrl": "", "PowerActionLog": programproc.hostproc.windows_path(settings_log)})
    players = {}
    proc = None
    try:
        players["direziraz"] = FakePlayer("5258", wrap=lab.wine.wrap).start()
        players["dazorodi"] = FakePlayer(edition="audio", wrap=lab.wine.wrap).start()
        proc = lab.start("/tray", switches={"DUV_TEST_PLAYLIST_KEEP_MS": str(KEEP_MS)})
        port = lab.wait_listening(START_TIMEOUT)
        assert port, "the program does not listen for phones"
        udid = new_udid("program")
        phone = Phone(port, udid=udid)
        lab.ns.call(phone.connect)
        try:
            paired = phone.pair(lambda: pairing_code(lab), timeout=30)
        finally:
            phone.close()
        assert lab.popup_gone(20)
        state = SimpleNamespace(port=port, udid=udid, install=install, players=players, proc=proc,
                                paired=paired, settings_log=settings_log)
        yield state
    finally:
        for player in players.values():
            player.stop()
        if proc is not None:
            assert lab.close_program(proc) == 0
        for edition in ("plus", "audio"):
            install.uninstall(edition)


def env_of(lab, program, target):
    """The player_session view of one player of the program."""
    edition = "plus" if target == "direziraz" else "audio"

    def new_player():
        return FakePlayer("5258", edition=edition, wrap=lab.wine.wrap).start()

    return Env(SimpleNamespace(port=program.port), program.players[target], program.install, program.udid,
               new_player, connect=lambda f: lab.ns.call(f))


class ProgramSession(Session):
    """A session of the paired phone; `target` is the player its commands go to."""

    def __init__(self, env, target):
        self.target = target
        super().__init__(env)


def of(target, cmd, **param):
    return lambda m: (m.get("cmd") == cmd and m.get("targetapp") == target
                      and all(m.get("param", {}).get(k) == v for k, v in param.items()))


@pytest.fixture
def session(lab, program):
    env = env_of(lab, program, "direziraz")
    for target in POLLS:  # a test that failed while a player was stopped leaves none
        if program.players[target].proc is None:
            program.players[target] = env_of(lab, program, target).new_player()
    s = ProgramSession(env, "direziraz")
    try:
        check_login_reply(s.login, "0")
        yield s
    finally:
        s.close()


def test_the_login_names_both_players_and_both_report(lab, program, session):
    assert program.paired["name"]  # the pairing itself: the known phone logs in without a code now
    login = session.login
    assert (login["zunplayerinstalled"], login["zunplayerrequiredver"], login["zunplayerlaunchedver"]) == (
        "1", "2.3.3", "2. 3. 5")
    assert (login["zunaudioinstalled"], login["zunaudiorequiredver"], login["zunaudiolaunchedver"]) == (
        "1", "2.1.2", "2. 2. 0")
    for target in POLLS:
        run = session.wait(of(target, "run"))
        assert run["param"] == {"state": "on"}, run
        session.wait(of(target, "state"))


def test_without_its_install_key_a_player_is_not_named(lab, program):
    program.install.uninstall("audio")
    try:
        s = ProgramSession(env_of(lab, program, "dazorodi"), "dazorodi")
        try:
            login = check_login_reply(s.login, "0")
            assert login["zunaudioinstalled"] == "0" and "zunaudiorequiredver" not in login
            assert login["zunplayerinstalled"] == "1"
        finally:
            s.close()
    finally:
        program.install.install("audio", AUDIO_BUILD, view=32)


def document(target, action, ident=""):
    root = "zunplayer" if target == "direziraz" else "zunaudio"
    return DECLARATION + f'<{root} id="{ident}">\n' + action + f"\n</{target}>\n"


TRANSPORT = {
    "direziraz": [
        ({"cmd": "stop"}, '<action command="stop" />'),
        ({"cmd": "volume", "param": {"action": "up"}}, '<action command="volumeup" />'),
        ({"cmd": "caption", "param": {"action": "Tom & Jerry"}}, '<action command="caption" caption="Tom &amp; Jerry"/>'),
        ({"cmd": "setcaptionlang", "param": {"lcid": '1042"/><action command="stop'}},
         '<action command="set_caption_lang" lcid="1042&quot;/&gt;&lt;action command=&quot;stop"/>'),
    ],
    "dazorodi": [
        ({"cmd": "play"}, '<action command="play" />'),
        ({"cmd": "next"}, '<action command="next" />'),
        ({"cmd": "seteqpreset", "param": {"presetindex": "2", "name": "Rock & Roll"}},
         '<action command="set_eq_preset" index="2" name="Rock &amp; Roll"/>'),
        ({"cmd": "renametab", "param": {"tabindex": "0", "name": 'Mix "1" <&>'}},
         '<action command="rename_tab" tab_index="0" name="Mix &quot;1&quot; &lt;&amp;&gt;"/>'),
    ],
}


@pytest.mark.parametrize("target", list(TRANSPORT))
def test_commands_reach_the_player_exactly_and_replies_come_back(lab, program, session, target):
    env = env_of(lab, program, target)
    session.target = target
    expect_exact_documents(env, session, TRANSPORT[target], lambda a, i="": document(target, a, i),
                           actions_except(POLLS[target]))
    assert session.new(of(target, "setpos"))["param"] == {"pos": "61000"}
    session.send("stop")
    assert session.new(of(target, "stop"))["param"] == {"state": "stop"}


def test_state_reports_follow_the_players(lab, program, session):
    video, audio = program.players["direziraz"], program.players["dazorodi"]
    video.tell("set filepath C:\\Videos\\second.mp4")
    audio.tell("set time_m 12345")
    try:
        assert session.new(of("direziraz", "state", ppath="C:\\Videos\\second.mp4"))
        audio_state = session.new(of("dazorodi", "state", syncpos="12345"))
        assert audio_state["param"]["title"] == "first song"
    finally:
        video.tell("set filepath C:\\Videos\\first.mp4")
        audio.tell("set time_m")


def launches(folder):
    path = folder / "launches.txt"
    return path.read_text(encoding="utf-8").splitlines() if path.exists() else []


RUN = {"direziraz": (lambda install: install.folder, f'"{VIDEO_EXE}" /fullscreen /duvodedov2_android '),
       "dazorodi": (lambda install: install.audio_folder, f'"{AUDIO_EXE}" /duvodedov2_android ')}


@pytest.mark.parametrize("target", list(RUN))
def test_run_starts_the_player_and_closes_it(lab, program, session, target):
    folder, line = RUN[target][0](program.install), RUN[target][1]
    (folder / "launches.txt").unlink(missing_ok=True)
    session.target = target
    program.players[target].stop()
    session.new(of(target, "run", state="off"), timeout=30)
    try:
        session.send("run")
        session.new(of(target, "run", state="on"), timeout=30)
        assert launches(folder) == [line]
        session.new(of(target, "state"))
        session.send("run")  # now it closes the player
        session.new(of(target, "run", state="off"), timeout=30)
    finally:
        program.players[target] = env_of(lab, program, target).new_player()


PLAYLIST = ["C:\\Music\\Tom & Jerry.mp3", "D:\\\uc74c\uc545\\B\u00fcro <live>.flac"]
PLAYLISTS = {
    "dazorodi": (lambda install: install.audio_folder, f'"{AUDIO_EXE}" /duvodedov2_android "', '.tmp.pls"',
                 "[playlist]\r\nNumberOfEntries=2\r\nVersion=2\r\n"
                 "File1=C:\\Music\\Tom & Jerry.mp3\r\nTitle1=Tom & Jerry.mp3\r\nLength1=-1\r\n"
                 "File2=D:\\\uc74c\uc545\\B\u00fcro <live>.flac\r\nTitle2=B\u00fcro <live>.flac\r\nLength2=-1\r\n"),
    "direziraz": (lambda install: install.folder, f'"{VIDEO_EXE}" /duvodedov2_android "', '.tmp"',
                  '<asx version="3.1" select="0">\r\n'
                  "<entry>\r\n<title>Tom &amp; Jerry.mp3</title>\r\n"
                  "<ref href=\"C:\\Music\\Tom &amp; Jerry.mp3\"/>\r\n</entry>\r\n"
                  "<entry>\r\n<title>B\u00fcro &lt;live&gt;.flac</title>\r\n"
                  "<ref href=\"D:\\\uc74c\uc545\\B\u00fcro &lt;live&gt;.flac\"/>\r\n</entry>\r\n</asx>\r\n"),
}


@pytest.mark.parametrize("target", list(PLAYLISTS))
def test_a_playlist_reaches_the_running_player_and_its_file_goes(lab, program, session, target):
    folder_of, prefix, ending, text = PLAYLISTS[target]
    folder = folder_of(program.install)
    before = len(launches(folder))
    mark = program.players[target].mark()
    session.phone.send({"cmd": "playwithplaylist", "targetapp": target, "param": {"ppathlist": PLAYLIST}})
    lines = programproc.wait_for(lambda: launches(folder)[before:] if len(launches(folder)) >= before + 2 else None,
                                 30, 0.2)
    assert lines, "the player was not started with the playlist"
    command, listed = lines[0], lines[1]
    assert command.startswith(prefix) and command.endswith(ending), command
    assert listed == "playlist " + (b"\xff\xfe" + text.encode("utf-16-le")).hex()
    # the running player took the new start's command line over
    program.players[target].wait_line(lambda l: l == "handoff " + command, timeout=30, start=mark)
    # Once the player had it the file goes, with the .tmp that reserved its name.
    playlist = program.install.linux_path(command[len(prefix):-1])
    files = [playlist] + ([playlist.with_suffix("")] if str(playlist).endswith(".pls") else [])
    gone = programproc.wait_for(lambda: not any(f.exists() for f in files), KEEP_MS / 1000 + 20, 0.2)
    assert gone, f"the playlist files stay: {files}"


def test_album_art_arrives_in_chunks_and_stays(lab, program, session):
    player = program.players["dazorodi"]
    mark = player.mark()
    session.target = "dazorodi"
    session.send("albumart")
    index = player.wait_line(lambda l: l.startswith("file ") and "art" in l, start=mark)
    path = player.lines[index][5:]
    binid = file_binid(path)
    assert session.new(of("dazorodi", "albumart"))["param"] == {"binid": binid}
    assert received_bytes(session, binid) == PICTURE
    local = program.install.linux_path(path)
    assert local.exists() and local.stat().st_size == len(PICTURE)
    local.unlink()


def test_a_folder_is_listed(lab, program, session):
    rpath = f"C:\\{MEDIA}\\"
    session.phone.send({"cmd": "navi", "targetapp": "direziraz", "param": {"root": "$(drive)", "rpath": rpath}})
    reply = session.new(lambda m: m.get("cmd") == "navi")
    param = reply["param"]
    assert (param["naviroot"], param["navirpath"]) == ("$(drive)", rpath)
    files = param["files"]
    assert files[0]["filename"] == ".." and files[0]["filetype"] == "dots"
    listed = {f["filename"]: (f["filetype"], f["filesize"]) for f in files[1:]}
    assert listed == {"holiday.mkv": ("file", "1234"), "song.mp3": ("file", "10"), "Trips": ("folder", "0")}
    assert param["totalcount"] == str(len(files))
    # A fresh profile's media folders are the user's Videos and Music folders.
    with sqlite3.connect(lab.data_folder() / "vuzerurid.sqlite") as db:
        (options,) = db.execute("SELECT F_DefaultFolderOptionJson FROM T_SettingData").fetchone()
    folders = json.loads(options)
    assert folders["direziraz"]["reservedFolderPath"].lower().endswith("\\videos"), folders
    assert folders["dazorodi"]["reservedFolderPath"].lower().endswith("\\music"), folders


def power_message(session, timeout=10.0):
    return session.new(lambda m: m.get("targetapp") == "vuzerurid" and m.get("cmd") not in ("ping", "pong"), timeout)


def ping(session, pingid):
    """A ping answered: everything the phone sent before it has been dealt with."""
    session.phone.send({"cmd": "ping", "targetapp": "vuzerurid", "param": {"pingid": pingid}})
    session.new(lambda m: m.get("cmd") == "pong" and m.get("param", {}).get("pingid") == pingid)


def closed_by_the_pc(session, timeout):
    """True when the PC closes the connection within `timeout` s (whatever it sends before)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            session.messages.append(session.phone.recv(max(deadline - time.monotonic(), 0.001)))
        except PeerClosed:
            return True
        except FrameTimeout:
            return False
    return False


def test_a_power_count_down_is_started_and_cancelled(lab, program, session):
    session.phone.send({"cmd": "poweroff", "targetapp": "vuzerurid", "param": {}})
    popup = lab.wait_window(programproc.POWER_CLASS, visible=True, timeout=30)
    assert popup is not None, "no power count-down popup"
    assert popup.text.split("\n")[0] == "Your phone asked to shut down this PC"
    assert power_message(session)["param"] == {"state": "run", "count": "29"}
    session.phone.send({"cmd": "poweroff", "targetapp": "vuzerurid", "param": {"action": "cancel"}})
    while (message := power_message(session))["param"].get("state") == "run":
        pass
    assert (message["cmd"], message["param"]) == ("poweroff", {"state": "cancel"})
    assert lab.wait_for(lambda: not lab.find(programproc.POWER_CLASS, visible=True), 20), "the popup stays"
    time.sleep(1.5)  # a count-down that still ran would be past its next second now
    ping(session, "after-cancel")
    assert not any(m.get("targetapp") == "vuzerurid" and m.get("param", {}).get("state") == "run"
                   for m in session.messages[session.messages.index(message):])
    assert lab.power_actions() == []


def test_a_confirmed_action_goes_to_the_test_log_not_to_a_settings_file(lab, program, session):
    session.phone.send({"cmd": "sleep", "targetapp": "vuzerurid", "param": {}})
    assert lab.wait_window(programproc.POWER_CLASS, visible=True, timeout=30) is not None
    session.phone.send({"cmd": "sleep", "targetapp": "vuzerurid", "param": {"action": "execute"}})
    while (message := power_message(session))["param"].get("state") == "run":
        pass
    assert (message["cmd"], message["param"]) == ("sleep", {"state": "execute"})
    assert power_message(session) == {"cmd": "disconnect", "targetapp": "vuzerurid", "param": {"closewait": "300"}}
    assert lab.power_actions() == [], "carried out before the session closed"
    assert closed_by_the_pc(session, 15.0), "the program must end the session before the action"
    assert lab.wait_for(lambda: lab.power_actions(), 15) == ["sleep"]
    assert not program.settings_log.exists(), "a settings file redirected the power action"
