"""End to end: LAN discovery between the headless host in one network namespace and a phone in
another (see lab/netns.py): announcements on the directed broadcast address, answers to "find", the
PC's addresses and port in the login reply, a busy stored port, and moving the port."""

import socket
import time

import pytest

from lab import host_db, hostproc, netns
from lab.netns import BROADCAST, PC_ADDRESS, PHONE_ADDRESS
from lab.phone import packet
from lab.phone.sim import Phone, check_login_reply, new_udid
from lab.program_fixtures import namespace_wine, private_lan, wine_checked

DEFAULT_UDP_PORT = 9999
ANSWER_TIMEOUT = 10.0
# After the answer to a later request has come, an answer to an earlier one would be here already;
# this is only slack for the two taking different ways through the kernel.
LATE_ANSWER = 0.2


@pytest.fixture(scope="module")
def lan():
    with private_lan() as lan:
        yield lan


@pytest.fixture(scope="module")
def lan_wine(lan):
    with namespace_wine(lan.pc) as server:
        yield server
    assert not server.inside(), f"the Wine server of {server.prefix} still runs in {lan.pc.name}"


@pytest.fixture
def capture(lan):
    """What reaches the phone's links, from the moment the test starts."""
    c = netns.UdpCapture(lan.phone)
    yield c
    c.close()


@pytest.fixture
def pc(request, host_build, lan, tmp_path):
    """pc(**settings) starts the headless host inside the PC namespace (settings as for
    host_db.prepare) and checks that its sockets are there. Every host must end with code 0 once
    its standard input closes."""
    started = []

    def _start(**settings):
        host = hostproc.new_host(host_build, tmp_path / f"data{len(started)}", settings)
        owner = None  # the process that holds the host's sockets: Wine's server, or the host itself
        if host_build == "windows":
            wine = wine_checked(request, host_build, "lan_wine")
            host.command = wine.wrap(host.command)
            owner = wine.pid
        else:
            host.command = lan.pc.exec_prefix() + host.command
        started.append(host)
        host.start()
        ports = discovery_ports(host, 1)
        assert ports, f"{host_build} host reported no discovery port: {host.other_lines} {host.stderr_text()}"
        host.udp_port = ports[0]
        owner = owner or host.pid
        sockets = lan.pc.sockets()
        for key in (("tcp", host.port), ("udp", host.udp_port)):
            if f"pid={owner}," not in sockets.get(key, ""):
                host.kill()
                started.remove(host)
                pytest.fail(f"{host_build} host: {key} is not held by process {owner} in {lan.pc.name}: "
                            f"{sockets}")
        return host

    yield _start
    problems = hostproc.end_hosts(started)
    if problems:
        pytest.fail("\n".join(problems))


def discovery_ports(host, count, timeout=ANSWER_TIMEOUT):
    """The ports of the host's first `count` "discovery PORT" lines."""
    deadline = time.monotonic() + timeout
    while True:
        ports = [int(line.split()[1]) for line in list(host.other_lines) if line.startswith("discovery ")]
        if len(ports) >= count or time.monotonic() > deadline or not host.alive():
            return ports
        time.sleep(0.05)


def say(host, line):
    host.proc.stdin.write(line.encode() + b"\n")
    host.proc.stdin.flush()


def pc_message(cmd, reply, tcp_port):
    """The PC's "awake", "ack" or "close" for the PC that sent this login reply."""
    members = {"cmd": cmd, "platform": "windows", "udid": reply["udid"]}
    if cmd != "close":
        members.update(name=reply["name"], port=str(tcp_port))
    return packet.dumps(members)


def announced(steps, reply, tcp_port):
    """[(cmd, UDP port)] -> the broadcasts from the PC that the phone must see, and nothing else."""
    return [netns.Datagram(PC_ADDRESS, port, BROADCAST, port, pc_message(cmd, reply, tcp_port))
            for cmd, port in steps]


def ack_from(udp_port, reply, tcp_port):
    """(sender, payload) of the PC's answer to a find."""
    return (PC_ADDRESS, udp_port), pc_message("ack", reply, tcp_port)


def announcements(capture):
    """What the PC sent to anyone but the phone itself, on any link."""
    return [d for d in capture.received() if d.dst != PHONE_ADDRESS]


def log_in(lan, host, udid):
    """A known phone's login reply, over TCP from the phone namespace."""
    with lan.phone_connect(Phone(host.port, udid=udid, host=PC_ADDRESS)) as phone:
        return check_login_reply(phone.login(), "0")


def find(**members):
    return packet.dumps({"cmd": "find", **members})


def answers(sock):
    """(sender, payload) of every datagram waiting on a socket."""
    got = []
    sock.setblocking(False)
    while True:
        try:
            payload, sender = sock.recvfrom(65536)
        except BlockingIOError:
            return got
        got.append((sender, payload))


def wait_answer(sock, timeout=ANSWER_TIMEOUT):
    sock.settimeout(timeout)
    try:
        payload, sender = sock.recvfrom(65536)
    except socket.timeout:
        return None
    return sender, payload


def test_announcements_and_login_reply(lan, pc, capture):
    udid = new_udid("known")
    host = pc(known_devices=[(udid, "Known")])
    assert host.udp_port == DEFAULT_UDP_PORT
    reply = log_in(lan, host, udid)
    assert reply.get("ipv4list") == [PC_ADDRESS], reply
    assert reply.get("port") == str(host.port), reply
    if host.name == "native":
        assert reply["name"] == socket.gethostname()
    assert host.stop() == 0
    # one "awake" at start, one "close" at stop, on the usable adapter only
    assert announcements(capture) == announced([("awake", DEFAULT_UDP_PORT), ("close", DEFAULT_UDP_PORT)],
                                            reply, host.port)


OTHER_PORT = 52000  # a second port the phone listens on


def padded_find(size):
    """A find for the host, padded with an extra member to exactly `size` bytes."""
    bare = len(packet.dumps({"cmd": "find", "pad": "", "target": "host"}))
    return packet.dumps({"cmd": "find", "pad": "x" * (size - bare), "target": "host"})


# (case, datagram, where the "ack" must arrive: on the sender's port, on OTHER_PORT, or nowhere)
FINDS = [
    ("host", find(target="host"), "source"),
    ("host-by-broadcast", find(target="host"), "source"),
    ("port-0", find(target="host", port="0"), "source"),
    ("port-named", find(target="host", port=str(OTHER_PORT)), "other"),
    ("port-beyond-16-bits", find(target="host", port=str(2 * 65536 + OTHER_PORT)), "other"),
    ("guest", find(target="guest"), None),
    ("no-target", find(), None),
    ("other-target", find(target="udid", udid="0" * 64), None),
    ("not-find", packet.dumps({"cmd": "awake", "target": "host"}), None),
    ("not-json", b"find host\n", None),
    ("empty", b"", None),
    ("cut-at-nul", find(target="host") + b"\0trailing bytes", "source"),
    ("255-bytes", padded_find(255), "source"),
    ("256-bytes", padded_find(256), None),
    ("1000-bytes", padded_find(1000), None),
]


def test_find_requests(lan, pc):
    udid = new_udid("known")
    host = pc(known_devices=[(udid, "Known")])
    reply = log_in(lan, host, udid)
    ack = ack_from(host.udp_port, reply, host.port)
    probe = lan.phone_udp()
    other = lan.phone_udp(OTHER_PORT)
    got, expected = {}, {}
    for case, datagram, where in FINDS:
        with lan.phone_udp(broadcast=True) as sender:
            sender.sendto(datagram, (BROADCAST if case == "host-by-broadcast" else PC_ADDRESS, host.udp_port))
            # The PC handles requests in arrival order: once the probe is answered, so was the request.
            probe.sendto(find(target="host"), (PC_ADDRESS, host.udp_port))
            assert wait_answer(probe) == ack, f"the answer to a plain find after case {case}"
            time.sleep(LATE_ANSWER)
            got[case] = {"source": answers(sender), "other": answers(other)}
        expected[case] = {"source": [ack] if where == "source" else [], "other": [ack] if where == "other" else []}
    probe.close()
    other.close()
    assert got == expected


@pytest.mark.parametrize("stored, held, used", [
    pytest.param(12345, None, 12345, id="stored-port-free"),
    pytest.param(DEFAULT_UDP_PORT, "udp", DEFAULT_UDP_PORT + 1, id="busy-for-udp"),
    pytest.param(DEFAULT_UDP_PORT, "tcp", DEFAULT_UDP_PORT + 1, id="busy-for-tcp"),
])
def test_stored_port(lan, pc, capture, stored, held, used):
    """A busy stored port is replaced by the next free one for this run only."""
    udid = new_udid("known")
    holder = lan.hold(held, stored) if held else None
    try:
        host = pc(udp_port=stored, known_devices=[(udid, "Known")])
    finally:
        if holder:
            holder.close()
    assert host.udp_port == used
    reply = log_in(lan, host, udid)
    with lan.phone_udp() as phone:
        phone.sendto(find(target="host"), (PC_ADDRESS, used))
        assert wait_answer(phone) == ack_from(used, reply, host.port)
    assert host.stop() == 0
    assert announcements(capture) == announced([("awake", used), ("close", used)], reply, host.port)
    with host_db.open_read_only(host.data_dir) as db:
        assert [row["F_UDPPort"] for row in host_db.rows(db, "T_SettingData")] == [stored]


BUSY_UDP, BUSY_TCP = 10001, 10002
# (line on the host's input, as the settings page would set the port; the discovery port after it)
PORT_CHANGES = [
    ("udpport 1023", DEFAULT_UDP_PORT),  # below the allowed range
    ("udpport 49152", DEFAULT_UDP_PORT),  # above it
    (f"udpport {DEFAULT_UDP_PORT}", DEFAULT_UDP_PORT),  # no change
    (f"udpport {BUSY_UDP}", DEFAULT_UDP_PORT),
    (f"udpport {BUSY_TCP}", DEFAULT_UDP_PORT),
    ("udpport 1024", 1024),
    ("udpport 49151", 49151),
]


def test_moving_the_port(lan, pc, capture):
    udid = new_udid("known")
    host = pc(known_devices=[(udid, "Known")])
    reply = log_in(lan, host, udid)
    held = [lan.hold("udp", BUSY_UDP), lan.hold("tcp", BUSY_TCP)]
    try:
        for line, _ in PORT_CHANGES:
            say(host, line)
        reported = discovery_ports(host, 1 + len(PORT_CHANGES))
    finally:
        for s in held:
            s.close()
    assert reported == [DEFAULT_UDP_PORT] + [port for _, port in PORT_CHANGES]
    sockets = lan.pc.sockets()
    assert ("udp", 49151) in sockets and ("udp", DEFAULT_UDP_PORT) not in sockets, sockets
    with lan.phone_udp() as phone:
        phone.sendto(find(target="host"), (PC_ADDRESS, 49151))
        assert wait_answer(phone) == ack_from(49151, reply, host.port)
    assert host.stop() == 0
    # each move says "close" on the old port before "awake" on the new one; refused ones say nothing
    assert announcements(capture) == announced(
        [("awake", DEFAULT_UDP_PORT), ("close", DEFAULT_UDP_PORT), ("awake", 1024), ("close", 1024),
         ("awake", 49151), ("close", 49151)], reply, host.port)
    with host_db.open_read_only(host.data_dir) as db:
        assert host_db.rows(db, "T_SettingData")[-1]["F_UDPPort"] == 49151
