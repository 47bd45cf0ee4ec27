"""End to end: the pairing page of the real program (DuvOdedov2.exe under Wine), in the main window's
page area, against the fake web API (pincodes, the relay's address) and the fake relay server of
test_relay.py, both on 127.0.0.1 of the program's namespace. One program run for the whole module: the
page first waits for the relay, shows the intro once the program registered, a pairing key with its
count-down from the web API's pincode, the key's cancellation at the web API, its expiry and Retry, the
failure message; then a phone comes in through the relay with the code of the authorisation popup, the
page shows it connected by name, and its disconnect button ends the session."""

import time

import pytest

from lab import fake_relay, fake_web
from lab import pairing_page as pp
from lab.fake_web import Reply
from lab.phone.sim import check_login_reply, through_relay
from lab.program_fixtures import lab_fixture

START_TIMEOUT = 120.0


def pincode_reply(pincode, seconds):
    return Reply(200, "text/xml", f"<root><pincode>{pincode}</pincode><alivetime>{seconds}</alivetime></root>".encode())


lab = lab_fixture("pairing", prefix="duvpair")


class Program:
    def __init__(self, lab):
        self.lab = lab
        self.web = fake_web.FakeWebApi(lab.ns)
        self.relay = fake_relay.FakeRelay(lab.ns)
        # No relay to be found at first: the page waits for it.
        self.web.routes["/remote/getPincode.php"] = pincode_reply(42, 300)
        self.web.routes["/remote/delPincode.php"] = Reply(200, "text/xml", b"<root><retVal>0</retVal></root>")
        lab.reset_state({"WebApiUrl": self.web.base()})
        self.proc = lab.start()
        self.main = None

    def probe(self, *args):
        return self.lab.probe(*args)[1]

    def find_relay(self):
        self.web.routes["/remote/findRelay.php"] = Reply(
            200, "text/xml", f"<root><ip>127.0.0.1</ip><port>{self.relay.pc_port}</port></root>".encode())

    def close(self):
        code = self.lab.close_program(self.proc) if self.proc.poll() is None else self.proc.returncode
        self.relay.stop()
        self.web.stop()
        return code


@pytest.fixture(scope="module")
def program(lab):
    p = Program(lab)
    try:
        p.main = pp.wait(lambda: pp.main_window(p.probe), START_TIMEOUT)
        assert p.main, "the main window did not come up"
        yield p
    finally:
        code = p.close()
    assert code == 0, f"the program ended with {code}"


@pytest.fixture
def idle(program):
    """The page on its intro, the relay registered, no phone."""
    assert program.relay.wait_registered(1, 90), "the program did not register with the relay"
    assert pp.wait_state(program.probe, program.main, "intro", 30), pp.showing(program.probe, program.main)
    program.web.routes["/remote/getPincode.php"] = pincode_reply(42, 300)
    return program


def request_key(program):
    intro = pp.state_window(program.probe, program.main, "intro")
    pp.click(program.probe, intro, pp.REQUEST_KEY)
    assert pp.wait_state(program.probe, program.main, "key", 30), pp.showing(program.probe, program.main)


# The tests run in this order: the first one sees the program before the relay exists.

def test_waits_for_the_relay_then_shows_the_intro(program):
    page = pp.page(program.probe, program.main)
    assert page is not None and page.visible, "the pairing page is the first page"
    assert pp.wait(lambda: pp.showing(program.probe, program.main), 30) == ["pending"]
    pending = pp.state_window(program.probe, program.main, "pending")
    assert pp.label(program.probe, pending, pp.COMPUTER_NAME), "the computer's name is shown"
    time.sleep(2)  # the program keeps trying without a relay
    assert pp.showing(program.probe, program.main) == ["pending"]
    program.find_relay()
    assert program.relay.wait_registered(1, 90), "the program did not register once the relay was found"
    assert pp.wait_state(program.probe, program.main, "intro", 30), pp.showing(program.probe, program.main)
    intro = pp.state_window(program.probe, program.main, "intro")
    kids = pp.children(program.probe, intro.hwnd)
    assert any(c.id == pp.REQUEST_KEY and c.visible and c.text == "Request Pairing Key" for c in kids), kids
    assert any(c.text == "VuzEruridMobilePromotionBar" and c.visible for c in kids), kids


def test_a_key_counts_down_and_cancel_deletes_its_pincode(idle):
    skip = len(idle.web.requests())
    request_key(idle)
    view = pp.key_view(idle.probe, idle.main)
    assert view.row == "0042" and view.tiles == ["0", "0", "2", "4"], view
    assert view.countdown in ("05:00", "04:59", "04:58"), view
    assert view.countdown_shown and view.cancel_shown and not view.retry_shown, view
    first = view.countdown
    assert pp.wait(lambda: pp.key_view(idle.probe, idle.main).countdown < first, 10), "the count-down stands still"
    assert idle.web.wait_request("/remote/getPincode.php?udid=", 1, skip=skip)

    key = pp.state_window(idle.probe, idle.main, "key")
    pp.click(idle.probe, key, pp.CANCEL)
    assert pp.wait_state(idle.probe, idle.main, "intro", 30), pp.showing(idle.probe, idle.main)
    deleted = idle.web.wait_request("/remote/delPincode.php", 10, skip=skip)
    assert deleted is not None and deleted.endswith("&pincode=42"), idle.web.requests()[skip:]


def test_a_key_expires_and_retry_brings_a_new_one(idle):
    idle.web.routes["/remote/getPincode.php"] = pincode_reply(815, 2)
    request_key(idle)
    expired = pp.wait(lambda: (lambda v: v if v.retry_shown else None)(pp.key_view(idle.probe, idle.main)), 20)
    assert expired, pp.key_view(idle.probe, idle.main)
    # One look reads the controls one after another while the page may be changing them: once Retry shows,
    # look again at the finished state.
    expired = pp.key_view(idle.probe, idle.main)
    assert expired.row == "----" and expired.tiles == ["-", "-", "-", "-"], expired
    assert expired.countdown == "00:00" and not expired.countdown_shown and not expired.cancel_shown, expired

    idle.web.routes["/remote/getPincode.php"] = pincode_reply(7310, 300)
    key = pp.state_window(idle.probe, idle.main, "key")
    pp.click(idle.probe, key, pp.RETRY)
    fresh = pp.wait(lambda: (lambda v: v if v.row == "7310" else None)(pp.key_view(idle.probe, idle.main)), 20)
    assert fresh and fresh.cancel_shown and not fresh.retry_shown and fresh.countdown_shown, fresh
    skip = len(idle.web.requests())
    pp.click(idle.probe, key, pp.CANCEL)
    assert pp.wait_state(idle.probe, idle.main, "intro", 30)
    deleted = idle.web.wait_request("/remote/delPincode.php", 10, skip=skip)
    assert deleted is not None and deleted.endswith("&pincode=7310"), idle.web.requests()[skip:]


def test_a_failed_key_request_says_so_and_keeps_the_intro(idle):
    idle.web.routes["/remote/getPincode.php"] = Reply(500, "text/plain", b"down")
    intro = pp.state_window(idle.probe, idle.main, "intro")
    pp.click(idle.probe, intro, pp.REQUEST_KEY)

    def failure_box():
        return pp.key_failure_box(idle.probe)

    box = pp.wait(failure_box, 30)
    assert box, "no failure message"
    assert pp.showing(idle.probe, idle.main) == ["intro"]
    idle.probe("click", box, 1)  # OK
    assert pp.wait(lambda: not failure_box(), 20)
    assert pp.showing(idle.probe, idle.main) == ["intro"]


def test_the_window_answers_while_a_key_request_waits(idle):
    # The web service trickles its headers for ever: the key request waits on a thread of its own until
    # its deadline, and the window answers meanwhile (on a blocked thread the probe's wait for the
    # window's text would run out and give nothing).
    idle.web.routes["/remote/getPincode.php"] = Reply(kind="headers", delay=0.2)
    skip = len(idle.web.requests())
    intro = pp.state_window(idle.probe, idle.main, "intro")
    pp.click(idle.probe, intro, pp.REQUEST_KEY)
    assert idle.web.wait_request("/remote/getPincode.php?udid=", 10, skip=skip)
    page = pp.page(idle.probe, idle.main)
    assert page is not None
    assert idle.probe("text", page.hwnd).strip() == pp.PAGE, "the window did not answer while the request waited"

    def failure_box():
        return pp.key_failure_box(idle.probe)

    box = pp.wait(failure_box, 30)
    assert box, "the request did not end at its deadline"
    idle.probe("click", box, 1)  # OK
    assert pp.wait(lambda: not failure_box(), 20)
    assert pp.showing(idle.probe, idle.main) == ["intro"]


def test_a_phone_pairs_through_the_relay_and_the_page_disconnects_it(idle):
    lab = idle.lab
    request_key(idle)  # the user reads the key to the phone; the phone then logs in through the relay
    phone = through_relay(idle.relay, name="Pixel of Sam", answer_pings=True)
    lab.ns.call(phone.connect)

    def shown_code():
        code = pp.shown_code(idle.probe, 30)
        assert code, "the authorisation popup shows no code"
        return code

    try:
        phone.pair(shown_code, timeout=30)
        assert pp.wait_state(idle.probe, idle.main, "connected", 30), pp.showing(idle.probe, idle.main)
        connected = pp.state_window(idle.probe, idle.main, "connected")
        assert pp.label(idle.probe, connected, pp.PHONE_NAME) == "Pixel of Sam"
        button = [c for c in pp.children(idle.probe, connected.hwnd) if c.id == pp.DISCONNECT]
        assert button and button[0].visible and button[0].text == "Request Pairing Key", button

        pp.click(idle.probe, connected, pp.DISCONNECT)
        bye = phone.expect("disconnect", 20)
        assert bye.get("targetapp") == "vuzerurid", bye
        assert phone.wait_closed(10), "the phone's session did not end"
    finally:
        phone.close()
    assert pp.wait_state(idle.probe, idle.main, "intro", 30), pp.showing(idle.probe, idle.main)
    assert idle.relay.wait_registered(1, 10), "the relay registration stays"
