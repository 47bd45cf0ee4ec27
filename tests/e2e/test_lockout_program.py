"""End to end, on the real program (DuvOdedov2.exe under Wine): the owner is never locked out. The program
runs in one network namespace and the phones in another, joined by veth pairs (netns.Lan); one program
run for the module, whose tests build on each other in this order:

- a paired phone whose link went down while it reset its end takes its stale session back at once;
- a stranger's waiting pairing gives way to the owner's known phone, and the pairing popup goes;
- ten wrong codes pause pairing: the pairing page says until when and why, counts the pairings that
  failed, and its button resumes pairing;
- the settings page lists the paired phones; removing the one in session disconnects it, and it must
  pair again."""

import time

import pytest

from lab import host_db
from lab import pairing_page as pp
from lab import programproc
from lab.netns import PC_ADDRESS, PHONE_ADDRESS
from lab.phone.sim import Phone, check_login_reply, new_udid
from lab.program_fixtures import private_lan, require_windows

START_TIMEOUT = 120.0
SETTINGS_TAB, PAIRING_TAB = 1002, 1001
PAIRED_PHONES_BUTTON = 1320
PAIRED_PHONES_PAGE = "VuzEruridPairedPhonesWnd"
SETTINGS_PAGE = "VuzEruridSettingsWnd"
PHONES_LIST, PHONES_REMOVE, PHONES_BACK, PHONES_EMPTY = 1321, 1322, 1323, 1324
OWNER = new_udid("owner")


class World:
    def __init__(self, lan, lab):
        self.lan = lan
        self.lab = lab
        lab.reset_state()
        self.proc = lab.start()
        self.main = lab.wait_window(programproc.MAIN_CLASS, visible=True, timeout=START_TIMEOUT)
        assert self.main is not None, "the main window did not come up"
        self.port = lab.wait_listening(START_TIMEOUT)
        assert self.port, "the controller did not start (no phone port)"

    def probe(self, *args):
        return self.lab.probe(*args)[1]

    def phone(self, **kw):
        phone = Phone(self.port, host=PC_ADDRESS, **kw)
        self.lan.phone_connect(phone)
        return phone

    def shown_code(self):
        code = self.lab.shown_code(30)
        assert code, "the pairing popup shows no code"
        return code

    def popup_gone(self):
        return self.lab.popup_gone(20)

    def link(self, up):
        self.lan.phone.ip("link", "set", "phone0", "up" if up else "down")

    def tab(self, tab_id):
        self.lab.probe("click", self.main.hwnd, tab_id)

    def child(self, name, parent=None):
        return next((c for c in pp.children(self.probe, parent or self.main.hwnd) if c.text == name), None)


@pytest.fixture(scope="module")
def world(tmp_path_factory):
    require_windows(programproc.missing())
    with private_lan(prefix="duvlkp") as lan:
        # The system reports a connection only with a gateway: this one leads into the phone's
        # namespace, which passes nothing on.
        lan.pc.ip("route", "add", "default", "via", PHONE_ADDRESS, "dev", "pc0")
        lab = programproc.ProgramLab(tmp_path_factory.mktemp("lockout"), ns=lan.pc)
        try:
            w = World(lan, lab)
            yield w
            assert lab.close_program(w.proc) == 0, "the program did not end cleanly"
        finally:
            lab.close()


@pytest.fixture(scope="module")
def owner(world):
    """The owner's phone, paired once with the code of the popup."""
    with world.phone(udid=OWNER, name="Owner's Phone") as phone:
        phone.pair(world.shown_code)
    assert world.popup_gone()
    time.sleep(0.5)  # the PC notices the close
    return OWNER


def test_a_phone_whose_link_went_down_while_it_reset_gets_back_in(world, owner):
    phone = world.phone(udid=owner, name="Owner's Phone")
    check_login_reply(phone.login(), "0")
    phone.ping()
    world.link(False)
    try:
        phone.conn.abort()  # the reset never reaches the PC
    finally:
        world.link(True)
    time.sleep(1.0)
    with world.phone() as other:
        check_login_reply(other.login(), "5")  # the PC still holds the stale session
    with world.phone(udid=owner, name="Owner's Phone") as again:
        check_login_reply(again.login(), "0")  # ... which the same phone takes back at once
        again.ping()


def test_a_waiting_pairing_gives_way_to_the_owner(world, owner):
    time.sleep(0.5)
    with world.phone(udid=new_udid("stranger")) as stranger:
        check_login_reply(stranger.login(), "3")
        world.shown_code()
        with world.phone(udid=owner, name="Owner's Phone") as phone:
            check_login_reply(phone.login(), "0")
            check_login_reply(stranger.expect("login"), "5")
            assert world.popup_gone(), "the pairing popup stays up"
            phone.ping()


def _notice(world):
    window = world.child(pp.NOTICE)
    if window is None or not window.visible:
        return None
    return (pp.label(world.probe, window, pp.PAUSED_LABEL) or "", pp.label(world.probe, window, pp.FAILED_LABEL) or "")


def test_the_pairing_page_tells_of_a_pause_and_resumes_pairing(world, owner):
    time.sleep(0.5)
    world.tab(PAIRING_TAB)
    for _ in range(2):
        with world.phone(udid=new_udid("guesser")) as guesser:
            check_login_reply(guesser.login(), "3")
            wrong = f"{(int(world.shown_code()) + 1) % 10000:04d}"
            for _ in range(5):
                check_login_reply(guesser.auth(wrong), "4")
            assert guesser.wait_closed(10.0)
    notice = pp.wait(lambda: _notice(world), 20)
    assert notice is not None, "no notice on the pairing page"
    paused, failed = notice
    # Until when ("HH:MM", ten minutes on), and why; the stranger of the last test failed too.
    until = time.strftime("%H:%M", time.localtime(time.time() + 600))
    assert paused.startswith("Pairing is paused until ") and "wrong codes" in paused, paused
    assert paused.split("until ")[1][:5] in (until, time.strftime("%H:%M", time.localtime(time.time() + 540))), paused
    assert failed == "Pairings that failed since the last successful one: 3", failed
    with world.phone(udid=new_udid("guesser")) as guesser:
        check_login_reply(guesser.login(), "4")
    pp.click(world.probe, world.child(pp.NOTICE), pp.RESUME)
    assert pp.wait(lambda: (_notice(world) or ("?", ""))[0] == "", 20), _notice(world)
    assert _notice(world)[1].endswith(": 3")
    with world.phone(udid=new_udid("second"), name="Second Phone") as phone:
        phone.pair(world.shown_code)
    assert pp.wait(lambda: _notice(world) is None, 20), "the notice stays after a successful pairing"


def _rows(world, panel):
    listview = next(c for c in pp.children(world.probe, panel.hwnd) if c.id == PHONES_LIST)
    out = world.probe("rows", listview.hwnd)
    return listview, [line.split("\t") for line in out.splitlines() if line]


def test_the_settings_page_lists_paired_phones_and_removes_one(world, owner):
    time.sleep(0.5)
    phone = world.phone(udid=owner, name="Owner's Phone")
    check_login_reply(phone.login(), "0")
    world.tab(SETTINGS_TAB)
    assert pp.wait(lambda: (world.child(SETTINGS_PAGE) or programproc.Window(["0"])).visible, 20)
    page = world.child(SETTINGS_PAGE)
    button = next(c for c in pp.children(world.probe, page.hwnd) if c.id == PAIRED_PHONES_BUTTON)
    assert button.text == "Paired phones (2)", button
    pp.click(world.probe, page, PAIRED_PHONES_BUTTON)
    panel = pp.wait(lambda: next((c for c in [world.child(PAIRED_PHONES_PAGE)] if c and c.visible), None), 20)
    assert panel, "the list did not show"
    listview, rows = _rows(world, panel)
    today = time.strftime("%Y-%m-%d")
    assert [(r[2], r[3]) for r in rows] == [("Second Phone", "Local network"), ("Owner's Phone", "Local network")]
    assert all(r[4].startswith(today) for r in rows), rows
    # The page's own controls step aside while the list shows.
    assert not next(c for c in pp.children(world.probe, page.hwnd) if c.id == PAIRED_PHONES_BUTTON).visible
    remove = next(c for c in pp.children(world.probe, panel.hwnd) if c.id == PHONES_REMOVE)
    assert world.probe("enabled", remove.hwnd).strip() == "0", "Remove without a chosen phone"
    world.probe("select", listview.hwnd, 1)
    assert pp.wait(lambda: world.probe("enabled", remove.hwnd).strip() == "1", 10)
    pp.click(world.probe, panel, PHONES_REMOVE)
    box = world.lab.wait_window(title=programproc.MESSAGE_BOX_TITLE, visible=True, timeout=20)
    assert box is not None, "no question before the phone is removed"
    message = world.lab.message_window(box)
    assert message is not None and "Owner's Phone" in message.text, message
    assert world.lab.answer_message_box(box, programproc.MESSAGE_FIRST_BUTTON)  # Yes
    # In session: told to go, then hung up on.
    phone.expect("disconnect", 10.0)
    assert phone.wait_closed(10.0)
    phone.close()
    assert pp.wait(lambda: [r[2] for r in _rows(world, panel)[1]] == ["Second Phone"], 20)
    with host_db.open_read_only(world.lab.data_folder()) as db:
        assert db.execute("SELECT count(*) FROM T_AuthDeviceList WHERE F_UDID = ?", (owner,)).fetchone() == (0,)
    time.sleep(0.5)
    with world.phone(udid=owner, name="Owner's Phone") as again:
        check_login_reply(again.login(), "3")  # it must pair again
        world.shown_code()
    assert world.popup_gone()
    pp.click(world.probe, panel, PHONES_BACK)
    assert pp.wait(lambda: not world.child(PAIRED_PHONES_PAGE).visible, 10)
    assert pp.wait(lambda: next(c for c in pp.children(world.probe, page.hwnd)
                                if c.id == PAIRED_PHONES_BUTTON).text == "Paired phones (1)", 10)
    world.tab(PAIRING_TAB)
