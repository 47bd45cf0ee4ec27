"""A simulated phone: logs in, pairs, reconnects and pings over one TCP connection.

Built on the phone-side framing (wire) and message form (packet) only.
"""

import itertools
import time

from . import packet
from .wire import MSG_TYPE_JSON, Connection, FrameTimeout, PeerClosed

HOST = "127.0.0.1"
PROTOCOL_VERSION = "1.6"

RESULT_MESSAGES = {
    "0": "OK",
    "1": "Invalid Request",
    "2": "Auth Timeout",
    "3": "Need Auth",
    "4": "Auth Fail",
    "5": "No More Connect",
    "6": "Not Support Protocol Ver",
    "7": "User Cancel",
}

# Messages the PC sends on its own during a session (its pings, player reports). A phone waiting
# for a reply passes over them; anything else that is not the awaited reply is a fault.
UNSOLICITED = frozenset({"ping", "state", "run", "remoconinfo", "abrepeat", "settinginfo", "playlist", "bin"})

_udids = itertools.count(1)


def new_udid(tag="phone"):
    """A phone identity that no other simulated phone of this process uses."""
    return f"sim-{tag}-{next(_udids):04d}-{time.time_ns() % 10**9:09d}"


class UnexpectedMessage(AssertionError):
    """The PC sent something other than what the phone waited for."""


class Phone:
    """One phone and its connection to the PC.

    `answer_pings`: reply to the PC's "ping" with "pong" while waiting for something else.
    Every message the phone passed over is kept in `passed_over`, in arrival order.
    """

    def __init__(self, port, udid=None, name="Sim Phone", platform="android",
                 protocolver=PROTOCOL_VERSION, answer_pings=False, host=HOST):
        self.port = port
        self.host = host
        self.udid = udid or new_udid()
        self.name = name
        self.platform = platform
        self.protocolver = protocolver
        self.answer_pings = answer_pings
        self.conn = None
        self.passed_over = []
        self.files = {}  # binid -> [(startpos, endpos, totalsize, bytes)] in arrival order
        self.last_payload = None
        self._ping_ids = itertools.count(1)

    # connection

    def connect(self, timeout=10.0):
        self.conn = Connection.connect(self.host, self.port, timeout=timeout)
        return self

    def __enter__(self):
        if self.conn is None:
            self.connect()
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.conn is not None:
            self.conn.close()
            self.conn = None

    def wait_closed(self, timeout):
        """True when the PC closes the connection within `timeout` s, False when it is still
        open then. Unsolicited messages are passed over; any other message raises."""
        try:
            self.listen(timeout)
        except PeerClosed:
            return True
        return False

    # messages

    def send(self, message):
        self.conn.send_frame(MSG_TYPE_JSON, packet.dumps(message))

    def recv(self, timeout=10.0):
        """The next message, whatever it is. A file chunk ("bin") is followed on the stream by its
        raw bytes: they are read too and kept in `files` under the chunk's binid."""
        msg_type, payload = self.conn.recv_frame(timeout)
        if msg_type != MSG_TYPE_JSON:
            raise UnexpectedMessage(f"frame of type {msg_type}: {payload[:200]!r}")
        self.last_payload = payload
        message = packet.loads(payload)
        if message.get("cmd") == "bin":
            param = message.get("param", {})
            start, end = int(param["startpos"]), int(param["endpos"])
            data = self.conn.recv_exact(end - start + 1, timeout)
            chunks = self.files.setdefault(param["binid"], [])
            chunks.append((start, end, int(param["totalsize"]), data))
        return message

    def expect(self, cmd, timeout=10.0):
        """The next message with this `cmd`, passing over the PC's unsolicited messages."""
        deadline = time.monotonic() + timeout
        while True:
            message = self.recv(max(deadline - time.monotonic(), 0.001))
            if message.get("cmd") == cmd:
                return message
            if message.get("cmd") not in UNSOLICITED:
                raise UnexpectedMessage(f"waited for {cmd!r}, got {message}")
            self._pass_over(message)

    def listen(self, duration, until=None):
        """Take the PC's unsolicited messages for up to `duration` s, or until `until(self)` is
        true after one of them. Raises PeerClosed when the PC closes the connection."""
        deadline = time.monotonic() + duration
        while until is None or not until(self):
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return
            try:
                self._pass_over(self.recv(remaining))
            except FrameTimeout:
                return

    def _pass_over(self, message):
        if message.get("cmd") not in UNSOLICITED:
            raise UnexpectedMessage(f"unsolicited {message}")
        self.passed_over.append(message)
        if self.answer_pings and message["cmd"] == "ping":
            self.send(pong_for(message))

    def login_request(self, **overrides):
        message = {"cmd": "login", "udid": self.udid, "name": self.name, "platform": self.platform,
                   "protocolver": self.protocolver}
        message.update(overrides)
        return {k: v for k, v in message.items() if v is not None}

    def login(self, timeout=10.0, **overrides):
        """Send "login" (members may be overridden, None leaves one out) and return the reply."""
        self.send(self.login_request(**overrides))
        return self.expect("login", timeout)

    def auth(self, code, timeout=10.0):
        self.send({"cmd": "auth", "authcode": code})
        return self.expect("login", timeout)

    def recon(self, restorecode, udid=None, timeout=10.0):
        self.send({"cmd": "recon", "udid": udid or self.udid, "restorecode": restorecode})
        return self.expect("login", timeout)

    def pair(self, shown_code, timeout=10.0):
        """Log in as a phone the PC does not know and type the code it shows (`shown_code()`
        returns it). Returns the final login reply."""
        check_login_reply(self.login(timeout), "3")
        return check_login_reply(self.auth(shown_code(), timeout), "0")

    def ping(self, pingid=None, timeout=10.0):
        """Send "ping" and wait for its "pong"; returns (pong, round trip in seconds)."""
        pingid = pingid if pingid is not None else str(next(self._ping_ids))
        started = time.perf_counter()
        self.send({"cmd": "ping", "targetapp": "vuzerurid", "param": {"pingid": pingid}})
        pong = self.expect("pong", timeout)
        elapsed = time.perf_counter() - started
        if pong.get("param", {}).get("pingid") != pingid:
            raise UnexpectedMessage(f"pong for another ping: sent {pingid!r}, got {pong}")
        return pong, elapsed

    def pings_passed_over(self):
        return [m for m in self.passed_over if m.get("cmd") == "ping"]


def pong_for(ping):
    return {"cmd": "pong", "targetapp": "vuzerurid",
            "param": {"pingid": ping.get("param", {}).get("pingid", "")}}


def check_login_reply(reply, code):
    """Raise UnexpectedMessage unless `reply` is a login reply with this result code and the
    members every login reply carries."""
    expected = {"cmd": "login", "resultcode": code, "resultmsg": RESULT_MESSAGES[code],
                "protocolver": PROTOCOL_VERSION}
    got = {k: reply.get(k) for k in expected}
    if got != expected:
        raise UnexpectedMessage(f"expected login reply {expected}, got {reply}")
    return reply


def through_relay(relay, **kwargs):
    """A phone away from home: it reaches the PC as a guest of the relay server (fake_relay.FakeRelay),
    which passes its frames on; everything else is as on the LAN."""
    return Phone(relay.guest_port, host=relay.host, **kwargs)
