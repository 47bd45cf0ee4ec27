"""Shows the real program, DuvOdedov2.exe, at work under Wine on a small private LAN: the program in
the PC namespace (its own Wine server there, its windows on an Xvfb display of the demo's own, the
stand-in video and audio players installed in its prefix), a simulated phone in the phone namespace.
The phone hears the program announce itself, connects to the port it names, logs in as a new phone and
types the pairing code that the program's pairing window shows. Then it does what a phone is for: pings
once the session has settled; starts the video player with "run", stops it and plays, and reads the
state it reports; starts the audio player, whose playlist arrives as file chunks; lists a folder of a
small tree and searches it; moves the mouse and types into the input recorder window; asks for a
power-off and cancels the count-down (a screenshot catches the popup; the power log of the test switch
DUV_TEST_POWER_LOG shows that nothing was carried out). A second screenshot shows the main window with
the phone connected; then the program is closed. Exits 0 only when every step behaved.

Run through scripts/demo.sh (./x demo): it starts in a private network namespace with only loopback
up, and builds the two namespaces of the LAN from there (tests/e2e/lab/netns.py)."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import demo_env
import xscreen

demo_env.require_private_namespace()
demo_env.use_test_modules()

import demo_story  # noqa: E402
from lab import fake_player, input_recorder, netns, programproc  # noqa: E402
from demo_story import AUDIO, VIDEO, StepFailed, begin, expect, new, of, say  # noqa: E402
from lab.netns import PC_ADDRESS  # noqa: E402
from lab.phone import packet  # noqa: E402
from lab.phone.sim import UnexpectedMessage, check_login_reply  # noqa: E402
from lab.phone.wire import FrameTimeout, PeerClosed  # noqa: E402
from lab.player_session import PICTURE  # noqa: E402

DISCOVERY_PORT = 9999
START_TIMEOUT = 120.0
PICTURES = Path(os.environ.get("DUV_DEMO_SCREENSHOTS", programproc.REPO / "build"))
POWER_PICTURE = PICTURES / "demo-power.png"
CONNECTED_PICTURE = PICTURES / "demo-connected.png"
MEDIA = "Demo Media"  # the demo's tree, a folder on drive C: of the prefix
VIDEO_BUILD = "5258"
# what the demo calls each player, and its window class
PLAYERS = {VIDEO: ("video player", fake_player.CLASSES["plus"]), AUDIO: ("audio player", fake_player.CLASSES["audio"])}


def screenshot(lab, display, target):
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(xscreen.screen(display, lab.probe("stack")[1]).png())
    return target


def status_strip(lab, main):
    strip = [c.text for c in lab.children(main.hwnd) if c.text.startswith("Phone :")] if main else []
    return strip[0] if strip else "?"


def launches(folder):
    """The command lines the stand-in player of that folder was started with (fake_player.cpp writes them)."""
    path = folder / "launches.txt"
    return [line for line in path.read_text(encoding="utf-8").splitlines() if not line.startswith("playlist ")] \
        if path.exists() else []


def install_players(lab):
    """The stand-in players in the lab's prefix, as the players' installers leave them: the video player
    in the 64-bit view of the registry, the audio player in the 32-bit one."""
    install = fake_player.Installation(lab.wine.prefix, lab.wine.env, wrap=lab.wine.wrap)
    install.copy(audio=True)
    for folder in (install.folder, install.audio_folder):
        (folder / "launches.txt").unlink(missing_ok=True)
    install.install("plus", VIDEO_BUILD)
    install.install("audio", fake_player.AUDIO_BUILD, view=32)
    return install


def program_starts(lan, lab):
    with lan.phone_udp(DISCOVERY_PORT, broadcast=True) as ear:
        begin(1, "The program starts in the PC namespace (Wine); the phone listens on UDP port "
            f"{DISCOVERY_PORT}")
        lab.start()
        ear.settimeout(START_TIMEOUT)
        awake = None
        deadline = time.monotonic() + START_TIMEOUT
        while awake is None and time.monotonic() < deadline:
            try:
                data, sender = ear.recvfrom(65536)
            except socket.timeout:
                break
            if sender[0] == PC_ADDRESS:
                message = packet.loads(data)
                if message.get("cmd") == "awake":
                    awake = message
        expect(awake is not None, "the phone heard no \"awake\" from the program")
        say(f'   the phone hears "awake" from {PC_ADDRESS}: PC "{awake["name"]}", TCP port {awake["port"]}')
    dialog = lab.wait_window(programproc.DIALOG_CLASS, visible=None, timeout=10)
    tray = lab.find("__winex11_standalone_tray") or lab.find("Shell_TrayWnd")
    say(f"   the hidden dialog runs (never shown: {not dialog.visible}); tray window present: {bool(tray)}")
    main = lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=20)
    if main:
        tabs = [text for _, ident, _, _, text in lab.child_ids(main.hwnd) if 1001 <= ident <= 1004]
        say(f"   the main window shows: tabs {' | '.join(tabs)}; status strip \"{status_strip(lab, main)}\"")
    return awake, main


def phone_pairs(lan, lab, awake):
    phone = demo_story.DemoPhone(int(awake["port"]), name="Demo Phone", host=PC_ADDRESS)
    lan.phone_connect(phone)
    begin(2, f'A new phone "{phone.name}" connects to {PC_ADDRESS}:{phone.port} and logs in')
    reply = check_login_reply(phone.login(timeout=30), "3")
    say(f'   the program answers {reply["resultcode"]} "{reply["resultmsg"]}" and shows its pairing window')
    code = lab.shown_code(20)
    expect(code, "the pairing window shows no code")
    reply = check_login_reply(phone.auth(code, timeout=30), "0")
    say(f'   the pairing window shows the code {code}; the phone types it: {reply["resultcode"]} '
        f'"{reply["resultmsg"]}", paired with "{reply.get("name")}"')
    expect(lab.popup_gone(20),
           "the pairing window stayed after the pairing")
    players = {VIDEO: reply.get("zunplayerinstalled"), AUDIO: reply.get("zunaudioinstalled")}
    expect(players == {VIDEO: "1", AUDIO: "1"}, f"the login reply names the players installed: {players}")
    say(f'   the pairing window is gone; the login reply names both players installed (video '
        f'{reply.get("zunplayerlaunchedver")}, audio {reply.get("zunaudiolaunchedver")})')
    return demo_story.session_of(phone, reply)


def describe_state(param):
    """A video player's "state" message as the phone shows it."""
    return (f'{param.get("playstate")} "{param.get("title")}" at {param.get("pos")} of {param.get("duration")} '
            f'({param.get("ppath")})')


def closes(session, lab, target, number):
    """The phone's "run" for a running player closes it: "run" "off", and its windows go."""
    session.target = target
    session.send("run")
    closed = new(session, of(target, "run", state="off"), f'run "off" for the {PLAYERS[target][0]}', timeout=30)
    gone = lab.wait_for(lambda: not lab.find(PLAYERS[target][1], visible=True), 20)
    expect(gone, f"the {PLAYERS[target][0]}'s window stays")
    return closed


def video_player(session, lab, install, number):
    begin(number, 'The phone starts the video player with "run", sends "stop" and "play", and closes it with "run"')
    before = len(launches(install.folder))
    session.target = VIDEO
    session.send("run")
    run = new(session, of(VIDEO, "run", state="on"), 'run "on" for the video player', timeout=45)
    started = launches(install.folder)[before:]
    expect(len(started) == 1, f"the video player was started {len(started)} times: {started}")
    new(session, of(VIDEO, "state"), "the video player's first state")
    session.send("stop")
    new(session, of(VIDEO, "state", playstate="stop"), 'a "stop" state')
    session.send("play")
    played = new(session, of(VIDEO, "play"), 'the reply to "play"')
    state = new(session, of(VIDEO, "state", playstate="play"), 'a "play" state')
    expect(played["param"] == {"state": "play"}, f'the reply to "play": {played}')
    closes(session, lab, VIDEO, number)
    say(f'   the program starts {started[0].strip()}: run "on" (version {run.get("launchedver")})')
    say(f'   "play" is answered play "{played["param"]["state"]}", the state reported: '
        f'{describe_state(state["param"])}; "run" closes it: run "off"')


def audio_player(session, lab, install, number):
    begin(number, 'The phone starts the audio player with "run"; its playlist arrives as file chunks; "run" closes it')
    before = len(launches(install.audio_folder))
    session.target = AUDIO
    session.send("run")
    run = new(session, of(AUDIO, "run", state="on"), 'run "on" for the audio player', timeout=45)
    started = launches(install.audio_folder)[before:]
    expect(len(started) == 1, f"the audio player was started {len(started)} times: {started}")
    # asked for once the player runs; a file reply travels by the file queue and may come before "run"
    try:
        binid = session.wait(of(AUDIO, "playlist"))["param"]["binid"]
    except AssertionError:
        raise StepFailed("no playlist from the audio player") from None

    def complete(_):
        chunks = session.phone.files.get(binid)
        return chunks and sum(end - start + 1 for start, end, _, _ in chunks) >= chunks[0][2]

    try:
        session.wait(complete)
    except AssertionError:
        raise StepFailed(f"the playlist's chunks did not all come: {session.phone.files.get(binid)}") from None
    chunks = session.phone.files[binid]
    data = b"".join(c[3] for c in chunks)
    expect(len(data) == chunks[0][2] and data == PICTURE[:len(data)],
           "the playlist's bytes are not those the player wrote")
    closes(session, lab, AUDIO, number)
    say(f'   the program starts {started[0].strip()}: run "on" (version {run.get("launchedver")})')
    follow = (f"1 chunk of {len(data)} bytes follows" if len(chunks) == 1
              else f"{len(chunks)} chunks of {len(data)} bytes in all follow")
    say(f'   "playlist" names the file {binid[:12]}...; {follow}, the player\'s file byte for byte; '
        '"run" closes it: run "off"')


def input_arrives(session, lab, number):
    begin(number, f'The phone moves the mouse by {demo_story.MOVE[0]:+d} {demo_story.MOVE[1]:+d} and types '
        f'"{demo_story.TEXT}" into the input recorder window')
    recorder = input_recorder.Recorder(wrap=lab.wine.wrap)
    try:
        recorder.events(quiet=0.5)
        demo_story.pc_command(session, "mouse", action="move", dx=str(demo_story.MOVE[0]),
                              dy=str(demo_story.MOVE[1]))
        moved = recorder.events(quiet=0.5)
        demo_story.pc_command(session, "keyboard", action="pastetext", text=demo_story.TEXT)
        typed = recorder.events(quiet=0.5)
    finally:
        recorder.stop()
    moves = [line for line in moved if line.startswith("move ")]
    expect(moves, f"the recorder saw no move: {moved}")
    dx, dy = (sum(int(line.split()[i]) for line in moves) for i in (1, 2))
    mx, my = demo_story.MOVE
    expect(dx * my == dy * mx and dx * mx > 0, f"the pointer went {dx:+d} {dy:+d}, not along {mx:+d} {my:+d}")
    pasted = f"paste {demo_story.TEXT}"
    expect(pasted in typed and typed[:2] == ["key 17 down", "key 86 down"],
           f"the recorder saw {typed}, not Ctrl+V pasting the text")
    say(f"   the window received: the pointer moved {dx:+d} {dy:+d} (the system's pointer acceleration), then "
        f'Ctrl+V ({", ".join(typed)})')


class ProgramSide:
    """What the power step sees of the program: its count-down popup, a picture of it, the power log."""

    proof = "and the program's power log (test switch DUV_TEST_POWER_LOG) stays empty: the PC stays on"

    def __init__(self, lab, display):
        self.lab = lab
        self.display = display

    def popup(self):
        window = self.lab.wait_window(programproc.POWER_CLASS, visible=True, timeout=30)
        return f'the popup "{window.text.splitlines()[0]}" shows' if window else None

    def picture(self):
        time.sleep(1.0)  # let it paint
        return screenshot(self.lab, self.display, POWER_PICTURE)

    def popup_gone(self):
        return self.lab.wait_for(lambda: not self.lab.find(programproc.POWER_CLASS, visible=True), 20)

    def carried_out(self):
        return self.lab.power_actions()


def connected_picture(lab, display, main, number):
    begin(number, "The main window with the phone connected")
    strip = status_strip(lab, main)
    expect(strip != "Phone : Not connected", f'the status strip still reads "{strip}"')
    picture = screenshot(lab, display, CONNECTED_PICTURE)
    say(f'   its status strip reads "{strip}"; screenshot: {picture}')


def story(lan, lab, display):
    """The demo's steps; raises StepFailed (or what the phone or the lab raised) when one does not behave."""
    install = install_players(lab)
    media = lab.wine.prefix / "drive_c" / MEDIA
    shutil.rmtree(media, ignore_errors=True)
    demo_story.make_tree(media)
    try:
        awake, main = program_starts(lan, lab)
        session = phone_pairs(lan, lab, awake)
        try:
            demo_story.pings(session, 3)
            video_player(session, lab, install, 4)
            audio_player(session, lab, install, 5)
            demo_story.folder_and_search(session, 6, f"C:\\{MEDIA}\\")
            input_arrives(session, lab, 7)
            demo_story.power_off_cancelled(session, 8, ProgramSide(lab, display))
            connected_picture(lab, display, main, 9)
        finally:
            session.phone.close()
        begin(10, "The program is asked to close (as the tray menu's exit does)")
        started = time.monotonic()
        code = lab.close_program(lab.runs[-1], timeout=30)
        expect(code == 0, f"the program did not end well ({code})")
        say(f"   it ended with code 0 after {time.monotonic() - started:.1f} s")
    finally:
        shutil.rmtree(media, ignore_errors=True)
        for edition in ("plus", "audio"):
            install.uninstall(edition)


def missing():
    for path in (programproc.PROGRAM, programproc.PROBE, programproc.FAKE_LAUNCHER, input_recorder.EXE):
        if not path.is_file():
            return f"{path} not found: build the windows preset first"
    return fake_player.missing((VIDEO_BUILD, fake_player.AUDIO_BUILD))


def main():
    began = time.monotonic()
    why = missing()
    if why:
        say(why)
        return 1
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    xvfb = redirection = None
    folder = Path(tempfile.mkdtemp(prefix="duv-demo-program-"))
    lab = None
    outcome = 1
    try:
        with netns.Lan(prefix="duvdemo") as lan:
            xvfb, display = xscreen.start_xvfb()
            os.environ["DISPLAY"] = display
            redirection = xscreen.start_redirection(display, say)
            say("The program under Wine on a private LAN: two network namespaces joined by a veth pair")
            say(f"  PC     {lan.pc.name} {PC_ADDRESS}   display {display}")
            say(f"  phone  {lan.phone.name} {netns.PHONE_ADDRESS}")
            say()
            lab = programproc.ProgramLab(folder, ns=lan.pc)
            try:
                lab.reset_state({})
                story(lan, lab, display)
            finally:
                lab.close()
            say()
            say(f"the whole demo took {time.monotonic() - began:.0f} s")
            say("every step behaved")
            outcome = 0
    except (StepFailed, UnexpectedMessage, PeerClosed, FrameTimeout, netns.NetnsError, OSError, RuntimeError,
            subprocess.SubprocessError, xscreen.DisplayError) as e:
        if demo_story.current["step"] is None:
            say(f"the demo could not run: {e}")
        else:
            say()
            say(f'step "{demo_story.failed_step()}" did not behave: {type(e).__name__}: {e}')
    finally:
        xscreen.stop(redirection)
        xscreen.stop(xvfb)
        shutil.rmtree(folder, ignore_errors=True)
    return outcome


if __name__ == "__main__":
    sys.exit(main())
