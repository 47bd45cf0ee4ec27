"""End to end: the power count-down popup of the real program, DuvOdedov2.exe, under Wine in a network
namespace of this module's own (one program run for the module). A simulated phone pairs and asks for a
power-off or a restart; the popup comes up counting down from 30 and the user at the PC answers with its
buttons. The program's power actions go to the lab's log (programproc.POWER_LOG_SWITCH): nothing here
ever switches anything off, the log shows what would have been done."""

import re
import time

import pytest

from lab import programproc
from lab.phone.sim import Phone
from lab.program_fixtures import lab_fixture

START_TIMEOUT = 90.0
EXECUTE_ID = 1048
CANCEL_ID = 1049


lab = lab_fixture("power")


@pytest.fixture(scope="module")
def program(lab):
    """The program, started once for the module, without web services; returns its phone port."""
    lab.reset_state({"WebApiUrl": ""})
    assert lab.power_actions() == []
    proc = lab.start("/tray")
    port = lab.wait_listening(START_TIMEOUT)
    assert port, "the program does not listen for phones"
    yield port
    assert lab.close_program(proc) == 0


def shown_code(lab):
    assert lab.wait_window(programproc.AUTH_CLASS, visible=True, timeout=30), "no pairing window"
    code = lab.shown_code(10)
    assert code, "the pairing window shows no code"
    return code


@pytest.fixture
def phone(lab, program):
    """A new phone paired with the program (the pairing window gone again)."""
    phone = Phone(program)
    lab.ns.call(phone.connect)
    try:
        phone.pair(lambda: shown_code(lab), timeout=30)
        assert lab.popup_gone(20)
        yield phone
    finally:
        phone.close()


def power_message(phone, timeout=10.0):
    """The next message for the PC's own target, passing over pings and the players' reports."""
    deadline = time.monotonic() + timeout
    while True:
        message = phone.recv(max(deadline - time.monotonic(), 0.001))
        if message.get("cmd") == "ping":
            phone.send({"cmd": "pong", "targetapp": "vuzerurid",
                        "param": {"pingid": message.get("param", {}).get("pingid", "")}})
            continue
        if message.get("targetapp") != "vuzerurid":
            continue
        return message["cmd"], message.get("param", {})


def popup(lab):
    window = lab.wait_window(programproc.POWER_CLASS, visible=True, timeout=30)
    assert window is not None, "no power popup"
    return window


def shown_count(text):
    """The number the popup shows (the start of its second line)."""
    lines = text.split("\n")
    match = re.match(r"(\d+)", lines[1]) if len(lines) > 1 else None
    assert match, f"no count in {text!r}"
    return int(match.group(1))


def popup_text(lab):
    texts = [w.text for w in lab.find(programproc.POWER_CLASS, visible=True)]
    return texts[0] if texts else None


def test_cancel_at_the_pc_tells_the_phone_and_powers_nothing(lab, phone):
    phone.send({"cmd": "poweroff", "targetapp": "vuzerurid", "param": {}})
    window = popup(lab)
    lines = window.text.split("\n")
    assert lines[0] == "Your phone asked to shut down this PC"
    first = shown_count(window.text)
    assert 26 <= first <= 30, window.text
    assert lines[1] == f"{first} seconds until it shuts down"
    assert lines[2] == "Save your work, or press Cancel to keep the PC on."
    buttons = {c.text: c for c in lab.children(window.hwnd) if c.cls != "VuzEruridViewWnd"}
    assert buttons["Shut down now"].visible and buttons["Cancel"].visible

    # The phone hears every second from 29 down; the popup shows the same count.
    assert power_message(phone) == ("poweroff", {"state": "run", "count": "29"})
    assert power_message(phone) == ("poweroff", {"state": "run", "count": "28"})
    later = shown_count(lab.wait_for(lambda: popup_text(lab), 5))
    assert later <= 28 and later <= first, (first, later)

    assert lab.click(window, CANCEL_ID)
    while True:  # the seconds that passed before the click arrived
        message = power_message(phone)
        if message[1].get("state") != "run":
            break
    assert message == ("poweroff", {"state": "cancel"})
    assert lab.wait_for(lambda: not lab.find(programproc.POWER_CLASS, visible=True), 20), "the popup stays"
    # The session goes on, and nothing is carried out.
    pong, _ = phone.ping(timeout=10)
    assert pong["cmd"] == "pong"
    phone.send({"cmd": "poweroff", "targetapp": "vuzerurid", "param": {"action": "execute"}})  # too late
    phone.send({"cmd": "exetimer", "targetapp": "vuzerurid", "param": {"action": "state"}})
    assert power_message(phone) == ("exetimer", {"action": "none"})
    assert lab.power_actions() == []


def test_execute_at_the_pc_powers_off_after_the_session_closed(lab, phone):
    phone.send({"cmd": "reboot", "targetapp": "vuzerurid", "param": {}})
    window = popup(lab)
    assert window.text.split("\n")[0] == "Your phone asked to restart this PC"
    assert power_message(phone) == ("reboot", {"state": "run", "count": "29"})
    # A power-off while the restart counts: the popup switches and counts from 30 again.
    phone.send({"cmd": "poweroff", "targetapp": "vuzerurid", "param": {}})
    switched = lab.wait_for(lambda: (popup_text(lab) or "").startswith("Your phone asked to shut down"), 10)
    assert switched
    assert shown_count(popup_text(lab)) >= 27

    assert lab.click(window, EXECUTE_ID)
    while True:
        message = power_message(phone)
        if message[1].get("state") != "run":
            break
    assert message == ("poweroff", {"state": "execute"})
    assert power_message(phone) == ("disconnect", {"closewait": "300"})
    assert lab.power_actions() == [], "powered before the session closed"
    assert phone.wait_closed(10.0), "the program must end the session"
    assert lab.wait_for(lambda: lab.power_actions(), 10) == ["poweroff"]
    assert not lab.find(programproc.POWER_CLASS, visible=True)


def test_escape_cancels_the_count_down_like_the_cancel_button(lab, phone):
    done_before = lab.power_actions()  # what the tests before this one carried out
    phone.send({"cmd": "sleep", "targetapp": "vuzerurid", "param": {}})
    window = popup(lab)
    assert window.text.split("\n")[0] == "Your phone asked to put this PC to sleep"
    assert power_message(phone) == ("sleep", {"state": "run", "count": "29"})
    # The user clicks on the popup (it came up without the focus) and presses Escape: win_probe brings it
    # to the foreground and types the key.
    code, _ = lab.probe("keys", window.hwnd, "esc")
    assert code == 0, f"Escape could not be typed: {lab.probe_errors}"
    while True:
        message = power_message(phone)
        if message[1].get("state") != "run":
            break
    assert message == ("sleep", {"state": "cancel"})
    assert lab.wait_for(lambda: not lab.find(programproc.POWER_CLASS, visible=True), 20), "the popup stays"
    pong, _ = phone.ping(timeout=10)
    assert pong["cmd"] == "pong", "the session goes on"
    assert lab.power_actions() == done_before, "Escape carried something out"
