"""Shows the real program, DuvOdedov2.exe, at work under Wine on a small private LAN: the program in
the PC namespace (its own Wine server there, its windows on an Xvfb display of the demo's own), a
simulated phone in the phone namespace. The phone hears the program announce itself, connects to the
port it names, logs in as a new phone and types the pairing code that the program's pairing window
shows; then it pings. A screenshot of the desktop with the tray icon and the pairing window is saved
to the PNG file the demo names. Exits 0 only when every step behaved.

Run through scripts/demo.sh (./x demo): it starts in a private network namespace with only loopback
up, and builds the two namespaces of the LAN from there (tests/e2e/netns.py)."""

import os
import shutil
import signal
import socket
import sys
import tempfile
import time
from pathlib import Path

import demo_env
import xscreen

demo_env.require_private_namespace()
demo_env.use_test_modules()

import netns  # noqa: E402
import programproc  # noqa: E402
from netns import PC_ADDRESS  # noqa: E402
from phone import packet  # noqa: E402
from phone.sim import Phone, check_login_reply  # noqa: E402

DISCOVERY_PORT = 9999
START_TIMEOUT = 120.0
SCREENSHOT = Path(os.environ.get("DUV_DEMO_SCREENSHOT", programproc.REPO / "build/demo-desktop.png"))


class StepFailed(Exception):
    pass


def say(text=""):
    print(text, flush=True)


def expect(condition, what):
    if not condition:
        raise StepFailed(what)



def screenshot(lab, display, target):
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(xscreen.screen(display, lab.probe("stack")[1]).png())


def story(lan, lab, display):
    with lan.phone_udp(DISCOVERY_PORT, broadcast=True) as ear:
        say("1. The program starts in the PC namespace (Wine); the phone listens on UDP port "
            f"{DISCOVERY_PORT}")
        lab.reset_state({})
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
        strip = [c.text for c in lab.children(main.hwnd) if c.text.startswith("Phone :")]
        say(f"   the main window shows: tabs {' | '.join(tabs)}; status strip \"{strip[0] if strip else '?'}\"")

    phone = Phone(int(awake["port"]), name="Demo Phone", host=PC_ADDRESS, answer_pings=True)
    lan.phone_connect(phone)
    try:
        say(f'2. A new phone "{phone.name}" connects to {PC_ADDRESS}:{phone.port} and logs in')
        reply = check_login_reply(phone.login(timeout=30), "3")
        say(f'   the program answers {reply["resultcode"]} "{reply["resultmsg"]}" and shows its pairing window')
        code = lab.wait_for(lambda: next((w.text for w in lab.find(programproc.AUTH_CLASS, visible=True)
                                          if len(w.text) == 4 and w.text.isdigit()), None), 20)
        expect(code, "the pairing window shows no code")
        say(f"   the pairing window shows the code {code}")
        time.sleep(1.0)  # let the window paint before the picture is taken
        screenshot(lab, display, SCREENSHOT)
        say(f"   screenshot of the desktop (tray icon, pairing window, main window): {SCREENSHOT}")
        reply = check_login_reply(phone.auth(code, timeout=30), "0")
        say(f'   the phone types it: {reply["resultcode"]} "{reply["resultmsg"]}", paired with "{reply.get("name")}"')
        say("3. Ping")
        _, elapsed = phone.ping(timeout=30)
        say(f"   pong after {elapsed * 1000:.1f} ms")
        gone = lab.wait_for(lambda: not lab.find(programproc.AUTH_CLASS, visible=True), 20)
        expect(gone, "the pairing window stayed after the pairing")
        say("   the pairing window is gone")
    finally:
        phone.close()
    say("4. The program is asked to close (as the tray menu's exit does)")
    started = time.monotonic()
    code = lab.close_program(lab.runs[-1], timeout=30)
    expect(code == 0, f"the program did not end well ({code})")
    say(f"   it ended with code 0 after {time.monotonic() - started:.1f} s")
    return True


def main():
    why = programproc.missing() if os.environ.get("DISPLAY") else None
    for path in (programproc.PROGRAM, programproc.PROBE, programproc.FAKE_LAUNCHER):
        if not path.is_file():
            why = f"{path} not found: build the windows preset first"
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
                ok = story(lan, lab, display)
            finally:
                lab.close()
            say()
            say("every step behaved" if ok else "the demo did not go as it should")
            outcome = 0 if ok else 1
    except StepFailed as e:
        say(f"step failed: {e}")
    except (netns.NetnsError, OSError, RuntimeError, xscreen.DisplayError) as e:
        say(f"the demo could not run: {e}")
    finally:
        xscreen.stop(redirection)
        xscreen.stop(xvfb)
        shutil.rmtree(folder, ignore_errors=True)
    return outcome


if __name__ == "__main__":
    sys.exit(main())
