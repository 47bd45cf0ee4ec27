"""End to end: a logged-in phone's session with the headless host: ping and pong both ways,
frames the PC must not accept, and the host ending while a phone is connected."""

import re
import signal
import time

import pytest

from lab.phone import packet
from lab.phone.sim import Phone, check_login_reply, new_udid
from lab.phone.wire import MAX_PAYLOAD, encode_header

PC_NOTICES_CLOSE = 0.5  # the PC notices a phone's close on its next read
LATE_PINGS = 3.0  # how long a phone listens for the PC's pings after its own ping came back


@pytest.fixture
def known_phone(headless_host):
    """(host, udid) with the phone already in the PC's list, so that it logs in at once."""
    udid = new_udid("known")
    return headless_host(known_devices=[(udid, "Known")]), udid


def test_ping_pong_both_ways(known_phone):
    host, udid = known_phone
    for protocolver, pc_pings in [("1.0", 0), ("1.1", 3), ("1.6", 3)]:
        with Phone(host.port, udid=udid, protocolver=protocolver, answer_pings=True) as phone:
            check_login_reply(phone.login(), "0")
            phone.ping("4294967295")
            assert phone.last_payload == packet.dumps(
                {"cmd": "pong", "targetapp": "vuzerurid", "param": {"pingid": "4294967295"}})
            phone.listen(LATE_PINGS, until=lambda p: len(p.pings_passed_over()) >= pc_pings > 0)
            pings = phone.pings_passed_over()
            assert len(pings) == pc_pings, f"protocol {protocolver}: {pings}"
            ticks = []
            for ping in pings:
                assert set(ping) == {"cmd", "targetapp", "param"} and ping["targetapp"] == "vuzerurid", ping
                assert set(ping["param"]) == {"pingid"} and re.fullmatch(r"\d+", ping["param"]["pingid"]), ping
                ticks.append(int(ping["param"]["pingid"]))
            assert ticks == sorted(ticks) and all(t < 2**32 for t in ticks), ticks
            phone.ping()  # the pongs sent back did not disturb the session
        time.sleep(PC_NOTICES_CLOSE)


@pytest.mark.parametrize("length", [0, MAX_PAYLOAD + 1])
def test_frame_length_out_of_range_ends_the_session(known_phone, length):
    host, udid = known_phone
    with Phone(host.port, udid=udid) as phone:
        check_login_reply(phone.login(), "0")
        phone.ping()
        phone.conn.send_raw(encode_header(length))  # no payload follows: must not be waited for
        assert phone.wait_closed(10.0)
    # The PC ends the session just after its socket closes: the next phone comes a moment later, as a
    # phone that saw its close would.
    time.sleep(PC_NOTICES_CLOSE)
    with Phone(host.port, udid=udid) as phone:
        check_login_reply(phone.login(), "0")
        phone.ping()


@pytest.mark.parametrize("host_build", ["native"], indirect=True)  # Windows programs get no signals
@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT], ids=["SIGTERM", "SIGINT"])
def test_native_host_ends_cleanly_on_signal(known_phone, sig):
    host, udid = known_phone
    with Phone(host.port, udid=udid) as phone:
        check_login_reply(phone.login(), "0")
        phone.ping()
        host.send_signal(sig)
        assert host.proc.wait(timeout=20) == 0
        assert phone.wait_closed(5.0)
