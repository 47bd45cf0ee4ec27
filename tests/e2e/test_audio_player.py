"""End to end under Wine: the headless host drives the stand-in audio player. Phone commands reach the
player as the exact XML documents, its replies and state come back as JSON, lyric sync waits and re-sends
as the player's server answers, album art travels as file chunks and stays on disk, and the players are
started with the phone's platform switch, a quoted program path, a checked tab name and playlists whose
bytes are exact.

The audio player is installed in the 32-bit view of the registry (its installer is a 32-bit program), the
video player in the 64-bit view. The host and one steered audio player are started once for the module.
Windows build only (natively no player can run)."""

import pytest

from lab import programproc
from lab.fake_player import AUDIO_BUILD, FakePlayer
from lab.phone.sim import check_login_reply
from lab.player_session import (DECLARATION, PICTURE, Session, actions_except, ensure_player, expect_dropped,
                            expect_exact_documents, file_binid, host_with_player, received_bytes)

AUDIO_EXE = "C:\\Program Files\\Fake Audio Player\\audio player.exe"
VIDEO_EXE = "C:\\Program Files\\Fake Video Player\\player 5258.exe"
# What the host asks a player for by itself: every second, and when a session opens.
POLL_REQUESTS = ("getstate", "setting_info", "playlist", "lyricsync_new")


@pytest.fixture(scope="module")
def env(request, tmp_path_factory):
    def prepare(install):
        install.copy(audio=True)
        install.uninstall("old")
        install.uninstall("audio")
        install.install("plus", "5258")
        install.install("audio", AUDIO_BUILD, view=32)

    yield from host_with_player(request, tmp_path_factory, "audio", lambda: FakePlayer(edition="audio").start(),
                                prepare, remove=("plus", "audio"), builds=("5258", AUDIO_BUILD))


class AudioSession(Session):
    target = "dazorodi"


@pytest.fixture
def session(env):
    ensure_player(env)
    s = AudioSession(env)
    try:
        check_login_reply(s.login, "0")
        # (a file reply such as the playlist travels by the file queue and may come before "run")
        first = s.wait(audio("run"))
        assert first["param"] == {"state": "on"}, first
        yield s
    finally:
        s.close()


def audio(cmd):
    return lambda m: m.get("cmd") == cmd and m.get("targetapp") == "dazorodi"


command_action = actions_except(POLL_REQUESTS)


def document(action, ident=""):
    return DECLARATION + f'<zunaudio id="{ident}">\n' + action + "\n</dazorodi>\n"


def launches(folder):
    path = folder / "launches.txt"
    return path.read_text(encoding="utf-8").splitlines() if path.exists() else []


def wait_for(predicate, timeout=30.0, what="condition"):
    value = programproc.wait_for(predicate, timeout, pause=0.2)
    if not value:
        raise AssertionError(f"no {what} in {timeout} s")
    return value


def marker(session, env):
    """A command whose answer shows that everything sent before it has been dealt with."""
    session.send("shuffle")
    return session.new(audio("shuffle"))


COMMANDS = [
    ({"cmd": "play"}, '<action command="play" />'),
    ({"cmd": "stop"}, '<action command="stop" />'),
    ({"cmd": "next"}, '<action command="next" />'),
    ({"cmd": "volume", "param": {"action": "down"}}, '<action command="volumedown" />'),
    ({"cmd": "repeat"}, '<action command="setrepeat" />'),
    ({"cmd": "shuffle_repeat"}, '<action command="getrepeatstate" />'),
    ({"cmd": "eqpresetlist"}, '<action command="eq_preset" />'),
    ({"cmd": "seteqpreset", "param": {"presetindex": "-1"}}, '<action command="set_eq_preset" index="-1" name="off"/>'),
    ({"cmd": "seteqpreset", "param": {"presetindex": "2", "name": "Rock & Roll"}},
     '<action command="set_eq_preset" index="2" name="Rock &amp; Roll"/>'),
    ({"cmd": "playrate", "param": {"action": "1.5"}}, '<action command="set_play_rate" value="1.5"/>'),
    ({"cmd": "setplayrate", "param": {"playrate": "0.8"}}, '<action command="set_play_rate" value="0.8"/>'),
    ({"cmd": "abrepeat", "param": {"action": "seta", "pos": "0"}}, '<action command="AB_repeat" type="A" pos="0"/>'),
    ({"cmd": "abrepeat", "param": {"action": "cancel", "pos": "5"}}, '<action command="cancel_AB_repeat" />'),
    ({"cmd": "addtoplaylist", "param": {"ppathlist": ["C:\\M\\Tom & Jerry.mp3", "C:\\M\\\ud55c\uae00.mp3"],
                                        "tabindices": ["0", "2"]}},
     '<action command="add_playitem" tab_indices="0,2"><file_list><file_path>C:\\M\\Tom &amp; Jerry.mp3</file_path>\n'
     '<file_path>C:\\M\\\ud55c\uae00.mp3</file_path>\n</file_list></action>'),
    ({"cmd": "removeplayitem", "param": {"tabindex": "1", "playindex": "7"}},
     '<action command="remove_playitem" tab_index="1" list_index="7" list_to_index="7"/>'),
    ({"cmd": "changeplayorder", "param": {"tabindex": "12ab", "playindex": "3", "order": "5"}},
     '<action command="move_playitem" tab_index="12" list_index="3" list_to_index="5"/>'),
    ({"cmd": "playplayitem", "param": {"tabindex": "2", "playindex": "4"}},
     '<action command="playasonginlist" playlist="2" songindex="4"/>'),
    ({"cmd": "removetab", "param": {"tabindex": "3"}}, '<action command="remove_tab" tab_index="3"/>'),
    ({"cmd": "renametab", "param": {"tabindex": "0", "name": 'Mix "1" <&>'}},
     '<action command="rename_tab" tab_index="0" name="Mix &quot;1&quot; &lt;&amp;&gt;"/>'),
    ({"cmd": "lyricsync"}, '<action command="lyricsync" />'),
]


def test_commands_arrive_as_exact_documents(env, session):
    expect_exact_documents(env, session, COMMANDS, document, command_action)
    # the answer to setpos carries its position back
    assert session.new(audio("setpos"))["param"] == {"pos": "61000"}


def test_dropped_commands_send_nothing(env, session):
    dropped = [{"cmd": "removeplayitem", "param": {"tabindex": "x1", "playindex": "1"}},
               {"cmd": "seteqpreset", "param": {"presetindex": "3"}},
               {"cmd": "volume", "param": {"action": "mute"}},
               {"cmd": "abrepeat", "param": {"action": "seta"}},
               {"cmd": "addtoplaylist", "param": {"ppathlist": ["C:\\a.mp3"]}},
               {"cmd": "addtoplaylist", "param": {"ppathlist": ["C:\\a.mp3"], "tabindices": ['0"/><x']}},
               {"cmd": "renametab", "param": {"tabindex": "1"}},
               {"cmd": "nosuchcommand"}]
    expect_dropped(env, session, dropped, command_action)


REPLIES = [
    ({"cmd": "seteqpreset", "param": {"presetindex": "-1"}}, "seteqpreset",
     {"eq": "off", "selected": "-1", "name": "off"}),
    ({"cmd": "eqpresetlist"}, "eqpresetlist",
     {"eq": "off", "name": "Rock & Roll", "presetlist": ["Flat", "Rock & Roll", "\uac00\uc694"], "selected": "1"}),
    ({"cmd": "seteqpreset", "param": {"presetindex": "2", "name": "Pop"}}, "seteqpreset",
     {"eq": "on", "selected": "2", "name": "Pop"}),
    ({"cmd": "seteqpreset", "param": {"presetindex": "-1"}}, "seteqpreset",
     {"eq": "off", "selected": "-1", "name": "off"}),
    ({"cmd": "repeat"}, "repeat", {"repeat": "all"}),
    ({"cmd": "ff"}, "ff", {"seekvalue": "10", "duration_m": "240000", "pos_m": "22000"}),
    ({"cmd": "stop"}, "stop", {"state": "stop"}),
    ({"cmd": "lyricsync"}, "lyricsync", {"hkey": "h1", "filekey": "f1", "filename": "first.mp3", "title": "first song",
                                         "artist": "Band", "album": "Album", "subkey": "s1"}),
]


def test_replies_come_back_as_json(env, session):
    for message, cmd, param in REPLIES:
        session.phone.send(dict(message, targetapp="dazorodi"))
        got = session.new(audio(cmd))
        assert got["param"] == param, message
    session.send("volume", action="up")
    assert int(session.new(audio("volume"))["param"]["volume"]) > 0
    session.send("play")
    assert session.new(audio("play"))["param"]["state"] in ("play", "pause")
    settings = session.wait(audio("settinginfo"))  # asked when the player was reported
    assert settings["param"]["playrate"] == {"cur": "1.0", "min": "0.5"} and settings["param"]["seekvalue"] == "10"


def test_state_and_run_messages_flow(env, session):
    # Installed in the 32-bit view only: found there.
    assert (session.login["zunaudioinstalled"], session.login["zunaudiorequiredver"],
            session.login["zunaudiolaunchedver"]) == ("1", "2.1.2", "2. 2. 0")
    run = session.wait(audio("run"))
    assert run["requiredver"] == "2.1.2" and run["launchedver"] == "2. 2. 0"
    # After "run on" the player is asked for its settings, its playlist (a file of the player's, sent in
    # chunks) and the lyric.
    assert session.wait(audio("settinginfo"))["param"]["eq"] in ("on", "off")
    binid = session.wait(audio("playlist"))["param"]["binid"]
    session.wait(lambda m: sum(c[1] - c[0] + 1 for c in session.phone.files.get(binid, [])) >= 300)
    session.wait(audio("lyricsyncupdate"))
    state = session.new(audio("state"))
    param = state["param"]
    assert {k: param[k] for k in ("title", "duration", "tabindex", "playindex")} == {
        "title": "first song", "duration": "240", "tabindex": "0", "playindex": "1"}
    assert param["pos"].isdigit() and param["syncpos"] == param["pos"] + "000"
    assert param["networkdelay"].isdigit()
    # The feature version reports the equaliser and mute state once, then each change.
    first = session.wait(audio("remoconinfo"))["param"]
    assert first["mute"] == "off" and first["eq"] in ("on", "off")
    env.player.tell("set time_m 12345")
    assert session.new(lambda m: audio("state")(m) and m["param"].get("syncpos") == "12345")
    other = "off" if first["eq"] == "on" else "on"
    env.player.tell("set eq " + other)
    try:
        assert session.new(audio("remoconinfo"))["param"] == {"eq": other, "mute": "off"}
        env.player.tell("set ab on")
        env.player.tell("set a 1000")
        env.player.tell("set b 5000")
        assert session.new(audio("abrepeat"))["param"] == {"abrepeat": "on", "a": "1000", "b": "5000"}
    finally:
        for name in ("eq off", "time_m", "ab", "a", "b"):
            env.player.tell("set " + name)
    start = len(session.messages)
    env.player.stop()
    close = session.new(lambda m: audio("state")(m) and m["param"].get("playstate") == "close")
    assert close["param"] == {"playstate": "close"}
    closed = session.new(audio("run"))
    assert closed["param"] == {"state": "off"} and closed["launchedver"] == "2. 2. 0"
    assert sum(1 for m in session.messages[start:] if audio("run")(m)) == 1


def test_lyric_sync_first_update_waiting_and_resend(env, session):
    # At session open the player is asked for the lyric: the first update is forwarded.
    first = session.wait(audio("lyricsyncupdate"))
    assert first["param"] == {"url": "lyric-1", "serverflag": ""}
    # No answer from the lyric server yet: a refresh is forwarded again.
    session.send("lyricsyncrefresh")
    assert session.new(audio("lyricsyncupdate"))["param"]["serverflag"] == ""
    env.player.tell("set serverflag new")
    env.player.tell("set url lyric-2")
    try:
        session.send("lyricsyncrefresh")
        answered = session.new(audio("lyricsyncupdate"))
        assert answered["param"] == {"url": "lyric-2", "serverflag": "new"}
        # The wait is over: another refresh is not forwarded...
        start = len(session.messages)
        session.send("lyricsyncrefresh")
        marker(session, env)
        assert not any(audio("lyricsyncupdate")(m) for m in session.messages[start:])
        # ...but the phone asking again gets the remembered message.
        session.send("lyricsyncupdate")
        assert session.new(audio("lyricsyncupdate")) == answered
        # A new track: the remembered lyric is forgotten and the next update forwarded.
        env.player.tell("set songindex 2")
        session.new(lambda m: audio("state")(m) and m["param"].get("playindex") == "2")
        start = len(session.messages)
        session.send("lyricsyncupdate")
        marker(session, env)
        assert not any(audio("lyricsyncupdate")(m) for m in session.messages[start:])
        session.send("lyricsyncrefresh")
        assert session.new(audio("lyricsyncupdate"))["param"] == {"url": "lyric-2", "serverflag": "new"}
    finally:
        env.player.tell("set serverflag")
        env.player.tell("set url lyric-1")
        env.player.tell("set songindex 1")


def test_album_art_arrives_in_chunks_and_stays(env, session):
    mark = env.player.mark()
    session.send("albumart")
    index = env.player.wait_line(lambda l: l.startswith("file ") and "art" in l, start=mark)
    path = env.player.lines[index][5:]
    reply = session.new(audio("albumart"))
    binid = file_binid(path)
    assert reply["param"] == {"binid": binid}
    assert received_bytes(session, binid) == PICTURE
    session.phone.ping()
    local = env.install.linux_path(path)
    assert local.exists() and local.stat().st_size == 20000
    local.unlink()


def test_open_tab_hands_the_quoted_name_to_the_running_player(env, session):
    env.install.audio_folder.joinpath("launches.txt").unlink(missing_ok=True)
    cases = [("Mix", f'"{AUDIO_EXE}" /duvodedov2_android /opentab "Mix" '),
             ("Rock \\", f'"{AUDIO_EXE}" /duvodedov2_android /opentab "Rock \\\\" '),
             ("\ud55c\uae00 & more", f'"{AUDIO_EXE}" /duvodedov2_android /opentab "\ud55c\uae00 & more" ')]
    for name, line in cases:
        mark = env.player.mark()
        session.send("opentab", name=name)
        echo = session.new(audio("opentab"), timeout=30)
        assert echo["param"] == {"name": name}
        # the new start found the running player and handed its command line over
        index = env.player.wait_line(lambda l: l.startswith("handoff "), timeout=30, start=mark)
        assert env.player.lines[index] == "handoff " + line
    assert launches(env.install.audio_folder) == [line for _, line in cases]
    # A name that would break out of its quotes is refused: no confirmation, nothing started.
    start = len(session.messages)
    for name in ('a"b', 'x" /evil "', "line\nbreak"):
        session.send("opentab", name=name)
    marker(session, env)
    assert not any(audio("opentab")(m) for m in session.messages[start:])
    assert len(launches(env.install.audio_folder)) == len(cases)


def test_run_starts_the_player_with_the_platform_switch_and_a_quoted_path(env, session):
    env.install.audio_folder.joinpath("launches.txt").unlink(missing_ok=True)
    env.player.stop()
    session.new(audio("run"))  # off
    try:
        session.send("run")
        session.new(lambda m: audio("run")(m) and m["param"] == {"state": "on"}, timeout=30)
        assert launches(env.install.audio_folder) == [f'"{AUDIO_EXE}" /duvodedov2_android ']
        session.new(audio("state"))
        session.send("run")  # now it closes the player
        session.new(lambda m: audio("run")(m) and m["param"] == {"state": "off"}, timeout=30)
    finally:
        env.player = FakePlayer(edition="audio").start()


def test_a_stale_program_path_reports_no_tab(env, session):
    env.install.install("audio", AUDIO_BUILD, view=32, path="C:\\Program Files\\Gone\\audio player.exe")
    try:
        start = len(session.messages)
        session.send("opentab", name="Mix")
        marker(session, env)
        assert not any(audio("opentab")(m) for m in session.messages[start:])
    finally:
        env.install.install("audio", AUDIO_BUILD, view=32)


def utf16_file(text):
    return (b"\xff\xfe" + text.encode("utf-16-le")).hex()


PLAYLIST = ["C:\\Music\\Tom & Jerry.mp3", "D:\\\uc74c\uc545\\B\u00fcro <live>.flac", "E:\\c's.ogg"]


def playlist_launch(folder, before):
    """The command line and the playlist bytes of the one launch after `before` lines."""
    def launched():
        lines = launches(folder)
        return lines[before:] if len(lines) >= before + 2 else None

    lines = wait_for(launched, what="launch")
    command, listed = lines[0], lines[1]
    assert listed.startswith("playlist ")
    return command, listed[len("playlist "):]


def test_playlists_reach_the_players_as_exact_files(env, session):
    # The audio player: a .pls, handed to the running player.
    before = len(launches(env.install.audio_folder))
    mark = env.player.mark()
    session.send("playwithplaylist", ppathlist=PLAYLIST)
    command, data = playlist_launch(env.install.audio_folder, before)
    prefix = f'"{AUDIO_EXE}" /duvodedov2_android "'
    assert command.startswith(prefix) and command.endswith('.tmp.pls"'), command
    pls = ("[playlist]\r\nNumberOfEntries=3\r\nVersion=2\r\n"
           "File1=C:\\Music\\Tom & Jerry.mp3\r\nTitle1=Tom & Jerry.mp3\r\nLength1=-1\r\n"
           "File2=D:\\\uc74c\uc545\\B\u00fcro <live>.flac\r\nTitle2=B\u00fcro <live>.flac\r\nLength2=-1\r\n"
           "File3=E:\\c's.ogg\r\nTitle3=c's.ogg\r\nLength3=-1\r\n")
    assert data == utf16_file(pls)
    env.player.wait_line(lambda l: l == "handoff " + command, timeout=30, start=mark)

    # The video player: an .asx with titles and paths escaped; it is not running, so it starts.
    video_folder = env.install.folder
    before = len(launches(video_folder))
    session.phone.send({"cmd": "playwithplaylist", "targetapp": "direziraz", "param": {"ppathlist": PLAYLIST}})
    try:
        command, data = playlist_launch(video_folder, before)
        prefix = f'"{VIDEO_EXE}" /duvodedov2_android "'
        assert command.startswith(prefix) and command.endswith('.tmp"'), command
        asx = ('<asx version="3.1" select="0">\r\n'
               "<entry>\r\n<title>Tom &amp; Jerry.mp3</title>\r\n<ref href=\"C:\\Music\\Tom &amp; Jerry.mp3\"/>\r\n"
               "</entry>\r\n"
               "<entry>\r\n<title>B\u00fcro &lt;live&gt;.flac</title>\r\n"
               "<ref href=\"D:\\\uc74c\uc545\\B\u00fcro &lt;live&gt;.flac\"/>\r\n</entry>\r\n"
               "<entry>\r\n<title>c&apos;s.ogg</title>\r\n<ref href=\"E:\\c&apos;s.ogg\"/>\r\n</entry>\r\n"
               "</asx>\r\n")
        assert data == utf16_file(asx)
        session.wait(lambda m: m.get("cmd") == "run" and m.get("targetapp") == "direziraz"
                     and m.get("param") == {"state": "on"}, timeout=30)
    finally:
        # "run" closes the video player again
        session.phone.send({"cmd": "run", "targetapp": "direziraz"})
        session.new(lambda m: m.get("cmd") == "run" and m.get("targetapp") == "direziraz"
                    and m.get("param") == {"state": "off"}, timeout=30)
