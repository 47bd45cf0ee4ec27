"""End to end: the headless host's relay client against a fake relay server (fake_relay.py) and the fake
web API (fake_web.py) that names it. Phones reach the PC as the relay's guests (phone.sim.through_relay).

Everything listens on 127.0.0.1 of the namespace the tests run in. The PC registers only when the system
reports an internet connection: in a private namespace with loopback alone, a veth pair is added for the
module (and removed afterwards), one end with an address and a default route through the other end, which
has none: the system then reports a connection, and whatever would take that route ends at the pair's
other end inside the namespace (nothing in these tests does)."""

import hashlib
import subprocess
import time
from pathlib import Path

import pytest

from lab import fake_relay, fake_web, host_db, hostproc
from lab.fake_relay import CLOSE, OK, SILENCE
from lab.fake_web import Reply
from lab.phone import packet
from lab.phone.sim import Phone, check_login_reply, new_udid, through_relay
from lab.phone.wire import encode_frame
from lab.program_fixtures import wine_checked

KEEPALIVE_MS = 1500
BACKOFF = "300,1200"  # ms: the keeper's back-off starts at 0.3 s and stops growing at 1.2 s
KNOWN = new_udid("relay-known")
PINCODE_REPLY = b"<root><pincode>42</pincode><alivetime>300</alivetime></root>"


class _Here:
    """The namespace the tests run in (fake_web.FakeWebApi creates its socket through call())."""

    @staticmethod
    def call(function):
        return function()


def _has_uplink():
    out = subprocess.run(["ip", "-o", "link", "show", "up"], capture_output=True, text=True, check=True).stdout
    return any(": lo:" not in line for line in out.splitlines())


@pytest.fixture(scope="module")
def uplink():
    """A network interface besides loopback with a default route, in this namespace (only when it has
    nothing but loopback)."""
    if _has_uplink():
        yield
        return
    subprocess.run(["ip", "link", "add", "duvrly0", "type", "veth", "peer", "name", "duvrly1"], check=True)
    try:
        for command in (["ip", "link", "set", "duvrly0", "up"], ["ip", "link", "set", "duvrly1", "up"],
                        ["ip", "addr", "add", "10.199.0.1/30", "dev", "duvrly0"],
                        ["ip", "route", "add", "default", "via", "10.199.0.2", "dev", "duvrly0"]):
            subprocess.run(command, check=True)
        yield
    finally:
        subprocess.run(["ip", "link", "del", "duvrly0"], check=False)


def _write_settings(data_dir, web):
    data_dir.mkdir(parents=True, exist_ok=True)
    (data_dir / "vuzerurid.ini").write_bytes(f"[InitSetting]\r\nWebApiUrl={web.base()}\r\n".encode())


class RelayEnv:
    def __init__(self, build, folder):
        self.build = build
        self.folder = folder
        self.relay = fake_relay.FakeRelay()
        self.web = fake_web.FakeWebApi(_Here())
        self.web.routes["/remote/findRelay.php"] = Reply(
            200, "text/xml", f"<root><ip>127.0.0.1</ip><port>{self.relay.pc_port}</port></root>".encode())
        self.web.routes["/remote/getPincode.php"] = Reply(200, "text/xml", PINCODE_REPLY)
        self.web.routes["/remote/delPincode.php"] = Reply(200, "text/xml", b"<root><retVal>0</retVal></root>")
        self.hosts = []

    def start_host(self, name, **settings):
        data_dir = self.folder / name
        settings.setdefault("known_devices", [(KNOWN, "Known")])
        host = hostproc.new_host(self.build, data_dir, settings)
        _write_settings(data_dir, self.web)
        host.extra_args = ["--relay-keepalive-ms", str(KEEPALIVE_MS), "--relay-backoff-ms", BACKOFF]
        self.hosts.append(host)
        return host.start()

    def close(self):
        problems = hostproc.end_hosts(self.hosts)
        self.relay.stop()
        self.web.stop()
        return problems


@pytest.fixture(scope="module")
def env(request, host_build, uplink, tmp_path_factory):
    """One fake relay, one fake web API and one registered host per build, for the whole module."""
    wine_checked(request, host_build)
    e = RelayEnv(host_build, tmp_path_factory.mktemp(f"relay-{host_build}"))
    e.host = e.start_host("main")
    assert e.relay.wait_registered(1, 60), f"no registration: {e.relay.pc_lines} {e.host.stderr_text()}"
    yield e
    problems = e.close()
    if problems:
        pytest.fail("\n".join(problems))


@pytest.fixture
def relay(env):
    """The registered fake relay; the host is still alive and registered after the test."""
    assert env.relay.wait_registered(env.relay.registrations, 30), "the PC is not registered"
    yield env.relay
    assert env.host.alive(), env.host.stderr_text()
    assert env.relay.wait_registered(env.relay.registrations, 30), "the PC did not register again"


def _relayed(message, guest=7):
    frame = encode_frame(1, packet.dumps(message))
    return b"relay,%d,%d\n" % (guest, len(frame)) + frame


def _units_since(relay, start):
    with relay._lock:
        return list(relay.units[start:])


def _wait_units(relay, start, count, timeout=10.0):
    relay.wait(lambda: len(relay.units) - start >= count, timeout)
    return _units_since(relay, start)


def _check_counts(units):
    """Every "relay,0,n" of the PC announced exactly the frame and raw bytes that followed it."""
    for unit in units:
        message = packet.loads(unit.payload)
        raw = 0
        if message.get("cmd") == "bin":
            raw = int(message["param"]["endpos"]) - int(message["param"]["startpos"]) + 1
        assert unit.announced == 5 + len(unit.payload) + raw, (unit.announced, unit.payload[:80])
        assert len(unit.raw) == raw


def _reregister(env, reply):
    """Drop the PC's relay connection (as a suspend does) and answer its next registration with `reply`."""
    relay = env.relay
    relay.replies.append(reply)
    before = relay.registrations
    env.host.say("suspend")
    assert relay.wait(lambda: relay.registrations > before, 20), "no new registration after the suspend"
    return before


@pytest.mark.parametrize("reply", [OK, b"loginhost,1,1\n", b"loginhost,0\n", SILENCE, CLOSE],
                         ids=["third-0", "third-1", "two-fields", "silence", "closed"])
def test_registration_replies_and_the_keeper_retries(env, relay, reply):
    before = _reregister(env, reply)
    if reply is OK:
        assert relay.wait_registered(before + 1, 10)
        assert relay.registrations == before + 1
        return
    # Refused or unanswered (the PC gives up after 3 s): the keeper tries again and gets in.
    assert relay.wait_registered(before + 2, 20), relay.lines(b"loginhost")
    times = [t for t, _ in relay.lines(b"loginhost")[before:before + 2]]
    if reply == SILENCE:
        assert times[1] - times[0] >= 2.9


def test_keeper_backs_off_after_quick_attempts(env, relay):
    before = env.relay.registrations
    relay.replies.extend([b"loginhost,1,1\n"] * 5)
    env.host.say("suspend")
    assert relay.wait_registered(before + 6, 30), relay.lines(b"loginhost")
    times = [t for t, _ in relay.lines(b"loginhost")[before:before + 6]]
    gaps = [b - a for a, b in zip(times, times[1:])]
    # After the quick attempts each wait is at least half the growing back-off (0.3 s doubling up to
    # 1.2 s), and none is longer than the cap (plus the attempt itself).
    assert all(g >= 0.14 for g in gaps[2:]), gaps
    assert all(g <= 1.2 + 1.5 for g in gaps), gaps


def test_guest_pairs_pings_and_receives_a_file(env, relay, tmp_path):
    start = len(relay.units)
    with through_relay(relay) as phone:
        phone.pair(env.host.next_authcode)
        phone.ping()
        content = bytes((i * 7 + 3) & 0xFF for i in range(20000))
        path = tmp_path / "capture.bin"
        path.write_bytes(content)
        shown = hostproc.BUILDS[env.build][1](path)
        env.host.say(f"sendfile {shown}")
        binid = hashlib.sha256(b"file" + shown.encode("ascii")).hexdigest()
        reply = phone.expect("capture")
        assert reply["param"] == {"binid": binid}
        deadline = time.monotonic() + 20
        while sum(c[1] - c[0] + 1 for c in phone.files.get(binid, [])) < 20000 and time.monotonic() < deadline:
            phone.listen(0.5)
        chunks = phone.files[binid]
        assert [(c[0], c[1], c[2]) for c in chunks] == [(0, 8191, 20000), (8192, 16383, 20000),
                                                        (16384, 19999, 20000)]
        assert b"".join(c[3] for c in chunks) == content
        phone.ping()
        udid = phone.udid
    units = _units_since(relay, start)
    _check_counts(units)
    assert sum(1 for u in units if b'"cmd":"bin"' in u.payload) == 3
    # The phone was paired through the relay: so marked in the PC's list.
    with host_db.open_read_only(env.host.data_dir) as db:
        assert db.execute("SELECT F_IsRelayType FROM T_AuthDeviceList WHERE F_UDID = ?",
                          (udid,)).fetchall() == [(1,)]


def _logged_in(make, timeout=5.0):
    """A known phone (make() gives it unconnected) logged in; a phone that just left may still hold the
    session for a moment, so "No More Connect" is retried for a while."""
    deadline = time.monotonic() + timeout
    while True:
        lan = make().connect()
        reply = lan.login()
        if reply.get("resultcode") != "5" or time.monotonic() > deadline:
            check_login_reply(reply, "0")
            return lan
        lan.close()
        time.sleep(0.2)


def test_busy_pc_refuses_the_guest_and_bans_it(env, relay):
    with _logged_in(lambda: Phone(env.host.port, udid=KNOWN)) as lan:
        bans = len(relay.lines(b"banguest"))
        with through_relay(relay, udid=new_udid("late")) as guest:
            reply = guest.expect("login")
            check_login_reply(reply, "5")
            assert guest.wait_closed(5.0)  # banned: the relay drops it
        assert relay.wait(lambda: len([l for _, l in relay.pc_lines if l.startswith(b"banguest")]) > bans, 5)
        assert relay.lines(b"banguest")[-1][1] == b"banguest,0"
        lan.ping()


def test_disconnectguest_ends_the_session(env, relay):
    for _ in range(2):  # the second guest gets in: the first one's session ended
        with _logged_in(lambda: through_relay(relay, udid=KNOWN)) as guest:
            guest.ping()
    with _logged_in(lambda: Phone(env.host.port, udid=KNOWN)) as lan:
        lan.ping()


def _known_login(relay):
    relay.inject(_relayed({"cmd": "login", "udid": KNOWN, "name": "Known", "platform": "android",
                           "protocolver": "1.6"}))


def test_line_length_limit_and_recovery(env, relay):
    head = b"connectguest,"
    for length, answered in [(1024, False), (4000, False), (1023, True)]:
        start = len(relay.units)
        relay.inject(head + b"p" * (length - len(head)) + b"\n", segments=3)
        _known_login(relay)
        units = _wait_units(relay, start, 1, 2.0)
        assert bool(units) == answered, (length, units)
        if answered:
            assert packet.loads(units[0].payload)["resultcode"] == "0"
        relay.inject(b"disconnectguest,7\n")
        time.sleep(0.3)


def test_a_line_longer_than_any_relay_writes_ends_the_registration(env, relay):
    before = relay.registrations
    relay.inject(b"p" * (70 * 1024))  # no line feed: no relay writes such a line
    assert relay.wait(lambda: relay.registrations > before, 20), "the PC kept the registration"


def test_a_flood_of_empty_lines_costs_only_its_length(env, relay):
    # 8 MiB of empty lines: each used to move all the bytes read after it, hours of work. The PC reads
    # through them, keeps its registration and serves the next guest.
    before = relay.registrations
    relay.inject(b"\n" * (8 << 20))
    start = len(relay.units)
    relay.inject(b"connectguest,9\n")
    _known_login(relay)
    logins = relay.wait(lambda: [u for u in relay.units[start:] if packet.loads(u.payload).get("cmd") == "login"],
                        60.0)
    assert logins and packet.loads(logins[0].payload)["resultcode"] == "0"
    relay.inject(b"disconnectguest,9\n")
    assert relay.registrations == before


def test_a_relay_that_ignores_the_ban_loses_the_registration(env, relay):
    # The guest's phone confirms a power-off; the PC ends the session with "banguest", which this relay
    # ignores while the guest's frames keep coming. The PC drops the registration after a few seconds
    # (the power-off happens, the session being over) and registers again.
    relay.ignore_ban = True
    try:
        start = len(relay.units)
        relay.inject(b"connectguest,7\n")
        _known_login(relay)
        logins = relay.wait(lambda: [u for u in relay.units[start:] if packet.loads(u.payload).get("cmd") == "login"],
                            10.0)
        assert logins and packet.loads(logins[0].payload)["resultcode"] == "0"
        skip = len(env.host.other_lines)
        relay.inject(_relayed({"cmd": "poweroff", "targetapp": "vuzerurid"}))
        assert env.host.wait_line("powerwnd show poweroff", 10, skip=skip)
        bans = len(relay.lines(b"banguest"))
        before = relay.registrations
        env.host.say("power confirm")
        assert relay.wait(lambda: len([l for _, l in relay.pc_lines if l.startswith(b"banguest")]) > bans, 10), \
            "no banguest"
        deadline = time.monotonic() + 20
        while relay.registrations == before and time.monotonic() < deadline:
            if relay.pc is not None:
                try:
                    relay.inject(_relayed({"cmd": "ping", "targetapp": "vuzerurid", "param": {"pingid": "1"}}))
                except (AssertionError, OSError):
                    pass  # the connection went meanwhile
            time.sleep(0.2)
        assert relay.registrations > before, "the PC kept the banned guest's registration"
        assert env.host.wait_line("power poweroff", 10, skip=skip), "the power-off waited for ever"
    finally:
        relay.ignore_ban = False


def test_a_frame_is_never_read_as_relay_lines(env, relay):
    start = len(relay.units)
    relay.inject(_relayed({"cmd": "x\nconnectguest,1\n"}))
    relay.inject(_relayed({"cmd": "ping"}), segments=4)  # split across segments, header line included
    _known_login(relay)
    assert not _wait_units(relay, start, 1, 1.5)  # no guest was announced: nothing answered
    relay.inject(b"connectguest,8\n")
    _known_login(relay)
    units = _wait_units(relay, start, 1, 5.0)
    assert units and packet.loads(units[0].payload)["resultcode"] == "0"
    relay.inject(b"disconnectguest,8\n")


def test_keepalive_after_the_idle_time(env, relay):
    seen = relay.lines()
    since = seen[-1][0] if seen else 0.0
    ping = relay.wait_line(b"ping,0", 10, after=since)
    assert ping is not None
    earlier = [t for t, _ in relay.lines() if t < ping]
    assert ping - earlier[-1] >= KEEPALIVE_MS / 1000 - 0.1
    assert [l for t, l in relay.lines() if t == ping] == [b"ping,0"]


def test_pincode_from_the_web_api(env, relay):
    skip = len(env.host.other_lines)
    env.host.say("pincode")
    assert env.host.wait_line("pincode ", skip=skip) == "pincode 0042 300"
    env.host.say("delpincode 0042")
    assert env.host.wait_line("delpincode", skip=skip) == "delpincode ok"
    paths = env.web.requests()
    pc_id = relay.lines(b"loginhost")[0][1].split(b",")[2].decode()
    assert f"/remote/getPincode.php?udid={pc_id}" in paths
    assert f"/remote/delPincode.php?udid={pc_id}&pincode=42" in paths


@pytest.mark.parametrize("moment", ["registration", "login"])
def test_stop_during_registration_or_login_ends_cleanly(request, host_build, uplink, tmp_path, moment):
    wine_checked(request, host_build)
    e = RelayEnv(host_build, tmp_path)
    try:
        if moment == "registration":
            e.relay.replies.append(SILENCE)
        host = e.start_host("stopping")
        assert e.relay.wait(lambda: e.relay.registrations >= 1, 60)
        guest = None
        if moment == "login":
            assert e.relay.wait_registered(1, 30)
            guest = through_relay(e.relay, udid=new_udid("new")).connect()
            check_login_reply(guest.login(), "3")  # pairing: the PC waits for the code
            host.next_authcode()
        started = time.monotonic()
        assert host.stop() == 0
        assert time.monotonic() - started < 15
        if guest is not None:
            # The pairing ends with "User Cancel" as the PC stops; then the relay connection ends.
            check_login_reply(guest.expect("login", 10.0), "7")
            assert guest.wait_closed(5.0)
            guest.close()
    finally:
        assert not e.close()


def test_pairing_guesses_are_bounded_through_the_relay(env, relay):
    with through_relay(relay, udid=new_udid("guesser")) as guest:
        check_login_reply(guest.login(), "3")
        code = env.host.next_authcode()
        wrong = "0000" if code != "0000" else "1111"
        for _ in range(5):
            check_login_reply(guest.auth(wrong), "4")
        # The fifth wrong answer ends the pairing: the guest is banned.
        assert guest.wait_closed(5.0)
    assert relay.lines(b"banguest")[-1][1] == b"banguest,0"
