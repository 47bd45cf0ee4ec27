"""End to end: the owner is never locked out. The headless host (native, and the Windows build under Wine)
runs in one network namespace and the phones in another, joined by veth pairs (see lab/netns.py):

- a paired phone whose link goes down while it resets its end (nothing reaches the PC) gets back in;
- a phone that vanished without a word loses its session to TCP keep-alive (shortened here), so that
  another phone gets in;
- a stranger that starts a silent pairing again and again does not keep a known phone out; a silent
  pairing ends with "Auth Timeout" (its two minutes shortened here), and five of them pause pairing.

Besides, on loopback: the pause of pairing survives a restart of the program and the user can lift it,
frames before a login are bounded, a phone's "udid" and "name" too, and a removed phone must pair again.
"""

import socket
import time

import pytest

from lab import host_db, hostproc
from lab.netns import PC_ADDRESS
from lab.phone.sim import Phone, check_login_reply, new_udid
from lab.phone.wire import PeerClosed, encode_header
from lab.program_fixtures import namespace_wine, private_lan, wine_checked

OWNER = "Owner's Phone"
# The shortened times of a test run (base/test_switches.h).
PAIRING_LIMIT_MS = 3000
KEEPALIVE_MS = 2000
# Other addresses of the two namespaces, on the second link (netns.LINKS: local0 / local0p).
SECOND_PC_ADDRESS = "10.78.0.1"
SECOND_PHONE_ADDRESS = "10.78.0.2/24"


@pytest.fixture(scope="module")
def lan():
    with private_lan(prefix="duvlock") as lan:
        # A second way from the phone's namespace to the PC, for a phone that is not the one cut off.
        lan.phone.ip("addr", "add", SECOND_PHONE_ADDRESS, "dev", "local0p")
        yield lan


@pytest.fixture(scope="module")
def lan_wine(lan):
    with namespace_wine(lan.pc) as server:
        yield server


@pytest.fixture
def pc(request, host_build, lan, tmp_path):
    """pc(env={...}, **settings): the headless host inside the PC namespace, with test switches."""
    started = []

    def _start(env=None, **settings):
        host = hostproc.new_host(host_build, tmp_path / f"data{len(started)}", settings)
        switches = [f"{k}={v}" for k, v in (env or {}).items()]
        command = (["env"] + switches if switches else []) + host.command
        if host_build == "windows":
            wine = wine_checked(request, host_build, "lan_wine")
            host.command = wine.wrap(command)
        else:
            host.command = lan.pc.exec_prefix() + command
        started.append(host)
        return host.start()

    yield _start
    problems = hostproc.end_hosts(started)
    if problems:
        pytest.fail("\n".join(problems))


def phone_on(lan, host, address=PC_ADDRESS, **kw):
    """A phone in the phone's namespace, connected to the PC at `address`."""
    phone = Phone(host.port, host=address, **kw)
    lan.phone_connect(phone)
    return phone


def link(lan, up):
    lan.phone.ip("link", "set", "phone0", "up" if up else "down")


def wait_link(lan, host, timeout=15.0):
    """True once a connection from the phone's namespace reaches the PC again."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        def probe():
            with socket.create_connection((PC_ADDRESS, host.port), timeout=1.0):
                return True
        try:
            if lan.phone.call(probe):
                return True
        except OSError:
            time.sleep(0.2)
    return False


def test_a_phone_whose_link_went_down_while_it_reset_gets_back_in(lan, pc):
    udid = new_udid("owner")
    host = pc(known_devices=[(udid, OWNER)])
    phone = phone_on(lan, host, udid=udid, name=OWNER)
    check_login_reply(phone.login(), "0")
    phone.ping()
    # The phone's link goes down and the phone resets its end meanwhile: the reset never reaches the PC,
    # which still holds the session.
    link(lan, False)
    try:
        phone.conn.abort()
    finally:
        link(lan, True)
    assert wait_link(lan, host), "the link did not come back"
    with phone_on(lan, host) as other:
        check_login_reply(other.login(), "5")  # the PC still holds the vanished phone's session
    # The phone logs in again, as its app does, until it gets in: at once, not after 90 s of refusals.
    replies = []
    deadline = time.monotonic() + 90
    while time.monotonic() < deadline:
        again = phone_on(lan, host, udid=udid, name=OWNER)
        reply = again.login()
        replies.append(reply["resultcode"])
        if reply["resultcode"] == "0":
            break
        again.close()
        time.sleep(1.0)
    assert replies == ["0"], replies
    again.ping()
    # The session is the new connection's: another phone is refused while it lasts.
    with phone_on(lan, host) as other:
        check_login_reply(other.login(), "5")
    again.ping()
    again.close()


def test_a_phone_that_vanished_loses_its_session_to_keepalive(lan, pc):
    gone, other = new_udid("gone"), new_udid("other")
    host = pc(env={"DUV_TEST_LAN_KEEPALIVE_MS": KEEPALIVE_MS}, known_devices=[(gone, "Gone"), (other, "Other")])
    vanished = phone_on(lan, host, udid=gone)
    check_login_reply(vanished.login(), "0")
    vanished.ping()
    link(lan, False)  # out of reach, without a word: nothing more comes from it, nothing reaches it
    try:
        # Another phone on another link: refused while the dead session lasts, then let in once the PC's
        # keep-alive probes (after 2 s of silence, then every second, ten of them) went unanswered.
        replies = []
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            with phone_on(lan, host, address=SECOND_PC_ADDRESS, udid=other) as phone:
                reply = phone.login()
                replies.append(reply["resultcode"])
                if reply["resultcode"] == "0":
                    phone.ping()
                    break
            time.sleep(1.0)
        assert replies[-1] == "0", replies
        assert replies[0] == "5", replies  # the session was alive when the phone vanished
    finally:
        link(lan, True)
        vanished.close()


def test_a_stranger_pairing_again_and_again_does_not_keep_a_known_phone_out(lan, pc):
    owner = new_udid("owner")
    host = pc(env={"DUV_TEST_PAIRING_LIMIT_MS": PAIRING_LIMIT_MS}, known_devices=[(owner, OWNER)])
    for round in range(3):
        # The stranger starts a pairing and stays silent; the owner's phone comes: it goes ahead.
        stranger = phone_on(lan, host, udid=new_udid("stranger"))
        check_login_reply(stranger.login(), "3")
        host.next_authcode()
        with phone_on(lan, host, udid=owner, name=OWNER) as phone:
            check_login_reply(phone.login(), "0")
            check_login_reply(stranger.expect("login"), "5")
            assert stranger.wait_closed(5.0), f"round {round}: the pushed-aside pairing stays open"
            stranger.close()
            # The stranger tries again at once: refused while the owner is in.
            with phone_on(lan, host, udid=new_udid("stranger")) as again:
                check_login_reply(again.login(), "5")
            phone.ping()
        time.sleep(0.5)  # the PC notices the owner's close


def test_silent_pairings_end_with_auth_timeout_and_five_pause_pairing(lan, pc):
    owner = new_udid("owner")
    host = pc(env={"DUV_TEST_PAIRING_LIMIT_MS": PAIRING_LIMIT_MS}, known_devices=[(owner, OWNER)])
    for attempt in range(5):
        with phone_on(lan, host, udid=new_udid("silent")) as stranger:
            started = time.monotonic()
            check_login_reply(stranger.login(), "3")
            host.next_authcode()
            check_login_reply(stranger.expect("login", timeout=30), "2")  # "Auth Timeout"
            assert time.monotonic() - started >= PAIRING_LIMIT_MS / 1000 - 0.5, attempt
            assert stranger.wait_closed(5.0), attempt
    skip = len(host.other_lines)
    host.say("pairing")
    line = host.wait_line("pairing ", skip=skip)
    assert line is not None and line.startswith("pairing paused ") and line.endswith(" pairings 5"), line
    with phone_on(lan, host, udid=new_udid("silent")) as stranger:
        check_login_reply(stranger.login(), "4")  # no pairing while paused
        assert stranger.wait_closed(5.0)
    with phone_on(lan, host, udid=owner, name=OWNER) as phone:
        check_login_reply(phone.login(), "0")  # the owner is not kept out
        phone.ping()


# ---- on loopback ----

def _spend_the_budget(host):
    """Two pairings of five wrong codes each: ten wrong codes."""
    for _ in range(2):
        with Phone(host.port) as guesser:
            check_login_reply(guesser.login(), "3")
            wrong = f"{(int(host.next_authcode()) + 1) % 10000:04d}"
            for _ in range(5):
                check_login_reply(guesser.auth(wrong), "4")
            assert guesser.wait_closed(10.0)


def _pairing_line(host):
    skip = len(host.other_lines)
    host.say("pairing")
    return host.wait_line("pairing ", skip=skip)


def test_the_pause_survives_a_restart_and_the_user_can_lift_it(headless_host):
    host = headless_host()
    _spend_the_budget(host)
    paused = _pairing_line(host)
    fields = paused.split()
    assert fields[:2] == ["pairing", "paused"] and fields[3:] == ["codes", "2"], paused
    until = int(fields[2])
    assert 9 * 60 <= until - time.time() <= 10 * 60 + 5, paused
    assert host.stop() == 0

    again = headless_host(data_dir=host.data_dir)  # the program restarts: the pause is still there
    assert _pairing_line(again) == paused
    with Phone(again.port) as guesser:
        check_login_reply(guesser.login(), "4")
    skip = len(again.other_lines)
    again.say("pairing resume")  # the user at the PC
    assert again.wait_line("pairing ", skip=skip) == "pairing allowed 2"
    with Phone(again.port, name="New Phone") as phone:
        phone.pair(again.next_authcode)
    assert _pairing_line(again) == "pairing allowed 0"


@pytest.mark.parametrize("length, closed", [(64 * 1024, False), (64 * 1024 + 1, True)], ids=["64KiB", "above"])
def test_frames_before_a_login_are_bounded(headless_host, length, closed):
    host = headless_host()
    with Phone(host.port) as phone:
        check_login_reply(phone.login(), "3")
        host.next_authcode()
        head = b'{"cmd":"x","pad":"'
        phone.conn.send_raw(encode_header(length) + head + b"x" * (length - len(head) - 2) + b'"}')
        if closed:
            assert phone.wait_closed(10.0), "a frame above 64 KiB during a pairing was read"
        else:
            check_login_reply(phone.expect("login"), "1")  # read, and answered as any other request


def test_what_a_phone_says_about_itself_is_bounded(headless_host):
    host = headless_host()
    with Phone(host.port, udid="u" * 257) as phone:
        phone.send(phone.login_request())
        assert phone.wait_closed(40.0), "a login with a 257-byte udid was answered"
        assert phone.last_payload is None
    name = "\ud55c" * 100  # 300 bytes in UTF-8
    with Phone(host.port, name=name) as phone:
        phone.pair(host.next_authcode)
        udid = phone.udid
    assert host.stop() == 0
    with host_db.open_read_only(host.data_dir) as db:
        stored = db.execute("SELECT F_Name FROM T_AuthDeviceList WHERE F_UDID = ?", (udid,)).fetchall()
    assert stored == [("\ud55c" * 85,)]  # cut at a character boundary within 256 bytes


def test_a_removed_phone_must_pair_again_and_loses_its_session(headless_host):
    known = new_udid("known")
    host = headless_host(known_devices=[(known, "Known")])
    with Phone(host.port, name="Paired Here") as phone:
        restore = phone.pair(host.next_authcode)["restorecode"]
        skip = len(host.other_lines)
        host.say("phones")
        assert host.wait_line("phones ", skip=skip) == "phones 2"
        listed = [line.split(" ", 4) for line in host.other_lines[skip:] if line.startswith("phone ")]
        assert [(f[1], f[2], f[4]) for f in listed] == [(phone.udid, "lan", "Paired Here"), (known, "lan", "Known")]
        assert abs(int(listed[0][3]) - time.time()) < 120
        host.say(f"unpair {phone.udid}")
        assert host.wait_line("unpaired ", skip=skip) == f"unpaired {phone.udid}"
        # in session: told to go, then hung up on
        phone.expect("disconnect", 10.0)
        assert phone.wait_closed(10.0)
        udid = phone.udid
    time.sleep(0.5)
    skip = len(host.other_lines)
    host.say("phones")
    assert host.wait_line("phones ", skip=skip) == "phones 1"
    host.say(f"unpair {udid}")
    assert host.wait_line("unpair failed", skip=skip) is not None
    with Phone(host.port, udid=udid) as again:
        check_login_reply(again.recon(restore), "1")  # its restore code is void too
    with Phone(host.port, udid=udid) as again:
        check_login_reply(again.login(), "3")  # it must pair again
