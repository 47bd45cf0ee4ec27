"""Shows the headless host at work with simulated phones on a small private LAN: the host in one
network namespace, the phone in another, joined by a veth pair. The phone hears the host announce
itself, finds it with a broadcast, learns its TCP port from the answer and connects; it pairs with
the code the host shows. Then the program demo's story where the headless host can follow it: pings
once the session has settled; the players (natively none is ever found, and the session says so); a
folder of a small tree (a mapped drive) listed and searched; mouse and keyboard input, which the host
prints; a power-off count-down (printed lines) that the phone cancels, with nothing carried out. Then
a second phone is refused, the first comes back with its restore code; what the database holds, and
the host's goodbye when it stops. Exits 0 only when every step behaved.

Run through scripts/demo.sh (./x demo): it starts in a private network namespace with only loopback
up, and builds the two namespaces of the LAN from there (tests/e2e/lab/netns.py). They are removed on
every way out, Ctrl-C, SIGTERM and SIGHUP included.
"""

import collections
import contextlib
import datetime
import shutil
import signal
import socket
import sys
import tempfile
import time
from pathlib import Path

import demo_env

# Until main() takes the stop signals over, there is nothing to clean up: Ctrl-C just ends the program.
if signal.getsignal(signal.SIGINT) is signal.default_int_handler:
    signal.signal(signal.SIGINT, signal.SIG_DFL)
demo_env.require_private_namespace()
demo_env.use_test_modules()

import demo_story  # noqa: E402
from lab import host_db, netns  # noqa: E402
from lab.hostproc import HeadlessHost, HostError  # noqa: E402
from lab.netns import BROADCAST, PC_ADDRESS, PHONE_ADDRESS  # noqa: E402
from lab.phone import packet  # noqa: E402
from lab.phone.sim import Phone, UnexpectedMessage, check_login_reply  # noqa: E402
from lab.phone.wire import PeerClosed, FrameTimeout  # noqa: E402
from demo_story import StepFailed, begin, expect, say  # noqa: E402

REFUSAL = b'{"cmd":"login","protocolver":"1.6","resultcode":"5","resultmsg":"No More Connect"}\n'
DISCOVERY_PORT = 9999  # the host's default; a fresh data folder keeps it
DRIVE = "M"  # the demo's tree, mapped as this drive
HEAR_TIMEOUT = 5.0
QUIET_AFTER_CLOSE = 0.5  # how long the phone keeps listening for anything after "close"
IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)  # Linux's value; Python 3.11 does not name it
# what the PC's discovery messages carry, besides "cmd"
PC_MEMBERS = {"awake": {"name", "platform", "port", "udid"}, "ack": {"name", "platform", "port", "udid"},
              "close": {"platform", "udid"}}
STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class Interrupted(BaseException):
    """A signal asked the demo to stop."""

    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


class Signals:
    """Turns the stop signals into Interrupted, or holds them back while the network is built."""

    def __init__(self):
        self.held = False
        self.pending = None

    def install(self):
        for sig in STOP_SIGNALS:
            if signal.getsignal(sig) is not signal.SIG_IGN:  # left alone under nohup and the like
                signal.signal(sig, self._arrived)

    def _arrived(self, signum, frame):
        if self.held:
            self.pending = self.pending or signum
        else:
            raise Interrupted(signum)

    @contextlib.contextmanager
    def held_back(self):
        self.held = True
        try:
            yield
        finally:
            self.held = False
        if self.pending:
            raise Interrupted(self.pending)

    def ignore(self):
        """For the clean-up: ignored here and in the programs it runs (ip), which a Ctrl-C at the
        terminal would reach as well."""
        for sig in STOP_SIGNALS:
            signal.signal(sig, signal.SIG_IGN)


def short(code):
    return f"{code[:12]}..." if len(code) > 16 else code


def result(reply):
    return f'{reply.get("resultcode")} "{reply.get("resultmsg")}"'


# the phone's UDP side

Heard = collections.namedtuple("Heard", "sender dest port payload")  # port: the receiving socket's


def with_destination(sock):
    """Have the socket tell each datagram's destination address (the broadcast address or ours)."""
    sock.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
    return sock


def receive(sock, timeout):
    """The next datagram as Heard, or None when none comes within `timeout` s."""
    sock.settimeout(max(timeout, 0.001))
    try:
        payload, ancillary, _, sender = sock.recvmsg(65536, socket.CMSG_SPACE(12))
    except socket.timeout:
        return None
    dest = None
    for level, kind, data in ancillary:
        if level == socket.IPPROTO_IP and kind == IP_PKTINFO:
            dest = socket.inet_ntoa(data[8:12])  # in_pktinfo: ifindex, local address, header destination
    return Heard(sender, dest, sock.getsockname()[1], payload)


class Ear:
    """The phone's socket on the discovery port: what the PCs of the LAN announce."""

    def __init__(self, lan, port):
        self.sock = with_destination(lan.phone_udp(port, broadcast=True))

    def close(self):
        self.sock.close()

    def next_from_others(self, timeout):
        """The next datagram not sent by the phone itself, or None after `timeout` s."""
        deadline = time.monotonic() + timeout
        while True:
            heard = receive(self.sock, deadline - time.monotonic())
            # the phone's own broadcast "find" comes back to this socket too
            if heard is None or heard.sender[0] != PHONE_ADDRESS:
                return heard


def shown(heard, udid):
    text = heard.payload.decode("utf-8", "replace").rstrip("\n")
    return text.replace(udid, short(udid)) if udid else text


def as_datagram(heard):
    return netns.Datagram(heard.sender[0], heard.sender[1], heard.dest, heard.port, heard.payload)


def pc_message(heard, cmd, dest, log):
    """The PC's discovery message `cmd` from what the phone heard; StepFailed when it is anything
    else, comes from elsewhere or is not written as the PC writes messages. Logs it (as a
    netns.Datagram) to `log`."""
    expect(heard is not None, f'the phone heard no "{cmd}" within {HEAR_TIMEOUT} s')
    expect(heard.sender == (PC_ADDRESS, DISCOVERY_PORT),
           f'"{cmd}" expected from {PC_ADDRESS}:{DISCOVERY_PORT}, heard {heard.payload!r} from {heard.sender}')
    expect(heard.dest == dest, f'"{cmd}" was sent to {heard.dest}, not {dest}')
    try:
        message = packet.loads(heard.payload)
    except ValueError:
        raise StepFailed(f'"{cmd}" expected, heard {heard.payload!r}') from None
    expect(isinstance(message, dict) and message.get("cmd") == cmd, f'"{cmd}" expected, heard {heard.payload!r}')
    expect(set(message) == {"cmd"} | PC_MEMBERS[cmd] and message["platform"] == "windows" and message["udid"],
           f'"{cmd}" with the wrong members: {heard.payload!r}')
    expect(packet.dumps(message) == heard.payload,
           f'"{cmd}" not in the form of the PC\'s messages (sorted members, one line feed): {heard.payload!r}')
    log.append(as_datagram(heard))
    return message


# the story

def discovery_port(host, timeout=HEAR_TIMEOUT):
    """The UDP port of the host's "discovery PORT" line."""
    deadline = time.monotonic() + timeout
    while True:
        for line in list(host.other_lines):
            if line.startswith("discovery "):
                return int(line.split()[1])
        expect(time.monotonic() < deadline and host.alive(), f"no 'discovery' line: {host.other_lines}")
        time.sleep(0.05)


def host_starts(host, ear, log):
    begin(1, f"The host starts in the PC namespace; the phone listens on UDP port {DISCOVERY_PORT}")
    host.start()
    udp_port = discovery_port(host)
    say(f"   the host takes TCP port {host.port} for phones and UDP port {udp_port} for discovery")
    expect(udp_port == DISCOVERY_PORT, f"discovery on UDP port {udp_port}, not the default {DISCOVERY_PORT}")
    heard = ear.next_from_others(HEAR_TIMEOUT)
    awake = pc_message(heard, "awake", BROADCAST, log)
    say(f'   the phone hears "awake" from {PC_ADDRESS}:{DISCOVERY_PORT}, sent to the broadcast address {BROADCAST}:')
    say(f"     {shown(heard, awake['udid'])}")
    expect(awake["port"] == str(host.port), f"awake names TCP port {awake['port']}, the host listens on {host.port}")
    return awake


def find_the_pc(lan, phone, awake, log):
    with with_destination(lan.phone_udp(broadcast=True)) as asker:
        port = asker.getsockname()[1]
        find = packet.dumps({"cmd": "find", "target": "host"})
        begin(2, f'The phone looks for PCs: it broadcasts "find" from {PHONE_ADDRESS}:{port} '
              f"to {BROADCAST}:{DISCOVERY_PORT}")
        say(f"     {find.decode().rstrip()}")
        asker.sendto(find, (BROADCAST, DISCOVERY_PORT))
        heard = receive(asker, HEAR_TIMEOUT)
    ack = pc_message(heard, "ack", PHONE_ADDRESS, log)
    say(f'   the PC answers "ack" from {PC_ADDRESS}:{DISCOVERY_PORT} to the asking socket {PHONE_ADDRESS}:{port}:')
    say(f"     {shown(heard, ack['udid'])}")
    expect(ack == dict(awake, cmd="ack"), f"ack {ack} does not match awake {awake}")
    phone.port = int(ack["port"])
    lan.phone_connect(phone)
    say(f"   the phone takes TCP port {phone.port} from the answer and connects to {PC_ADDRESS}:{phone.port}")


def pair_new_phone(host, phone, awake):
    begin(3, f'A new phone "{phone.name}" ({phone.platform}, protocol {phone.protocolver}) logs in')
    reply = check_login_reply(phone.login(), "3")
    say(f"   PC answers {result(reply)}")
    code = host.next_authcode()
    say(f"   the host shows the pairing code {code}; the phone types it")
    reply = check_login_reply(phone.auth(code), "0")
    say(f'   PC answers {result(reply)}: PC "{reply.get("name")}", id {short(reply.get("udid", ""))} '
        "(the one that announced itself)")
    expect(reply.get("udid") == awake["udid"] and reply.get("name") == awake["name"],
           f"the PC that answered is not the one that announced itself: {reply}")
    expect(isinstance(reply.get("ipv4list"), list), f"no address list in {reply}")
    say(f'   the reply lists the PC\'s addresses {", ".join(reply["ipv4list"])} and its port {reply.get("port")}')
    expect(reply["ipv4list"] == [PC_ADDRESS] and reply.get("port") == str(phone.port),
           f"the login reply names other addresses or another port: {reply}")
    expect(len(reply.get("restorecode", "")) == 64, f"no restore code in {reply}")
    say(f"   the phone keeps its restore code {short(reply['restorecode'])}")
    return reply["restorecode"], demo_story.session_of(phone, reply)


def no_players(session, number):
    begin(number, "The players: natively the headless host never finds one, and the session says so")
    login = session.login
    installed = (login.get("zunplayerinstalled"), login.get("zunaudioinstalled"))
    expect(installed == ("0", "0"), f"the login reply names players installed: {installed}")
    runs = {m.get("targetapp"): m["param"].get("state") for m in session.messages if m.get("cmd") == "run"}
    expect(runs == {"direziraz": "notinstalled", "dazorodi": "notinstalled"}, f"the session opened with {runs}")
    say('   the login reply names neither installed; the session opened with run "notinstalled" for both '
        "(./x demo drives the stand-in players under Wine)")


INPUT_PRINTED = ["input mouse 2049 {dx} {dy} 0", "input clipboard {text}", "input key 17 down", "input key 86 down",
                 "input key 86 up", "input key 17 up"]


def input_printed(session, host, number):
    dx, dy = demo_story.MOVE
    begin(number, f'The phone moves the mouse by {dx:+d} {dy:+d} and types "{demo_story.TEXT}"; natively the '
          "host prints the input it would make (a move, the text on the clipboard, Ctrl+V)")
    mark = len(host.other_lines)
    demo_story.pc_command(session, "mouse", action="move", dx=str(dx), dy=str(dy))
    demo_story.pc_command(session, "keyboard", action="pastetext", text=demo_story.TEXT)
    wanted = [line.format(dx=dx, dy=dy, text=demo_story.TEXT) for line in INPUT_PRINTED]
    deadline = time.monotonic() + HEAR_TIMEOUT
    while True:
        printed = [line for line in host.other_lines[mark:] if line.startswith("input ")]
        if len(printed) >= len(wanted) or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    expect(printed == wanted, f"the host printed {printed}, not {wanted}")
    say(f"   {' | '.join(printed)}")


class HostSide:
    """What the power step sees of the headless host: the count-down's printed lines and its "power" lines."""

    proof = 'and the host printed no "power poweroff" line: nothing was carried out'

    def __init__(self, host):
        self.host = host
        self.mark = len(host.other_lines)

    def popup(self):
        line = self.host.wait_line("powerwnd show ", timeout=HEAR_TIMEOUT, skip=self.mark)
        return f'the host prints "{line}" for the count-down popup' if line else None

    def picture(self):
        return None

    def popup_gone(self):
        return self.host.wait_line("powerwnd hide", timeout=HEAR_TIMEOUT, skip=self.mark) is not None

    def carried_out(self):
        return [line.split()[1] for line in self.host.other_lines[self.mark:] if line.startswith("power ")]


def second_phone_refused(lan, port):
    begin(9, f"A second phone knocks at {PC_ADDRESS}:{port} while the first is connected")
    knocked = time.monotonic()
    with lan.phone_connect(Phone(port, name="Second Phone", host=PC_ADDRESS)) as second:
        reply = second.recv()
        expect(second.last_payload == REFUSAL, f"refusal was {second.last_payload!r}")
        say(f"   PC answers {result(reply)}")
        expect(second.wait_closed(10.0), "the refused connection stayed open")
        say(f"   and closes that connection after {time.monotonic() - knocked:.1f} s")


def first_phone_returns(lan, phone, restore):
    begin(10, "The first phone drops its connection and comes back")
    phone.close()
    time.sleep(0.5)  # the PC notices the close on its next read
    lan.phone_connect(phone)
    say(f"   on a new connection it sends recon with its restore code {short(restore)}")
    reply = check_login_reply(phone.recon(restore), "0")
    expect(reply.get("restorecode") == restore, f"restore code changed: {reply}")
    say(f"   PC answers {result(reply)} with the same restore code")
    pinged_before = len(phone.pings_passed_over())
    pong, seconds = phone.ping("1002")
    queued = len(phone.pings_passed_over()) - pinged_before
    behind = f", behind the PC's own {queued} pings of the new session" if queued else ""
    say(f"   the session works again: ping answered in {seconds * 1000:.2f} ms{behind}")


def show_value(column, value):
    if column == "F_UpdateTime32" and isinstance(value, int):
        when = datetime.datetime.fromtimestamp(value).strftime("%Y-%m-%d %H:%M:%S")
        return f"{value} ({when})"
    return repr(value)


def show_database(host):
    begin(11, f"The database {host_db.path_in(host.data_dir)} now holds")
    with host_db.open_read_only(host.data_dir) as db:
        tables = host_db.table_names(db)
        expect(tables == set(host_db.TABLES), f"tables are {sorted(tables)}")
        for table in host_db.TABLES:
            rows = host_db.rows(db, table)
            say(f"   {table}: {len(rows)} row{'s' if len(rows) != 1 else ''}")
            for row in rows:
                say("     " + ", ".join(f"{k}={show_value(k, v)}" for k, v in row.items()))
        devices = host_db.rows(db, "T_AuthDeviceList")
    return devices


def host_says_goodbye(ear, awake, log):
    heard = ear.next_from_others(HEAR_TIMEOUT)
    close = pc_message(heard, "close", BROADCAST, log)
    say(f'   the phone hears "close" from {PC_ADDRESS}:{DISCOVERY_PORT}, sent to the broadcast address {BROADCAST}:')
    say(f"     {shown(heard, awake['udid'])}")
    expect(close["udid"] == awake["udid"], f"close from another PC: {close}")
    extra = ear.next_from_others(QUIET_AFTER_CLOSE)
    expect(extra is None, f"after close the phone heard {extra}")


def nothing_else_sent(capture, log):
    """Every UDP datagram that reached the phone's links came from the PC's pc0 and was heard."""
    arrived = [d for d in capture.received() if d.src != PHONE_ADDRESS]
    expect(arrived == log, "datagrams on the phone's links other than those heard: "
           f"{[d for d in arrived if d not in log] or arrived}")
    say(f'   of UDP, only these {len(log)} ("awake", "ack", "close") reached the phone\'s links: '
        f"nothing came over the {len(netns.LINKS) - 1} adapters the host leaves out")


def story(lan, host):
    """The demo's steps; None when every one behaved, else the numbered line of the first that did not."""
    ear = Ear(lan, DISCOVERY_PORT)  # before the host starts, so that its "awake" is heard
    capture = netns.UdpCapture(lan.phone)  # and whatever else arrives on any of the phone's links
    from_pc = []
    phone = demo_story.DemoPhone(None, name="Demo Phone", platform="android", host=PC_ADDRESS)
    host.command = lan.pc.exec_prefix() + host.command
    failed = None
    awake = None
    try:
        awake = host_starts(host, ear, from_pc)
        find_the_pc(lan, phone, awake, from_pc)
        restore, session = pair_new_phone(host, phone, awake)
        demo_story.pings(session, 4)
        no_players(session, 5)
        demo_story.folder_and_search(session, 6, f"{DRIVE}:\\")
        input_printed(session, host, 7)
        demo_story.power_off_cancelled(session, 8, HostSide(host))
        second_phone_refused(lan, phone.port)
        first_phone_returns(lan, phone, restore)
        devices = show_database(host)
        expect([d["F_UDID"] for d in devices] == [phone.udid], "the paired phone is not listed")
    except (StepFailed, UnexpectedMessage, HostError, PeerClosed, FrameTimeout, OSError) as e:
        failed = demo_story.failed_step()
        say(f"   FAILED: {type(e).__name__}: {e}")
    finally:
        phone.close()
        code = host.stop()
        begin(12, f"Host stopped by closing its input: exit code {code}")
    if code != 0:
        failed = failed or demo_story.failed_step()
        say(host.stderr_text())
    elif awake is not None:
        try:
            host_says_goodbye(ear, awake, from_pc)
            nothing_else_sent(capture, from_pc)
        except (StepFailed, OSError) as e:
            say(f"   FAILED: {type(e).__name__}: {e}")
            failed = failed or demo_story.failed_step()
    ear.close()
    capture.close()
    return failed


def main():
    began = time.monotonic()
    signals = Signals()
    signals.install()
    lan = netns.Lan(prefix="duvdemo")
    folder = None
    host = None
    outcome = 1
    try:
        with signals.held_back():
            folder = Path(tempfile.mkdtemp(prefix="duv-demo-"))
            data_dir = folder / "data"
            host, missing = HeadlessHost.for_build("native", data_dir)
            if host is None:
                say(f"{missing}: build it first (./x build native)")
                return 1
            demo_story.make_tree(folder / "tree")
            host.extra_args = ["--drive", f"{DRIVE}={folder / 'tree'}"]
            lan.__enter__()
        pc_link, _, pc_address, phone_link, _, phone_address = netns.LINKS[0]
        say("Headless host demo on a private LAN: two network namespaces joined by a veth pair")
        say(f"  PC     {lan.pc.name:<26} {pc_link} {pc_address}, "
            f"next to {len(netns.LINKS) - 1} adapters the host must leave out")
        say(f"  phone  {lan.phone.name:<26} {phone_link} {phone_address}")
        say(f"data folder {data_dir}, drive {DRIVE}: {folder / 'tree'} (removed at the end, as are the namespaces)")
        say()
        failed = story(lan, host)
        say()
        if failed:
            say(f'step "{failed}" did not behave')
        else:
            say(f"the whole demo took {time.monotonic() - began:.0f} s")
            say("every step behaved")
        outcome = 1 if failed else 0
    except Interrupted as e:
        say(f"\ninterrupted by {e}")
        outcome = 128 + e.signum
    except (netns.NetnsError, OSError) as e:
        if signals.pending:  # the signal reached the ip commands as well
            say(f"\ninterrupted by {signal.Signals(signals.pending).name}")
            outcome = 128 + signals.pending
        else:
            say(f"the demo network could not be set up: {e}")
    finally:
        signals.ignore()
        if host is not None and host.alive():
            host.kill()
        try:
            lan.remove()
        except (netns.NetnsError, OSError) as e:
            say(f"the demo network could not be removed: {e}")
            outcome = outcome or 1
        if folder is not None:
            shutil.rmtree(folder, ignore_errors=True)
    return outcome


if __name__ == "__main__":
    sys.exit(main())
