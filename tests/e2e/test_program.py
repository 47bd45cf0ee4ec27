"""End to end: the real program, DuvOdedov2.exe, under Wine in a network namespace of this module's
own (one Wine server for the module): one instance per machine, the switches, the hidden dialog's
update flow against a fake web API with a stand-in launcher, the start failure, the exit, and a phone
that pairs with the code the pairing window shows and pings the program."""

import shutil
import subprocess
import time

import pytest

from lab import fake_web, programproc
from lab.fake_web import Reply
from lab.phone.sim import Phone, check_login_reply
from lab.program_fixtures import lab_fixture

START_TIMEOUT = 90.0  # the first start in a fresh prefix is slow
VENDOR_SITE = "https://vendor.test"
FALLBACK_VERSION_FILE = VENDOR_SITE + "/remotetray/NvVersion.ini"  # language "en": the vendor's file
OWN_VERSION = "2.0.0.1"


lab = lab_fixture("program")


@pytest.fixture(scope="module")
def web(lab):
    server = fake_web.FakeWebApi(lab.ns)
    yield server
    server.stop()


@pytest.fixture
def fresh(lab, web):
    """Clean program state before and after a test; returns a function that writes the settings (the
    fake web API is the web service unless told otherwise)."""
    web.routes.clear()

    def _prepare(**settings):
        values = {"WebApiUrl": web.base(), "VendorDownloadUrl": VENDOR_SITE}
        values.update(settings)
        database_folder = values.pop("database_folder", False)
        return lab.reset_state(values, database_folder=database_folder)

    _prepare()
    yield _prepare
    lab.stop_all()


def version_reply(max_ver, min_ver, link="https://dl.test/remotetray/NvVersion.ini"):
    body = (f"<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><max_ver>{max_ver}</max_ver>"
            f"<min_ver>{min_ver}</min_ver><app_link>{link}</app_link></root>").encode()
    return Reply(200, "text/xml", body)


def running_instances(lab):
    return {w.pid for w in lab.dialogs()}


def wait_exit(proc, timeout):
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


# --- one instance, switches ------------------------------------------------------------------------

def test_tray_start_stays_hidden_and_a_second_start_shows_it(lab, fresh):
    first = lab.start("/tray")
    assert lab.wait_listening(START_TIMEOUT), "the controller did not start (no phone port)"
    dialog = lab.wait_window(programproc.DIALOG_CLASS, visible=None)
    assert dialog is not None and not dialog.visible, "the hidden dialog must never be shown"
    assert not lab.find(programproc.MAIN_CLASS, visible=True), "with /tray the main window stays hidden"

    # A second start with a tail that is not a one-shot switch ("/tray" too) activates the first and ends.
    for tail in ("/tray", "/TRAY"):
        second = lab.start(tail)
        assert wait_exit(second, 60) == 0, f"the second start with {tail!r} did not end by itself"
        shown = lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=30)
        assert shown is not None, f"the running instance did not show its main window after {tail!r}"
        assert running_instances(lab) == {dialog.pid}
        lab.probe("close", shown.hwnd)  # closing the main window only hides it
        assert lab.wait_for(lambda: not lab.find(programproc.MAIN_CLASS, visible=True), 20)
    assert first.poll() is None, "the first instance must keep running"
    assert lab.close_program(first) == 0


@pytest.mark.parametrize("tail", ["/tray ", "/TRAY", "/tray /direziraz", ""])
def test_not_the_tray_switch_shows_the_main_window(lab, fresh, tail):
    proc = lab.start(tail)
    main = lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=START_TIMEOUT)
    assert main is not None, f"tail {tail!r}: the main window was not shown after the start"
    assert lab.wait_listening(30), "the controller did not start (no phone port)"
    texts = [c.text for c in lab.children(main.hwnd)]
    assert "Phone : Not connected" in texts, texts  # the status strip of a running controller
    assert lab.close_program(proc) == 0


def test_registration_switches_leave_a_running_instance_alone(lab, fresh):
    first = lab.start("/tray")
    assert lab.wait_listening(START_TIMEOUT)
    for tail in ("/reg", "/tcpreg"):
        one_shot = lab.start(tail)
        assert wait_exit(one_shot, 60) == 0, f"{tail} did not end by itself"
    time.sleep(2)  # an activation would have shown the main window by now
    assert not lab.find(programproc.MAIN_CLASS, visible=True), "a one-shot switch must not activate the instance"
    assert first.poll() is None and len(running_instances(lab)) == 1
    assert lab.close_program(first) == 0


def test_unreg_removes_the_settings_file_and_the_database(lab, fresh):
    data = lab.data_folder()
    (data / "vuzerurid.sqlite").write_bytes(b"stand-in database")
    (data / "norvale.GUID").write_bytes("kept".encode("utf-16-le"))
    proc = lab.start("/unreg")
    assert wait_exit(proc, 60) == 0
    assert not (data / "vuzerurid.ini").exists()
    assert not (data / "vuzerurid.sqlite").exists()
    assert (data / "norvale.GUID").exists(), "only the settings file and the database go"
    assert not lab.dialogs()


def test_simultaneous_starts_leave_one_instance(lab, fresh):
    procs = [lab.start("/direziraz") for _ in range(4)]
    assert lab.wait_listening(START_TIMEOUT)
    # Three of the four end by themselves; the one that runs on is not waited for.
    lab.wait_for(lambda: sum(p.poll() is not None for p in procs) >= 3, 60)
    ended = [p.poll() for p in procs]
    running = [p for p in procs if p.poll() is None]
    assert len(running) == 1, f"exit codes {ended}: {len(running)} instances run"
    time.sleep(1)
    assert len(running_instances(lab)) == 1
    assert lab.close_program(running[0]) == 0


def test_buildinfo_leaves_the_nv_file(lab, fresh):
    temp = lab.temp_folder()
    before = set(temp.glob("NV*.tmp")) if temp.exists() else set()
    proc = lab.start("/buildinfo")
    assert wait_exit(proc, 60) == 0
    made = set(temp.glob("NV*.tmp")) - before
    assert len(made) == 1, f"new NV files: {made}"
    content = made.pop().read_bytes()
    assert content == b"Protocol : V1.6\r\nDate : 20170602"
    assert len(content) == 32
    assert not lab.dialogs(), "a one-shot switch must not start the program"


def test_the_build_tree_runs_as_built(lab, fresh):
    # build/windows/app/DuvOdedov2.exe itself, with the language libraries the build lays beside it
    proc = lab.start("/tray", program=programproc.PROGRAM)
    assert lab.wait_listening(START_TIMEOUT), "the program of the build tree did not start"
    assert lab.dialogs(), "no hidden dialog"
    assert lab.close_program(proc) == 0


PROMOTION_CLASS = "DuvOdedov2Promotion"


def test_a_second_start_during_the_network_wait_shows_the_promotion(lab, fresh):
    # A first run (no promotion seen yet) on a PC that reports no connection: the program waits for the
    # network (held long here), the controller has not started when the user starts the program again.
    fresh(ShowMobilePromotion="")
    lab.ns.ip("route", "del", "default")
    try:
        first = lab.start("/tray", switches={"DUV_TEST_NETWORK_GRACE_MS": "300000"})
        assert lab.wait_window(programproc.DIALOG_CLASS, visible=None, timeout=START_TIMEOUT)
        second = lab.start("/tray")
        assert wait_exit(second, 60) == 0
        promotion = lab.wait_window(PROMOTION_CLASS, visible=True, timeout=30)
        assert promotion is not None, "the first showing must be the promotion, also before the controller starts"
        assert not lab.find(programproc.MAIN_CLASS, visible=True)
        assert lab.listening_ports() == [], "the controller started: the case did not happen"
        assert lab.click(promotion, 26230)  # its close button: the main window comes where it stood
        assert lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=30) is not None
        assert "ShowMobilePromotion=N" in lab.settings_text()
        assert lab.close_program(first) == 0
    finally:
        lab.ns.ip("route", "add", "default", "via", "10.83.0.2", "dev", "duvlan0")


# --- the update check ------------------------------------------------------------------------------

def test_up_to_date_records_the_check_and_starts(lab, fresh, web):
    web.routes["/auth/auth.zun"] = version_reply(OWN_VERSION, "1.0")
    proc = lab.start("/tray")
    assert lab.wait_listening(START_TIMEOUT)
    asked = web.wait_request("/auth/auth.zun", 5)
    assert asked == "/auth/auth.zun?apptype=3&ostype=2&market=zuntv&devicemodel=window"
    assert "ForceUpdateCheckDate=" in lab.settings_text()
    assert not lab.launcher_logs()
    assert lab.close_program(proc) == 0


@pytest.mark.parametrize("reply", [Reply(404, "text/plain", b"no"), Reply(200, "text/xml", b""),
                                   Reply(200, "text/xml", b"<root><max_ver>9</max_ver><min_ver>9</min_ver></root>")])
def test_a_failed_check_starts_without_recording(lab, fresh, web, reply):
    web.routes["/auth/auth.zun"] = reply
    proc = lab.start("/tray")
    assert lab.wait_listening(START_TIMEOUT)
    assert web.wait_request("/auth/auth.zun", 5)
    assert "ForceUpdateCheckDate" not in lab.settings_text()
    assert not lab.find(title=programproc.MESSAGE_BOX_TITLE)
    assert lab.close_program(proc) == 0


def test_a_plain_http_update_source_is_refused(lab, fresh):
    # The web API on plain http at an address of this test's own namespace that is not loopback: anyone on
    # the path could answer, so the program asks it nothing (neither the update check nor the relay) and
    # starts as after a failed check. The server would demand an update.
    lab.ns.ip("link", "add", "duvplain0", "type", "veth", "peer", "name", "duvplain1")
    try:
        lab.ns.ip("addr", "add", "10.77.0.1/32", "dev", "duvplain0")
        lab.ns.ip("link", "set", "duvplain0", "up")
        lab.ns.ip("link", "set", "duvplain1", "up")
        server = fake_web.FakeWebApi(lab.ns, host="10.77.0.1")
        try:
            server.routes["/auth/auth.zun"] = version_reply("9.9.9.9", "9.9.9.9")
            fresh(WebApiUrl=server.base())
            proc = lab.start("/tray")
            assert lab.wait_listening(START_TIMEOUT)
            time.sleep(2)  # the relay client's first look-up comes right after the start
            assert server.requests() == []
            assert "ForceUpdateCheckDate" not in lab.settings_text()
            assert not lab.find(title=programproc.MESSAGE_BOX_TITLE)
            assert not lab.launcher_logs()
            assert lab.close_program(proc) == 0
        finally:
            server.stop()
    finally:
        lab.ns.ip("link", "del", "duvplain0")


def test_a_deep_player_reply_from_another_process_harms_nothing(lab, fresh):
    # 60,000 nested elements by WM_COPYDATA to the players' windows, which live on the user-interface
    # thread: that thread used to end on it, taking every window with it while the process listened on.
    proc = lab.start("/tray")
    port = lab.wait_listening(START_TIMEOUT)
    assert port
    window = lab.wait_window("DuvOdedov2_DirEzirazController", visible=None, timeout=30)
    assert window is not None, "no video player controller window"
    assert lab.probe("deepxml", window.hwnd, "direziraz", 60000) == (0, "sent\n")
    dialog = lab.wait_window(programproc.DIALOG_CLASS, visible=None, timeout=10)
    assert dialog is not None, "the hidden dialog is gone"
    # The phone is still served: it pairs with the code the popup shows, and pings.
    phone = Phone(port, answer_pings=True)
    lab.ns.call(phone.connect)
    try:
        def shown_code():
            return lab.shown_code(30)
        phone.pair(shown_code, timeout=30)
        pong, _ = phone.ping(timeout=30)
        assert pong["cmd"] == "pong"
    finally:
        phone.close()
    assert lab.close_program(proc) == 0


@pytest.mark.parametrize("link", ["data folder", "files"])
def test_unreg_never_follows_a_link_in_the_data_folder(lab, fresh, tmp_path, link):
    # "/unreg" runs elevated, in a folder the user can change: files of the same names reached through a
    # link put in place of the data folder or of the files are not the program's, and stay.
    data = lab.data_folder()
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    names = ("vuzerurid.ini", "vuzerurid.sqlite")
    for name in names:
        (elsewhere / name).write_bytes(b"not the program's")
    try:
        if link == "data folder":
            shutil.rmtree(data)
            data.symlink_to(elsewhere, target_is_directory=True)
        else:
            for name in names:
                (data / name).unlink(missing_ok=True)
                (data / name).symlink_to(elsewhere / name)
        proc = lab.start("/unreg")
        assert wait_exit(proc, 60) == 0
        for name in names:
            assert (elsewhere / name).read_bytes() == b"not the program's", name
    finally:
        if data.is_symlink():
            data.unlink()
            data.mkdir()


def answer_prompt(lab, button):
    box = lab.wait_window(title=programproc.MESSAGE_BOX_TITLE, timeout=START_TIMEOUT)
    assert box is not None, "no update prompt"
    if button == "x":
        lab.probe("close", box.hwnd)
    else:
        assert lab.answer_message_box(box, button)
    return box


@pytest.mark.parametrize("answer", ["no", "close", "x"])
def test_an_offered_update_declined_starts_the_controller(lab, fresh, web, answer):
    web.routes["/auth/auth.zun"] = version_reply("9.0", "1.0")
    proc = lab.start("/tray")
    answer_prompt(lab, {"no": programproc.MESSAGE_SECOND_BUTTON, "close": programproc.MESSAGE_CLOSE_BUTTON,
                        "x": "x"}[answer])
    assert lab.wait_listening(60), "declining the update must start the controller"
    assert proc.poll() is None
    assert not lab.launcher_logs()
    assert lab.close_program(proc) == 0


@pytest.mark.parametrize("link,version_file", [
    ("https://dl.test/remotetray/NvVersion.INI", "https://dl.test/remotetray/NvVersion.INI"),
    ("https://dl.test/setup.exe", FALLBACK_VERSION_FILE),
    ("https://dl.test/a&amp;b.ini", FALLBACK_VERSION_FILE),
    ("http://dl.test/NvVersion.ini", FALLBACK_VERSION_FILE),
])
def test_an_accepted_update_hands_over_to_the_launcher_and_ends(lab, fresh, web, link, version_file):
    web.routes["/auth/auth.zun"] = version_reply("9.0", "1.0", link)
    proc = lab.start("/tray")
    answer_prompt(lab, programproc.MESSAGE_FIRST_BUTTON)  # "Yes"
    assert wait_exit(proc, 30) == 0, "the program must end after handing over"
    logs = lab.wait_for(lab.launcher_logs, 30)
    assert logs, "the launcher was not started"
    (lines,) = logs.values()
    assert len(lines) == 1
    expected = (" <RERIRURODA_PARAM Command='install' ProgramID='DUVODEDOV2' SilentInstall='0' ForceCheck='1'"
                f"VersionFileURL='{version_file}' CheckMinorVersion='1' IniFileName='")
    assert expected in lines[0], lines[0]
    assert lines[0].endswith("ReRiruroda_Global.ini' />"), lines[0]
    assert lab.listening_ports() == []


def test_a_required_update_runs_the_launcher_and_ends(lab, fresh, web):
    web.routes["/auth/auth.zun"] = version_reply("9.0", "9.0")
    proc = lab.start("/tray")
    box = answer_prompt(lab, programproc.MESSAGE_FIRST_BUTTON)  # "OK"
    assert box is not None
    assert wait_exit(proc, 30) == 0
    logs = lab.wait_for(lab.launcher_logs, 30)
    assert logs and "Command='install'" in list(logs.values())[0][0]
    assert lab.listening_ports() == []


# --- start failure and exit ------------------------------------------------------------------------

def test_controller_start_failure_shows_both_codes_and_ends(lab, fresh):
    fresh(database_folder=True, WebApiUrl="")
    proc = lab.start("/tray")
    box = lab.wait_window(title=programproc.MESSAGE_BOX_TITLE, timeout=START_TIMEOUT)
    assert box is not None, "no start-failure message"
    texts = [c.text for c in lab.children(box.hwnd)]
    assert any(" [10:" in t and t.endswith("]") for t in texts), texts
    assert lab.answer_message_box(box, programproc.MESSAGE_FIRST_BUTTON)
    assert wait_exit(proc, 30) == 0
    assert lab.listening_ports() == []


def test_exit_closes_open_message_boxes_and_ends_quickly(lab, fresh, web):
    web.routes["/auth/auth.zun"] = version_reply("9.0", "1.0")
    proc = lab.start("/tray")
    assert lab.wait_window(title=programproc.MESSAGE_BOX_TITLE, timeout=START_TIMEOUT)
    started = time.monotonic()
    assert lab.close_program(proc, timeout=15) == 0, "the program did not end with a prompt open"
    assert time.monotonic() - started < 15
    assert not lab.find(title=programproc.MESSAGE_BOX_TITLE)
    assert not lab.launcher_logs(), "a prompt closed by the exit is no consent"


# --- a phone ---------------------------------------------------------------------------------------

def test_a_phone_pairs_with_the_shown_code_and_pings(lab, fresh):
    proc = lab.start("/tray")
    port = lab.wait_listening(START_TIMEOUT)
    assert port

    def shown_code():
        window = lab.wait_window(programproc.AUTH_CLASS, visible=True, timeout=30)
        assert window is not None, "no pairing window"
        code = lab.shown_code(10)
        assert code, "the pairing window shows no code"
        return code

    phone = Phone(port, answer_pings=True)
    lab.ns.call(phone.connect)
    try:
        phone.pair(shown_code, timeout=30)
        pong, _ = phone.ping(timeout=30)
        assert pong["cmd"] == "pong"
        assert lab.popup_gone(20), \
            "the pairing window must go once the phone is in"
    finally:
        phone.close()
    assert lab.close_program(proc) == 0


def test_cancel_in_the_pairing_window_refuses_the_phone(lab, fresh):
    proc = lab.start("/tray")
    port = lab.wait_listening(START_TIMEOUT)
    assert port
    phone = Phone(port)
    lab.ns.call(phone.connect)
    try:
        check_login_reply(phone.login(timeout=30), "3")
        window = lab.wait_window(programproc.AUTH_CLASS, visible=True, timeout=30)
        assert window is not None, "no pairing window"
        tiles = [c for c in lab.children(window.hwnd) if len(c.text) == 4 and c.text.isdigit()]
        assert tiles and tiles[0].text == window.text, "the key row shows the window's code"
        cancel = [c for c in lab.children(window.hwnd) if c.text == "Cancel"]
        assert len(cancel) == 1 and cancel[0].visible
        assert lab.click(window, 1032)
        check_login_reply(phone.expect("login", 30), "7")
        assert lab.popup_gone(20), \
            "the pairing window must go once the pairing is cancelled"
    finally:
        phone.close()
    assert lab.close_program(proc) == 0
