"""End to end under Wine: the headless host drives the stand-in video player. Phone commands reach the
player as the exact XML documents, its replies come back as JSON, its appearance and exit are reported,
captures travel as file chunks, and a player that hangs does not hold up the session.

The host and one player are started once for the module; the player is restarted only where a test is
about its start or exit. Windows build only (natively no player can run)."""

import time

import pytest

from lab.fake_player import FakePlayer
from lab.phone.sim import check_login_reply
from lab.player_session import (DECLARATION, PICTURE, Session, actions_except, ensure_player, expect_dropped,
                            expect_exact_documents, file_binid, host_with_player, received_bytes)

POLL_REQUESTS = ("getstate", "setting_info", "playlist")


@pytest.fixture(scope="module")
def env(request, tmp_path_factory):
    def prepare(install):
        install.copy()
        install.uninstall("old")
        install.install("plus", "5258")

    yield from host_with_player(request, tmp_path_factory, "video", lambda: FakePlayer("5258").start(), prepare,
                                remove=("plus", "old"))


@pytest.fixture
def session(env):
    ensure_player(env)
    s = Session(env)
    try:
        check_login_reply(s.login, "0")
        # the phone first hears that the player runs, then its reports
        first = s.wait(lambda m: m.get("targetapp") == "direziraz")
        assert first["cmd"] == "run" and first["param"] == {"state": "on"}, first
        yield s
    finally:
        s.close()


def is_cmd(cmd, target="direziraz", **param):
    """A message of that player (both players report to the same phone) with these params."""
    def match(m):
        return (m.get("cmd") == cmd and m.get("targetapp") == target
                and all(m.get("param", {}).get(k) == v for k, v in param.items()))
    return match


command_action = actions_except(POLL_REQUESTS)


def document(action, ident=""):
    return DECLARATION + f'<zunplayer id="{ident}">\n' + action + "\n</direziraz>\n"


COMMANDS = [
    ({"cmd": "stop"}, '<action command="stop" />'),
    ({"cmd": "volume", "param": {"action": "up"}}, '<action command="volumeup" />'),
    ({"cmd": "captionsync", "param": {"action": "ff"}}, '<action command="caption_sync" sync="forward"/>'),
    ({"cmd": "captionsize", "param": {"action": "+"}}, '<action command="caption_size" size="+"/>'),
    ({"cmd": "playrate", "param": {"action": "1.5"}}, '<action command="set_play_rate" play_rate="1.5"/>'),
    ({"cmd": "setplayrate", "param": {"playrate": "1.5"}}, '<action command="set_play_rate" play_rate="1.500000"/>'),
    ({"cmd": "setcaptionlang", "param": {"lcid": '1042"/><action command="stop'}},
     '<action command="set_caption_lang" lcid="1042&quot;/&gt;&lt;action command=&quot;stop"/>'),
    ({"cmd": "abrepeat", "param": {"action": "seta", "pos": "0"}}, '<action command="AB_repeat" type="A" pos="1"/>'),
    ({"cmd": "abrepeat", "param": {"action": "cancel"}}, '<action command="cancel_AB_repeat" />'),
    ({"cmd": "caption", "param": {"action": "Tom & Jerry"}}, '<action command="caption" caption="Tom &amp; Jerry"/>'),
    ({"cmd": "addtoplaylist", "param": {"ppathlist": ["C:\\V\\a&b.mp4", "C:\\V\\\ud55c.mkv"]}},
     '<action command="add_playitem"><filepath>C:\\V\\a&amp;b.mp4</filepath>\n'
     '<filepath>C:\\V\\\ud55c.mkv</filepath>\n</action>'),
    ({"cmd": "changeplayorder", "param": {"ppath": "C:\\V\\a.mp4", "order": "2"}},
     '<action command="move_playitem"><filepath>C:\\V\\a.mp4</filepath>\n<order>2</order></action>'),
    ({"cmd": "changemonitor"}, '<action command="getwindowpos" related="changemonitor"/>'),
]


def test_commands_arrive_as_exact_documents(env, session):
    expect_exact_documents(env, session, COMMANDS, document, command_action)
    # the answer to setpos carries its position back
    assert session.new(is_cmd("setpos"))["param"] == {"pos": "61000"}


def test_dropped_commands_send_nothing(env, session):
    dropped = [{"cmd": "captionsync", "param": {"action": "pause"}}, {"cmd": "setpos"},
               {"cmd": "abrepeat", "param": {"action": "setb"}}, {"cmd": "volume"},
               {"cmd": "volume", "param": {"action": "louder"}}, {"cmd": "nosuchcommand"}]
    expect_dropped(env, session, dropped, command_action)


def test_replies_come_back_as_json(env, session):
    session.send("volume", action="up")
    volume = session.new(is_cmd("volume"))
    assert volume["targetapp"] == "direziraz" and volume["param"]["mute"] == "off"
    assert int(volume["param"]["volume"]) > 0
    session.send("captionsync", action="rew")
    assert session.new(is_cmd("captionsync"))["param"] == {"sync": "0.5"}
    env.player.tell("encoding utf8")
    try:
        session.send("stop")
        assert session.new(is_cmd("stop"))["param"] == {"state": "stop"}
    finally:
        env.player.tell("encoding utf16")
    session.send("ff")
    ff = session.new(is_cmd("ff"))
    assert ff["param"]["seekvalue"] == "10" and int(ff["param"]["pos_m"]) <= int(ff["param"]["duration_m"])


def test_setting_info_is_asked_once_per_file_change(env, session):
    session.wait(is_cmd("settinginfo"))  # asked when the session opened
    for name in ("second", "third"):
        path = f"C:\\Videos\\{name}.mp4"
        env.player.tell(f"set filepath {path}")
        mark = env.player.mark()
        session.new(is_cmd("state", ppath=path))
        # three more state reports of the same file
        for _ in range(3):
            session.new(is_cmd("state", ppath=path))
        asked = [r for r in env.player.received(mark) if 'command="setting_info"' in r.text]
        assert len(asked) == 1, name


def test_screen_flags_are_reported_from_the_feature_version_on(env):
    ensure_player(env)
    try:
        for build, expected in (("5258", True), ("5257", False)):
            env.install.install("plus", build)
            s = Session(env)
            try:
                check_login_reply(s.login, "0")
                s.wait(is_cmd("run"))
                # the player starts anew and the host sees it: the installed version is read then
                env.player.stop()
                s.new(is_cmd("run", state="off"))
                env.player = FakePlayer("5258").start()
                s.new(is_cmd("run", state="on"))
                start = len(s.messages)
                env.player.tell("set fullscreen 1")
                for _ in range(3):
                    s.new(is_cmd("state"))
                infos = [m for m in s.messages[start:] if is_cmd("remoconinfo")(m)]
                assert bool(infos) == expected, build
                if expected:
                    assert infos[-1]["param"] == {"fullscreen": "on", "minimized": "off", "mute": "off"}
            finally:
                s.close()
                ensure_player(env)
                env.player.tell("set fullscreen 0")
    finally:
        env.install.install("plus", "5258")


def test_player_exit_and_start_are_reported_once(env, session):
    start = len(session.messages)
    env.player.stop()
    session.new(is_cmd("state", playstate="close"))
    closed_run = session.new(is_cmd("run"))
    assert closed_run["param"] == {"state": "off"}
    assert closed_run["requiredver"] == "2.3.3" and closed_run["launchedver"] == "2. 3. 5"
    env.player = FakePlayer("5258").start()
    run = session.new(is_cmd("run", state="on"))
    # "run on" came before the new player was asked for its state a second time
    requests = [r for r in env.player.received() if 'command="getstate"' in r.text]
    assert len(requests) <= 1, len(requests)
    assert run["targetapp"] == "direziraz"
    for _ in range(3):
        session.new(is_cmd("state"))
    closes = [m for m in session.messages[start:] if is_cmd("state", playstate="close")(m)]
    assert len(closes) == 1
    assert session.count("run", start) == 2


def test_capture_arrives_in_chunks_and_its_file_is_gone(env, session):
    mark = env.player.mark()
    session.send("capture")
    index = env.player.wait_line(lambda l: l.startswith("file "), start=mark)
    path = env.player.lines[index][5:]
    reply = session.new(is_cmd("capture"))
    binid = file_binid(path)
    assert reply["param"] == {"binid": binid} and reply["targetapp"] == "direziraz"
    assert received_bytes(session, binid) == PICTURE
    local = env.install.linux_path(path)
    deadline = time.monotonic() + 10
    while local.exists() and time.monotonic() < deadline:
        time.sleep(0.1)
    assert not local.exists()


def test_a_forged_capture_reply_sends_and_deletes_nothing(env, session):
    # Another process answers for the player, naming a file of its choice, with no request of ours.
    keep = env.install.folder / "keep me.txt"
    keep.write_bytes(b"precious")
    path = "C:\\Program Files\\Fake Video Player\\keep me.txt"
    xml = f'<direziraz><result command="capture">{path}</result></direziraz>'
    forged = file_binid(path)
    start = len(session.messages)
    for _ in range(3):
        mark = env.player.mark()
        env.player.wait_received(lambda r: True, start=mark)  # a fresh poll: the controller's window is known
        env.player.tell(f"raw 0x50000000 {(xml.encode('utf-16-le') + bytes(2)).hex()}")
    session.phone.ping()
    # A capture of ours still works, and what comes is the player's own file, not the forged one (the
    # forged replies were handled before the request went out).
    mark = env.player.mark()
    session.send("capture")
    index = env.player.wait_line(lambda l: l.startswith("file "), start=mark)
    reply = session.new(is_cmd("capture"))
    assert reply["param"] == {"binid": file_binid(env.player.lines[index][5:])}
    assert not [m for m in session.messages[start:] if m.get("param", {}).get("binid") == forged]
    assert forged not in session.phone.files
    assert keep.read_bytes() == b"precious"
    keep.unlink()


def test_a_deep_reply_from_another_process_harms_nothing(env, session):
    # 60,000 nested elements by WM_COPYDATA from another process: the window thread that holds the
    # players' windows used to end on it. It refuses the document and goes on.
    mark = env.player.mark()
    env.player.wait_received(lambda r: True, start=mark)  # a fresh poll: the controller's window is known
    mark = env.player.mark()
    env.player.tell("deep 60000", timeout=30)
    env.player.wait_line(lambda l: l == "deep sent", start=mark)
    session.phone.ping()
    session.send("stop")  # the player is still driven, and its answer still reaches the phone
    assert session.new(is_cmd("stop"))["param"] == {"state": "stop"}
    session.phone.ping()


def test_bad_copydata_does_no_harm(env, session):
    for raw in ("raw 0x50000000 3c", "raw 0x50000000 ", "rawnull 0x50000000 64", "raw 0x10000000 3c3c3c",
                "raw 0x50000000 " + ("<direziraz>".encode("utf-16-le") + b"\x00").hex()):
        env.player.tell(raw)
    session.phone.ping()
    session.send("stop")
    assert session.new(is_cmd("stop"))["param"] == {"state": "stop"}


def test_a_hung_player_does_not_delay_the_pong(env, session):
    env.player.tell("hang 8000")
    mark = env.player.mark()
    session.send("stop")
    _, received = env.player.wait_received(command_action, start=mark)
    session.phone.ping()
    # the pong came back while the player still held the command
    assert not any(l and l.startswith("sent ") for l in env.player.lines[received + 1:])
    session.new(is_cmd("stop"), timeout=20)
    session.phone.ping()


def test_login_reply_names_the_installed_player(env):
    cases = [("5258", "2. 3. 5"), ("5257", "2.3.5.5257"), (None, None)]
    try:
        for build, launched in cases:
            if build:
                env.install.install("plus", build)
            else:
                env.install.uninstall("plus")
            s = Session(env)
            try:
                reply = check_login_reply(s.login, "0")
            finally:
                s.close()
            assert reply["zunplayerinstalled"] == ("1" if build else "0")
            assert reply.get("zunplayerlaunchedver") == launched
            assert reply.get("zunplayerrequiredver") == ("2.3.3" if build else None)
            assert reply["zunaudioinstalled"] == "0" and "zunaudiorequiredver" not in reply
    finally:
        env.install.install("plus", "5258")


def test_run_starts_the_installed_player_and_closes_it(env, session):
    launches = env.install.folder / "launches.txt"
    launches.unlink(missing_ok=True)
    start = len(session.messages)
    env.player.stop()
    session.new(is_cmd("run", state="off"))
    try:
        session.send("run")
        session.new(is_cmd("run", state="on"), timeout=30)
        lines = launches.read_text(encoding="utf-8").splitlines()
        # quoted program path from the registry, full screen, the phone's platform switch
        assert lines == ['"C:\\Program Files\\Fake Video Player\\player 5258.exe" /fullscreen /duvodedov2_android ']
        session.new(is_cmd("state"))
        session.send("run")  # now it closes the player
        session.new(is_cmd("run", state="off"), timeout=30)
        closes = [m for m in session.messages[start:] if is_cmd("state", playstate="close")(m)]
        assert len(closes) == 2
    finally:
        env.player = FakePlayer("5258").start()
