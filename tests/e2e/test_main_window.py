"""End to end: the main window of the real program under Wine (one program run for the module, a
second start only for the remembered position): the tabs and their pages, the keyboard (Ctrl+Tab between
the tabs, Tab through the controls, typed as a user types them), the status strip that follows a phone's
session, the dark overlay while the pairing popup is up, closing that only hides, the live language
switch, and the window's position across a restart."""

import pytest

from lab import fake_web, programproc
from lab.fake_web import Reply
from lab.phone.sim import Phone
from lab.program_fixtures import lab_fixture

START_TIMEOUT = 90.0
TABS = {1001: "VuzEruridPairingWnd", 1002: "VuzEruridSettingsWnd", 1003: "VuzEruridHelpWnd",
        1004: "VuzEruridAboutWnd"}
EN_TABS = {1001: "Connect", 1002: "Settings", 1003: "Help", 1004: "About"}
KO_TABS = {1001: "연결", 1002: "설정", 1003: "도움말", 1004: "정보"}
OVERLAY_TITLE = "VuzErurid Message Wnd"
COMMAND_SHOW = 32771
PHONE_NAME = "Hall Phone 7"


lab = lab_fixture("mainwnd", prefix="duvmain")


@pytest.fixture(scope="module")
def program(lab):
    """The program started once (not in the tray), its web API answering that it is up to date."""
    web = fake_web.FakeWebApi(lab.ns)
    web.routes["/auth/auth.zun"] = Reply(200, "text/xml", b"<root><max_ver>1.0</max_ver><min_ver>1.0</min_ver>"
                                                          b"<app_link>https://dl.test/x.ini</app_link></root>")
    lab.reset_state({"WebApiUrl": web.base()})
    proc = lab.start()
    port = lab.wait_listening(START_TIMEOUT)
    main = lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=START_TIMEOUT)
    yield {"proc": proc, "port": port, "main": main, "web": web}
    lab.stop_all()
    web.stop()


def child_by_id(lab, main, control_id):
    code, out = lab.probe("children", main.hwnd)
    for line in out.splitlines():
        fields = line.split("\t")
        if len(fields) >= 5 and fields[1] == str(control_id):
            return programproc.Window([fields[0], "0", fields[2], fields[3], fields[4]])
    return None


def enabled(lab, window):
    return lab.probe("enabled", window.hwnd)[1].strip() == "1"


def rect(lab, window):
    return tuple(int(v) for v in lab.probe("rect", window.hwnd)[1].split())


def visible_pages(lab, main):
    names = set(TABS.values())
    return {c.text for c in lab.children(main.hwnd) if c.text in names and c.visible}


def status_text(lab, main):
    strip = [c for c in lab.children(main.hwnd)
             if c.cls == "VuzEruridViewWnd" and c.text.startswith(("Phone :", "휴대폰 :"))]
    return strip[0].text if strip else None


def overlay(lab, pid):
    found = [w for w in lab.find(title=OVERLAY_TITLE) if w.pid == pid and w.cls == "VuzEruridViewWnd"]
    return found[0] if found else None


def show_main(lab):
    for dialog in lab.dialogs():
        lab.probe("click", dialog.hwnd, COMMAND_SHOW)
    return lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=20)


def test_the_window_its_size_and_the_first_tab(lab, program):
    main = program["main"]
    assert main is not None, "the main window was not shown after the start"
    left, top, right, bottom = rect(lab, main)
    assert (right - left, bottom - top) == (600, 565)
    assert main.text == "DuvOdedov2"
    for control_id, label in EN_TABS.items():
        tab = child_by_id(lab, main, control_id)
        assert tab is not None and tab.text == label and tab.visible, (control_id, tab)
    assert visible_pages(lab, main) == {TABS[1001]}
    assert not enabled(lab, child_by_id(lab, main, 1001)), "the selected tab is shown disabled"
    assert status_text(lab, main) == "Phone : Not connected"


def test_tabs_switch_pages_and_the_selected_tab_stays(lab, program):
    main = program["main"]
    for control_id in (1003, 1003, 1002, 1004, 1004, 1001):
        assert lab.click(main, control_id)
        assert lab.wait_for(lambda: visible_pages(lab, main) == {TABS[control_id]}, 10), \
            f"tab {control_id}: pages shown {visible_pages(lab, main)}"
        states = {other: enabled(lab, child_by_id(lab, main, other)) for other in TABS}
        assert states == {other: other != control_id for other in TABS}, (control_id, states)


def keys(lab, window, *names):
    """Types the keys into the window (win_probe keys: the window to the foreground, then SendInput)."""
    code, _ = lab.probe("keys", window.hwnd, *names)
    assert code == 0, f"keys {names} could not be typed: {lab.probe_errors}"


def focused(lab, window):
    """(control id, window text) of the control that has the keyboard focus in the window's thread."""
    fields = lab.probe("focus", window.hwnd)[1].strip().split("\t")
    return (int(fields[1]), programproc.unescape(fields[3]) if len(fields) > 3 else "") if len(fields) > 1 else None


def test_ctrl_tab_switches_the_tabs_from_the_keyboard(lab, program):
    main = show_main(lab)
    assert lab.click(main, 1001)
    assert lab.wait_for(lambda: visible_pages(lab, main) == {TABS[1001]}, 10)
    # Ctrl+Tab forward round the row, Ctrl+Shift+Tab back; Ctrl+Page Down and Up the same
    for chord, control_id in (("ctrl+tab", 1002), ("ctrl+tab", 1003), ("ctrl+tab", 1004), ("ctrl+tab", 1001),
                              ("ctrl+shift+tab", 1004), ("ctrl+pgup", 1003), ("ctrl+pgdn", 1004),
                              ("ctrl+shift+tab", 1003), ("ctrl+shift+tab", 1002), ("ctrl+shift+tab", 1001)):
        keys(lab, main, chord)
        assert lab.wait_for(lambda: visible_pages(lab, main) == {TABS[control_id]}, 10), \
            f"{chord} to {control_id}: pages shown {visible_pages(lab, main)}"
        states = {other: enabled(lab, child_by_id(lab, main, other)) for other in TABS}
        assert states == {other: other != control_id for other in TABS}, (chord, control_id, states)
    assert main.text == "DuvOdedov2" and lab.find(programproc.MAIN_CLASS, visible=True), "the window stays"


def test_tab_goes_through_the_tabs_the_page_and_the_caption(lab, program):
    # On the settings page (its controls as the page has them at the start: the code, folder and folder
    # button fields disabled). Tab order: the other tabs, the page's controls from the top (the paired
    # phones' button at the end of its row), the caption's
    # minimise and close buttons, and round again.
    main = show_main(lab)
    assert lab.click(main, 1002)
    assert lab.wait_for(lambda: visible_pages(lab, main) == {TABS[1002]}, 10)
    expected = [(1001, "Connect"), (1003, "Help"), (1004, "About"), (None, "Start with Windows"),
                (None, "Ask for a code only from new phones"), (1320, "Paired phones (0)"), (None, "Use a fixed code"),
                (None, "Video"),
                (None, "Music"), (1298, None), (1313, None), (None, "_"), (None, "X")]

    def matches(found, want):
        return found is not None and (want[0] is None or found[0] == want[0]) and \
            (want[1] is None or found[1] == want[1])

    passed = []
    for _ in range(len(expected) + 1):  # to the first tab, from wherever the focus is
        keys(lab, main, "tab")
        passed.append(lab.wait_for(lambda: focused(lab, main), 5))
        if matches(passed[-1], expected[0]):
            break
    else:
        pytest.fail(f"Tab never reached the first tab: {passed} ({lab.probe_errors.strip()})")
    seen = [focused(lab, main)]
    for _ in range(len(expected)):
        keys(lab, main, "tab")
        seen.append(lab.wait_for(lambda: focused(lab, main), 5))
    assert all(matches(found, want) for found, want in zip(seen, expected + expected[:1])), repr(seen)
    assert lab.find(programproc.MAIN_CLASS, visible=True), "Tab never closes the window"
    assert lab.click(main, 1001)


def test_a_phone_session_in_the_status_strip_and_the_overlay(lab, program):
    main, proc = program["main"], program["proc"]
    own_pid = main.pid
    dim = overlay(lab, own_pid)
    assert dim is not None and not dim.visible, "the overlay exists hidden"
    phone = Phone(program["port"], name=PHONE_NAME, answer_pings=True)
    lab.ns.call(phone.connect)
    try:
        def shown_code():
            code = lab.shown_code(30)
            assert code, "the pairing popup shows no code"
            # the popup is up over the shown main window: the overlay covers it exactly
            dim = lab.wait_for(lambda: (lambda o: o if o and o.visible else None)(overlay(lab, own_pid)), 10)
            assert dim is not None, "no overlay while the pairing popup is up"
            assert rect(lab, dim) == rect(lab, main)
            return code

        phone.pair(shown_code, timeout=30)
        assert lab.wait_for(lambda: status_text(lab, main) == f"Phone : {PHONE_NAME}", 20), status_text(lab, main)
        assert lab.wait_for(lambda: not overlay(lab, own_pid).visible, 20), "the overlay stayed after the pairing"
    finally:
        phone.close()
    assert lab.wait_for(lambda: status_text(lab, main) == "Phone : Not connected", 20), status_text(lab, main)
    assert proc.poll() is None


def test_showing_the_window_while_the_popup_is_up_brings_the_overlay(lab, program):
    main = program["main"]
    lab.probe("close", main.hwnd)
    assert lab.wait_for(lambda: not lab.find(programproc.MAIN_CLASS, visible=True), 20), "closing only hides"
    assert program["proc"].poll() is None
    phone = Phone(program["port"], name="Second Phone")
    lab.ns.call(phone.connect)
    try:
        phone.send(phone.login_request())
        assert lab.wait_window(programproc.AUTH_CLASS, visible=True, timeout=30), "no pairing popup"
        assert not overlay(lab, main.pid).visible, "no overlay over a hidden main window"
        assert show_main(lab) is not None
        dim = lab.wait_for(lambda: (lambda o: o if o and o.visible else None)(overlay(lab, main.pid)), 10)
        assert dim is not None, "showing the main window under the popup must bring the overlay"
        assert rect(lab, dim) == rect(lab, main)
        # the overlay follows the window
        lab.probe("move", main.hwnd, 20, 30)
        assert lab.wait_for(lambda: rect(lab, overlay(lab, main.pid))[:2] == (20, 30), 10)
    finally:
        phone.close()
    assert lab.wait_for(lambda: not overlay(lab, main.pid).visible, 30), "the overlay stayed after the phone left"


def test_the_language_switches_live(lab, program):
    main = program["main"]
    (dialog,) = lab.dialogs()

    def tab_texts():
        return {i: (child_by_id(lab, main, i) or programproc.Window(["0"])).text for i in EN_TABS}

    korean = None
    for command in (33000, 33001):  # the libraries' order of registration is the folder's
        lab.probe("post", dialog.hwnd, 0x0111, command, 0)
        if lab.wait_for(lambda: tab_texts() == KO_TABS, 5):
            korean = command
            break
    assert korean is not None, f"no language command made the tabs Korean: {tab_texts()}"
    assert status_text(lab, main) == "휴대폰 : 연결 안 됨"
    assert main.text == "DuvOdedov2"
    english = 33001 if korean == 33000 else 33000
    lab.probe("post", dialog.hwnd, 0x0111, english, 0)
    assert lab.wait_for(lambda: tab_texts() == EN_TABS, 10), tab_texts()
    assert status_text(lab, main) == "Phone : Not connected"


def test_the_position_is_remembered_across_a_restart(lab, program):
    main = show_main(lab)
    assert main is not None
    lab.probe("move", main.hwnd, 37, 41)
    assert lab.wait_for(lambda: rect(lab, main)[:2] == (37, 41), 10)
    assert lab.close_program(program["proc"]) == 0
    assert "LastMainDlgPos" in lab.settings_text()
    again = lab.start()
    assert lab.wait_listening(START_TIMEOUT)
    shown = lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=START_TIMEOUT)
    assert shown is not None
    assert rect(lab, shown) == (37, 41, 37 + 600, 41 + 565)
    assert lab.close_program(again) == 0
