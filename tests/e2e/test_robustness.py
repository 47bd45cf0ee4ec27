"""End to end: hostile and broken peers against one headless host per build.

Every round ends the same way: the host still runs, a known phone logs in and gets its pong within a
few seconds, the database passes its integrity check, and no phone but the known one was authorised.
During the floods the host's memory is sampled; it must stay within 100 MB of what it used idle.

Every count and every wait here is bounded; nothing leaves loopback (the suite runs in a private
network namespace)."""

import json
import os
import random
import re
import socket
import threading
import time
from pathlib import Path

import pytest

from lab import host_db, hostproc, protocol_times
from lab.phone import packet
from lab.phone.sim import Phone, UnexpectedMessage, check_login_reply, new_udid
from lab.phone.wire import MAX_PAYLOAD, Connection, PeerClosed, encode_frame, encode_header

HOST = "127.0.0.1"
LOGIN_WITHIN = 10.0      # after any round (or during a flood) a known phone is in within this time
LOGIN_WITHIN_ATTEMPTS = 10  # finds, one a second, after the datagram flood
CLOSE_WITHIN = 10.0      # the PC closes a connection it will not serve within this time
PC_NOTICES_CLOSE = 0.5   # the PC notices a phone's close on its next read
FIRST_MESSAGE_LIMIT = 10.0  # the victim's (shortened from 30 s)
MEMORY_HEADROOM = 100 * 1024 * 1024
FLOOD_CONNECTIONS = 300
FIGURES = Path(os.environ.get("DUV_ROBUSTNESS_FIGURES", hostproc.REPO / "build/robustness-figures.json"))

_DISCOVERY = re.compile(r"^discovery (\d+)$")


def _rss_of_group(pgid):
    """Resident memory in bytes of every process of the group (the Windows build runs as Wine's
    processes)."""
    total = 0
    for proc in Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            fields = (proc / "stat").read_text().rsplit(")", 1)[1].split()
            if int(fields[2]) != pgid:
                continue
            for line in (proc / "status").read_text().splitlines():
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1]) * 1024
        except (OSError, IndexError, ValueError):
            continue
    return total


class MemoryWatch:
    """Samples the host's memory every 100 ms while a flood runs."""

    def __init__(self, pgid):
        self.pgid = pgid
        self.peak = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set():
            self.peak = max(self.peak, _rss_of_group(self.pgid))
            self._stop.wait(0.1)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()
        self.peak = max(self.peak, _rss_of_group(self.pgid))


class Victim:
    """The host under attack, its known phone and the figures gathered on the way."""

    def __init__(self, host, udid):
        self.host = host
        self.udid = udid
        self.idle_rss = _rss_of_group(host.pid)
        self.figures = {"build": host.name, "idle_rss": self.idle_rss, "rounds": {}}

    def udp_port(self):
        ports = [int(m.group(1)) for m in map(_DISCOVERY.match, self.host.other_lines) if m]
        assert ports, f"the host printed no discovery port: {self.host.other_lines}"
        return ports[-1]

    def known_phone_logs_in(self, limit=LOGIN_WITHIN):
        """Seconds until the known phone was logged in and had its pong; a refusal ("No More
        Connect", a closed connection) is tried again until `limit`."""
        started = time.monotonic()
        last = None
        while time.monotonic() - started < limit:
            try:
                with Phone(self.host.port, udid=self.udid, answer_pings=True) as phone:
                    reply = phone.login(timeout=limit)
                    if reply.get("resultcode") == "0":
                        phone.ping(timeout=limit)
                        waited = time.monotonic() - started
                        phone.close()
                        time.sleep(PC_NOTICES_CLOSE)  # so that the next connection finds the PC idle
                        return waited
                    last = reply
            except (OSError, PeerClosed, UnexpectedMessage) as e:
                last = e
            time.sleep(0.2)
        pytest.fail(f"the known phone was not in within {limit} s (last: {last!r})")

    def check(self, round_name):
        """The end of every round."""
        assert self.host.alive(), f"the host died: {self.host.stderr_text()}"
        waited = self.known_phone_logs_in()
        with host_db.open_read_only(self.host.data_dir) as db:
            assert db.execute("PRAGMA integrity_check").fetchall() == [("ok",)]
            devices = host_db.rows(db, "T_AuthDeviceList")
        assert [d["F_UDID"] for d in devices] == [self.udid], devices
        self.figures["rounds"].setdefault(round_name, {})["login_after_s"] = round(waited, 3)
        return waited

    def note(self, round_name, **values):
        self.figures["rounds"].setdefault(round_name, {}).update(values)


@pytest.fixture(scope="module")
def victim(request, host_build, tmp_path_factory):
    """One host per build for the whole module (Wine programs start once per module)."""
    if host_build == "windows":
        request.getfixturevalue("wine_server").check()
    udid = new_udid("owner")
    host = hostproc.new_host(host_build, tmp_path_factory.mktemp(f"robust-{host_build}"),
                             {"known_devices": [(udid, "Owner")]})
    # Shortened, but long enough that the connections of a flood still wait for their first message
    # while the known phone logs in.
    host.env[protocol_times.FIRST_MESSAGE] = str(int(FIRST_MESSAGE_LIMIT * 1000))
    host.start()
    time.sleep(1.0)  # settle before the idle figure
    v = Victim(host, udid)
    v.known_phone_logs_in()
    yield v
    problems = hostproc.end_hosts([host])
    figures = {}
    if FIGURES.exists():
        try:
            figures = json.loads(FIGURES.read_text())
        except ValueError:
            figures = {}
    figures[host_build] = v.figures
    FIGURES.parent.mkdir(parents=True, exist_ok=True)
    FIGURES.write_text(json.dumps(figures, indent=1, sort_keys=True))
    if problems:
        pytest.fail("\n".join(problems))


def nested(depth, opener="[", closer="]"):
    return (opener * depth + closer * depth).encode()


def login_bytes(**members):
    message = {"cmd": "login", "udid": new_udid("stranger"), "name": "x", "platform": "android",
               "protocolver": "1.6"}
    message.update(members)
    return json.dumps(message).encode()


FIRST_MESSAGES = {
    "empty frame": encode_header(0),
    "not json": encode_frame(1, b"hello, PC"),
    "json array": encode_frame(1, b'["login"]'),
    "json string": encode_frame(1, b'"login"'),
    "no cmd": encode_frame(1, b'{"udid":"x"}'),
    "cmd a number": encode_frame(1, b'{"cmd":5,"udid":"x"}'),
    "udid a number": encode_frame(1, b'{"cmd":"login","udid":5}'),
    "udid an object": encode_frame(1, b'{"cmd":"login","udid":{"a":"b"}}'),
    "nested brackets": encode_frame(1, nested(2000)),
    "nested objects": encode_frame(1, nested(2000, '{"a":', "}")[:-2000] + b'""' + b"}" * 2000),
    "nested in a login": encode_frame(1, b'{"cmd":"login","udid":"u","x":' + nested(2000) + b"}"),
    "nul first": encode_frame(1, b"\0" + login_bytes()),
    "type 0": encode_frame(0, login_bytes()),
    "type 2": encode_frame(2, login_bytes()),
    "type 255": encode_frame(255, login_bytes()),
    "recon without code": encode_frame(1, b'{"cmd":"recon","udid":"u"}'),
    "over the limit": encode_header(MAX_PAYLOAD + 1) + b"x" * 1000,
    "9 MB legal login": encode_frame(1, login_bytes(name="n" * (9 * 1024 * 1024))),
}


@pytest.mark.parametrize("name", list(FIRST_MESSAGES))
def test_malformed_first_message_is_dropped(victim, name):
    with Connection.connect(HOST, victim.host.port) as conn:
        try:
            conn.send_raw(FIRST_MESSAGES[name])
        except OSError:
            pass  # closed while we were still sending: what we wanted
        try:
            assert conn.wait_closed(CLOSE_WITHIN), "the PC kept the connection open"
        except OSError:
            pass  # reset: closed as well
    victim.check("first message")


def _mutations(seed, count):
    """Damaged copies of a real ping: bytes flipped, cut short, doubled."""
    rng = random.Random(seed)
    base = packet.dumps({"cmd": "ping", "targetapp": "vuzerurid", "param": {"pingid": "123456"}})
    out = []
    for _ in range(count):
        data = bytearray(base)
        kind = rng.randrange(3)
        if kind == 0:
            for _ in range(rng.randint(1, 4)):
                data[rng.randrange(len(data))] = rng.randrange(256)
        elif kind == 1:
            data = data[:rng.randrange(1, len(data))]
        else:
            cut = rng.randrange(len(data))
            data = data[:cut] + data + data[cut:]
        out.append(bytes(data))
    return out


def test_malformed_messages_inside_a_session_are_dropped(victim):
    frames = [
        encode_frame(1, nested(2000)),
        encode_frame(1, b'{"cmd":"ping","param":{"pingid":' + nested(2000) + b"}}"),
        encode_frame(1, b'{"cmd":"navi","targetapp":"vuzerurid","param":' + nested(2000, '{"a":', "}")[:-2000] +
                     b'""' + b"}" * 2000 + b"}"),
        encode_frame(1, b'{"cmd":["ping"]}'),
        encode_frame(1, b'{"cmd":"ping","param":{"pingid":5}}'),
        encode_frame(1, b'{"cmd":"pong","param":{"pingid":"99999999999999999999999"}}'),
        encode_frame(1, b'{"cmd":"pong","param":{"pingid":"-1"}}'),
        encode_frame(0, b"garbage"),
        encode_frame(2, b'{"cmd":"ping"}'),
        encode_frame(255, b"\xff" * 100),
        encode_frame(1, b"\xff\xfe not json"),
        encode_frame(1, b"x" * (9 * 1024 * 1024)),  # 9 MB that is not a message
        # 9 MB legal messages: a ping whose id is too long to echo, and a command nobody handles
        encode_frame(1, packet.dumps({"cmd": "ping", "targetapp": "vuzerurid",
                                      "param": {"pingid": "7" * (9 * 1024 * 1024)}})),
        encode_frame(1, packet.dumps({"cmd": "nothing", "targetapp": "vuzerurid",
                                      "param": {"blob": "b" * (9 * 1024 * 1024)}})),
    ] + [encode_frame(1, m) for m in _mutations(7, 200)]
    with Phone(victim.host.port, udid=victim.udid, answer_pings=True) as phone:
        check_login_reply(phone.login(), "0")
        for frame in frames:
            phone.conn.send_raw(frame)
        # Mutations may still be pings (their pongs echo whatever bytes the id held): read raw frames
        # until the pong of a fresh ping comes back on the same connection.
        phone.send({"cmd": "ping", "targetapp": "vuzerurid", "param": {"pingid": "fresh"}})
        fresh = packet.dumps({"cmd": "pong", "targetapp": "vuzerurid", "param": {"pingid": "fresh"}})
        deadline = time.monotonic() + 30
        while True:
            _, payload = phone.conn.recv_frame(max(deadline - time.monotonic(), 0.1))
            if payload == fresh:
                break
    victim.check("inside a session")


def test_pairing_peer_that_never_reads(victim):
    """Requests flood a pairing while the peer reads nothing: the PC gives up on it."""
    with Connection.connect(HOST, victim.host.port) as conn:
        conn.send_frame(1, login_bytes())
        junk = encode_frame(1, b'{"cmd":"x"}') * 200
        sent = 0
        conn.sock.settimeout(2.0)
        try:
            for _ in range(25):  # 5,000 requests at most
                conn.send_raw(junk)
                sent += 200
        except OSError:
            pass  # the PC closed the connection, or stopped reading: either way it moved on
        victim.note("pairing flood", requests_sent=sent)
        victim.check("pairing flood")


def test_request_flood_fills_the_reply_queue(victim):
    """Pings far faster than pongs may leave, never reading: the queue's bound disconnects the phone."""
    with MemoryWatch(victim.host.pid) as memory:
        with Phone(victim.host.port, udid=victim.udid) as phone:
            check_login_reply(phone.login(), "0")
            ping = encode_frame(1, packet.dumps({"cmd": "ping", "targetapp": "vuzerurid",
                                                 "param": {"pingid": "9" * 200}}))
            phone.conn.sock.settimeout(5.0)
            sent = 0
            try:
                for _ in range(40):  # 20,000 pings at most
                    phone.conn.send_raw(ping * 500)
                    sent += 500
            except OSError:
                pass
            assert drained_to_close(phone.conn.sock, 30), "the flooding phone was not disconnected"
    victim.note("reply queue flood", pings_sent=sent, peak_rss=memory.peak,
                over_idle=memory.peak - victim.idle_rss)
    assert memory.peak - victim.idle_rss < MEMORY_HEADROOM
    victim.check("reply queue flood")


def test_half_close_after_a_large_ping(victim):
    with Phone(victim.host.port, udid=victim.udid) as phone:
        check_login_reply(phone.login(), "0")
        phone.send({"cmd": "ping", "targetapp": "vuzerurid", "param": {"pingid": "8" * (8 * 1024 * 1024)}})
        phone.conn.sock.shutdown(socket.SHUT_WR)
        time.sleep(1.0)
    victim.check("half close")


def test_trickled_first_message_is_cut_off_and_keeps_nobody_out(victim):
    """A legal-size header, then one byte a second: the first-message limit is one deadline for the
    whole frame; meanwhile the known phone still gets in."""
    limit = FIRST_MESSAGE_LIMIT
    conn = Connection.connect(HOST, victim.host.port)
    conn.send_raw(encode_header(1000))
    started = time.monotonic()
    stop = threading.Event()
    closed_after = []

    def trickle():
        try:
            while not stop.is_set() and time.monotonic() - started < limit + 20:
                conn.send_raw(b"x")
                stop.wait(1.0)
        except OSError:
            closed_after.append(time.monotonic() - started)

    t = threading.Thread(target=trickle, daemon=True)
    t.start()
    try:
        victim.note("trickle", login_during_s=round(victim.known_phone_logs_in(), 3))
        t.join(limit + 25)
        assert closed_after, "the trickling connection was never cut off"
        assert closed_after[0] < limit + 10, closed_after
    finally:
        stop.set()
        conn.close()
    victim.note("trickle", cut_off_after_s=round(closed_after[0], 1))
    victim.check("trickle")


def test_datagram_flood(victim):
    port = victim.udp_port()
    find = packet.dumps({"cmd": "find", "target": "host", "port": "9"})  # answers go to a closed port
    with MemoryWatch(victim.host.pid) as memory:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.setblocking(False)
            sent = 0
            ends = time.monotonic() + 5.0
            while sent < 200_000 and time.monotonic() < ends:
                try:
                    s.sendto(find, (HOST, port))
                    sent += 1
                except BlockingIOError:
                    time.sleep(0.001)
        # Right after the flood a real phone's "find" is answered; like a phone, it asks again every
        # second while no answer comes (what the flood left queued is worked off first).
        flood_ended = time.monotonic()
        answer = None
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as phone:
            phone.bind((HOST, 0))
            phone.settimeout(1.0)
            for _ in range(LOGIN_WITHIN_ATTEMPTS):
                phone.sendto(packet.dumps({"cmd": "find", "target": "host"}), (HOST, port))
                try:
                    answer = json.loads(phone.recvfrom(2048)[0])
                    break
                except socket.timeout:
                    continue
        assert answer is not None, f"no answer to a find within {LOGIN_WITHIN_ATTEMPTS} s of the flood"
        assert answer["cmd"] == "ack" and answer["port"] == str(victim.host.port), answer
    victim.note("datagram flood", datagrams=sent, peak_rss=memory.peak, over_idle=memory.peak - victim.idle_rss,
                answer_after_s=round(time.monotonic() - flood_ended, 2))
    assert memory.peak - victim.idle_rss < MEMORY_HEADROOM
    victim.check("datagram flood")


def drained_to_close(sock, timeout):
    """Reads whatever the PC still sends; True once it has closed the connection."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        sock.settimeout(max(deadline - time.monotonic(), 0.01))
        try:
            if not sock.recv(1 << 20):
                return True
        except socket.timeout:
            return False
        except OSError:
            return True
    return False


def _open_flood(port, kind, count, seed, workers=10):
    """`count` connections of one kind, opened by several threads at once (as a flood comes)."""
    def open_some(n, rng):
        mine = []
        for _ in range(n):
            try:
                s = socket.create_connection((HOST, port), timeout=2.0)
            except OSError:
                continue
            try:
                if kind == "half frames":
                    s.sendall(encode_header(1000) + b"{" * 10)
                elif kind == "garbage":
                    s.sendall(bytes(rng.randrange(256) for _ in range(4096)))
                elif kind == "huge headers":
                    s.sendall(encode_header(MAX_PAYLOAD) + b"x" * 100)
            except OSError:
                pass
            mine.append(s)
        return mine

    results = [[] for _ in range(workers)]
    threads = [threading.Thread(target=lambda i=i: results[i].extend(open_some(count // workers, random.Random(seed + i))))
               for i in range(workers)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return [s for part in results for s in part]


@pytest.mark.parametrize("kind", ["silent", "half frames", "garbage", "huge headers"])
@pytest.mark.parametrize("while_connected", [False, True], ids=["idle", "in-session"])
def test_connection_flood(victim, kind, while_connected):
    round_name = f"flood {kind} ({'in-session' if while_connected else 'idle'})"
    with MemoryWatch(victim.host.pid) as memory:
        owner = None
        if while_connected:
            owner = Phone(victim.host.port, udid=victim.udid, answer_pings=True).connect()
            check_login_reply(owner.login(), "0")
        flood = _open_flood(victim.host.port, kind, FLOOD_CONNECTIONS, len(kind))
        try:
            if owner is not None:
                owner.ping()  # the session goes on under the flood
                owner.close()
                time.sleep(0.3)
            # The flood is still open: the known phone gets in all the same.
            victim.note(round_name, connections=len(flood),
                        login_during_s=round(victim.known_phone_logs_in(), 3))
        finally:
            for s in flood:
                s.close()
    victim.note(round_name, peak_rss=memory.peak, over_idle=memory.peak - victim.idle_rss)
    assert memory.peak - victim.idle_rss < MEMORY_HEADROOM
    victim.check(round_name)
