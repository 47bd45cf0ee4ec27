"""End to end: the relay client comes back quickly. The headless host (native, and the Windows build under
Wine) registers with the fake relay (fake_relay.py) that the fake web API names, all on 127.0.0.1 of the
namespace the tests run in, with an uplink of its own (a veth pair with an address and a default route).

Its back-off is long on purpose here (10 to 20 s after the quick attempts), so that only the triggers can
bring it back within 5 s: the network coming back (an address appears again, as after a reconnect) and a
resume from sleep (the host's "resume" input line, what the program does on the system's resume)."""

import subprocess
import time

import pytest

from lab import fake_relay, fake_web, hostproc
from lab.fake_relay import CLOSE
from lab.fake_web import Reply
from lab.program_fixtures import wine_checked

BACKOFF = "20000,20000"  # ms: after the quick attempts, every wait is 10 to 20 s
COMEBACK = 5.0  # s: registered again within this time of the network (or the system) coming back
UPLINK, UPLINK_PEER = "duvcmb0", "duvcmb1"
UPLINK_ADDRESS = "10.198.0.1/30"
GATEWAY = "10.198.0.2"


def _ip(*args):
    subprocess.run(["ip", *args], check=True)


def _links():
    out = subprocess.run(["ip", "-o", "link", "show"], capture_output=True, text=True, check=True).stdout
    return [line.split(":")[1].strip().split("@")[0] for line in out.splitlines()]


@pytest.fixture(scope="module")
def uplink():
    """The namespace's only link besides loopback, which the tests take down and bring back."""
    others = [name for name in _links() if name != "lo"]
    if others:
        pytest.skip(f"needs a network namespace with loopback alone (found {others})")
    _ip("link", "add", UPLINK, "type", "veth", "peer", "name", UPLINK_PEER)
    try:
        network_up()
        yield
    finally:
        subprocess.run(["ip", "link", "del", UPLINK], check=False)


def network_up():
    _ip("link", "set", UPLINK, "up")
    _ip("link", "set", UPLINK_PEER, "up")
    _ip("addr", "add", UPLINK_ADDRESS, "dev", UPLINK)
    _ip("route", "add", "default", "via", GATEWAY, "dev", UPLINK)


def network_down():
    """The connection is lost: the link goes down, and the address goes with it (as a lease ends)."""
    _ip("link", "set", UPLINK, "down")
    _ip("addr", "del", UPLINK_ADDRESS, "dev", UPLINK)


class _Here:
    @staticmethod
    def call(function):
        return function()


@pytest.fixture(scope="module")
def env(request, host_build, uplink, tmp_path_factory):
    wine_checked(request, host_build)
    relay = fake_relay.FakeRelay()
    web = fake_web.FakeWebApi(_Here())
    web.routes["/remote/findRelay.php"] = Reply(
        200, "text/xml", f"<root><ip>127.0.0.1</ip><port>{relay.pc_port}</port></root>".encode())
    data_dir = tmp_path_factory.mktemp(f"comeback-{host_build}") / "data"
    host = hostproc.new_host(host_build, data_dir, {"known_devices": []})
    (data_dir / "vuzerurid.ini").write_bytes(f"[InitSetting]\r\nWebApiUrl={web.base()}\r\n".encode())
    host.extra_args = ["--relay-backoff-ms", BACKOFF]
    try:
        host.start()
        assert relay.wait_registered(1, 60), f"no registration: {relay.pc_lines} {host.stderr_text()}"
        yield host, relay
        problems = hostproc.end_hosts([host])
        assert not problems, problems
    finally:
        host.kill()
        relay.stop()
        web.stop()


def _settled(relay, seconds=1.5):
    """The relay's count of registration attempts once no attempt came for `seconds`."""
    while True:
        count = len(relay.lines(b"loginhost"))
        time.sleep(seconds)
        if len(relay.lines(b"loginhost")) == count:
            return count


def test_registered_again_within_5_s_of_the_network_coming_back(env):
    host, relay = env
    assert relay.wait_registered(relay.registrations, 30)
    network_down()
    relay.drop_pc()  # the relay's end of the connection went with the network
    try:
        # Attempts fail while the network is away; the quick ones are spent, and the back-off is long.
        assert relay.wait(lambda: relay.pc is None, 10), "the registration did not end"
        time.sleep(3.0)
    finally:
        network_up()
    back = time.monotonic()
    registered = relay.registrations
    assert relay.wait_registered(registered + 1, COMEBACK), \
        f"not registered within {COMEBACK} s of the network's return: {relay.lines(b'loginhost')[-3:]}"
    assert time.monotonic() - back <= COMEBACK + 0.5


def test_registered_again_within_5_s_of_a_resume(env):
    host, relay = env
    assert relay.wait_registered(relay.registrations, 30)
    # The system suspends: the registration goes; the relay turns every attempt away for a while, so
    # that the quick attempts are spent and the back-off waits 10 to 20 s.
    with relay._lock:
        relay.replies.extend([CLOSE] * 20)
    attempts = len(relay.lines(b"loginhost"))
    host.say("suspend")
    refused = _settled(relay)  # the quick attempts, turned away; the next one waits 10 to 20 s
    assert refused > attempts, "no attempt after the suspend"
    with relay._lock:
        relay.replies.clear()
    # The system resumes.
    resumed = time.monotonic()
    host.say("resume")
    assert relay.wait_registered(relay.registrations, COMEBACK) and len(relay.lines(b"loginhost")) > refused, \
        f"not registered within {COMEBACK} s of the resume"
    assert time.monotonic() - resumed <= COMEBACK + 0.5
