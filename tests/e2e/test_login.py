"""End to end: a simulated phone logs in to the headless host, pairs with the code the host shows,
is refused while another phone holds the PC, and comes back with its restore code."""

import json
import re
import socket
import time
from pathlib import Path

import pytest

from lab import host_db, protocol_times
from lab.phone.sim import Phone, check_login_reply, new_udid

HEX64 = re.compile(r"[0-9a-f]{64}")
CODE = re.compile(r"\d{4}")
# The PC notices a phone's close on its next read; give it that moment before the next phone.
PC_NOTICES_CLOSE = 0.5
CLOSE_TIMEOUT = 10.0
REFUSAL = b'{"cmd":"login","protocolver":"1.6","resultcode":"5","resultmsg":"No More Connect"}\n'
WELCOME_ALWAYS = {"cmd", "resultcode", "resultmsg", "protocolver", "udid", "name", "restorecode",
                  "zunplayerinstalled", "zunaudioinstalled", "port"}
WELCOME_LATER = {"ipv4list"}  # absent here: the test namespace has no usable adapter


def other_code(code):
    return f"{(int(code) + 1) % 10000:04d}"


def check_welcome(reply):
    """A successful login reply: the PC's identity, a restore code, no players installed."""
    check_login_reply(reply, "0")
    assert WELCOME_ALWAYS <= set(reply) <= WELCOME_ALWAYS | WELCOME_LATER, reply
    assert HEX64.fullmatch(reply["udid"]), reply
    assert HEX64.fullmatch(reply["restorecode"]), reply
    assert isinstance(reply["name"], str) and reply["name"], reply
    assert (reply["zunplayerinstalled"], reply["zunaudioinstalled"]) == ("0", "0"), reply
    assert re.fullmatch(r"\d+", reply["port"]) and int(reply["port"]) >= 16000, reply
    return reply


def test_new_phone_pairs_with_the_shown_code(headless_host):
    host = headless_host()
    name = "Sim \u00dcn\u00efcode \ud55c"
    with Phone(host.port, name=name, platform="ios") as phone:
        check_login_reply(phone.login(), "3")
        code = host.next_authcode()
        assert CODE.fullmatch(code)
        check_login_reply(phone.auth(other_code(code)), "4")
        phone.send({"cmd": "ping", "targetapp": "vuzerurid", "param": {"pingid": "1"}})
        check_login_reply(phone.expect("login"), "1")  # no session yet: not a pong
        assert check_welcome(phone.auth(code))["port"] == str(host.port)
        # The same answer again is an ordinary message of the session now: no login reply to it.
        phone.send({"cmd": "auth", "authcode": code})
        phone.ping()  # the session is open
    assert host.stop() == 0
    with host_db.open_read_only(host.data_dir) as db:
        devices = host_db.rows(db, "T_AuthDeviceList")
    assert [(d["F_UDID"], d["F_Name"], d["F_IsRelayType"]) for d in devices] == [(phone.udid, name, 0)]


@pytest.mark.parametrize("auth_only_new_device, result", [
    pytest.param(1, "0", id="known-phone-logs-in"),
    pytest.param(0, "3", id="every-phone-pairs"),
])
def test_known_phone(headless_host, auth_only_new_device, result):
    udid = new_udid("known")
    host = headless_host(auth_only_new_device=auth_only_new_device, known_devices=[(udid, "Known")])
    with Phone(host.port, udid=udid) as phone:
        reply = check_login_reply(phone.login(), result)
        if result == "0":
            check_welcome(reply)
            phone.ping()
            assert host.authcodes_shown() == []
        else:
            assert CODE.fullmatch(host.next_authcode())


def test_fixed_code_is_the_only_code_accepted(headless_host):
    host = headless_host(use_fixed_code=1, fixed_code="4321")
    with Phone(host.port) as phone:
        check_login_reply(phone.login(), "3")
        check_login_reply(phone.auth("1234"), "4")
        check_welcome(phone.auth("4321"))
    assert [c for c in host.authcodes_shown() if CODE.fullmatch(c)] == []


def test_wrong_codes_end_the_pairing_and_then_lock_new_pairings_out(headless_host):
    known = new_udid("known")
    host = headless_host(known_devices=[(known, "Known")])
    for pairing in range(2):  # 5 wrong answers each: 10 within 10 minutes
        with Phone(host.port) as phone:
            check_login_reply(phone.login(), "3")
            wrong = other_code(host.next_authcode())
            for attempt in range(5):
                check_login_reply(phone.auth(wrong), "4")
            assert phone.wait_closed(CLOSE_TIMEOUT), f"pairing {pairing}: still open after 5 wrong codes"
    with Phone(host.port) as phone:
        check_login_reply(phone.login(), "4")
        assert phone.wait_closed(CLOSE_TIMEOUT)
    assert host.authcodes_shown() == []
    with Phone(host.port, udid=known) as phone:  # a known phone does not pair
        check_welcome(phone.login())


def _code_renewed_while_pairing_waits(host, code_life):
    with Phone(host.port) as phone:
        check_login_reply(phone.login(), "3")
        first = host.next_authcode()
        shown = time.monotonic()
        second = host.next_authcode(timeout=code_life + 15)
        assert time.monotonic() - shown >= code_life - 1, "renewed before the code's 31 ticks"
        assert CODE.fullmatch(second)
        if second != first:
            check_login_reply(phone.auth(first), "4")
        check_welcome(phone.auth(second))


def test_code_renewed_while_pairing_waits(headless_host, protocol_time):
    tick = protocol_time.set(protocol_times.CODE_TICK, 250)
    _code_renewed_while_pairing_waits(headless_host(), 31 * tick)


@pytest.mark.parametrize("host_build", ["windows"], indirect=True)
def test_code_renewed_after_the_real_31_s(headless_host, protocol_time):
    tick = protocol_time.real(protocol_times.CODE_TICK)
    _code_renewed_while_pairing_waits(headless_host(), 31 * tick)


def _silent_connection_is_dropped(host, udid, limit, slack):
    started = time.monotonic()
    with Phone(host.port) as silent:
        assert silent.wait_closed(limit + 30), f"silent connection still open after {limit + 30} s"
    assert limit - slack <= time.monotonic() - started <= limit + 15
    with Phone(host.port, udid=udid) as phone:
        check_welcome(phone.login())


def test_silent_connection_is_dropped_at_the_first_message_limit(headless_host):
    udid = new_udid("known")
    host = headless_host(known_devices=[(udid, "Known")])
    _silent_connection_is_dropped(host, udid, protocol_times.seconds(protocol_times.FIRST_MESSAGE), 1)


@pytest.mark.parametrize("host_build", ["windows"], indirect=True)
def test_silent_connection_is_dropped_after_the_real_30_s(headless_host, protocol_time):
    limit = protocol_time.real(protocol_times.FIRST_MESSAGE)
    udid = new_udid("known")
    host = headless_host(known_devices=[(udid, "Known")])
    _silent_connection_is_dropped(host, udid, limit, 5)


@pytest.mark.parametrize("first_phone", ["pairing", "in-session"])
def test_second_phone_is_refused(headless_host, first_phone):
    host = headless_host()
    with Phone(host.port) as first:
        check_login_reply(first.login(), "3")
        code = host.next_authcode()
        if first_phone == "in-session":
            check_welcome(first.auth(code))
        knocked = time.monotonic()
        with Phone(host.port) as second:
            second.recv()
            assert second.last_payload == REFUSAL
            assert second.wait_closed(CLOSE_TIMEOUT)
            assert time.monotonic() - knocked < 5.0, "refused phone not closed within about 3 s"
        # the first phone carries on undisturbed
        if first_phone == "pairing":
            check_welcome(first.auth(code))
        first.ping()


def test_phone_comes_back_with_its_restore_code(headless_host):
    host = headless_host()
    with Phone(host.port) as phone:
        restore = check_welcome(phone.pair(host.next_authcode))["restorecode"]
    time.sleep(PC_NOTICES_CLOSE)
    wrong = [
        ("other-code", phone.udid, restore[::-1]),
        ("other-phone", new_udid("other"), restore),
    ]
    for case, udid, code in wrong:
        with Phone(host.port, udid=udid) as again:
            check_login_reply(again.recon(code), "1")
            assert again.wait_closed(CLOSE_TIMEOUT), case
    with Phone(host.port, udid=phone.udid) as again:
        assert check_welcome(again.recon(restore))["restorecode"] == restore
        again.ping()


def _in_use(port):
    """Whether any TCP or UDP socket of this namespace (in any state) has this local port."""
    for table in ("tcp", "tcp6", "udp", "udp6"):
        lines = Path(f"/proc/net/{table}").read_text().splitlines()[1:]
        if any(int(line.split()[1].rsplit(":", 1)[1], 16) == port for line in lines):
            return True
    return False


def _hold_udp(port):
    held = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    held.bind(("0.0.0.0", port))
    return held


def _hold_tcp(port):
    held = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    held.bind(("0.0.0.0", port))
    held.listen(1)
    return held


def test_first_start_port_and_database(headless_host, host_build):
    # One port busy for UDP only, a later one busy for TCP only: the host must take the first
    # port after them that is free for both. Closed connections of earlier tests may linger on
    # ports from 16000 on; whether a probe counts those as busy is the binder's choice, so such
    # ports are held for UDP too, which makes each of them busy either way.
    held = [_hold_udp(16000)]
    port = 16001
    while _in_use(port):
        held.append(_hold_udp(port))
        port += 1
    held.append(_hold_tcp(port))
    port += 1
    while _in_use(port):
        held.append(_hold_udp(port))
        port += 1
    expected_port = port
    before = int(time.time())
    try:
        host = headless_host()
    finally:
        for s in held:
            s.close()
    assert host.port == expected_port
    assert host.stop() == 0
    after = int(time.time())

    with host_db.open_read_only(host.data_dir) as db:
        assert host_db.table_names(db) == set(host_db.TABLES)
        for table, columns in host_db.TABLES.items():
            assert host_db.columns(db, table) == columns, table
            assert host_db.unique_columns(db, table) == host_db.UNIQUE_COLUMNS.get(table, []), table
        versions = host_db.rows(db, "T_DatabaseVer")
        settings = host_db.rows(db, "T_SettingData")
        assert host_db.rows(db, "T_AuthDeviceList") == []
        assert host_db.rows(db, "T_PathLog") == []
    assert [(v["F_Ver"], v["F_Desc"]) for v in versions] == [("0.1", "DB Started!")]
    assert len(settings) == 1
    row = settings[0]
    assert before <= row.pop("F_UpdateTime32") <= after
    folders = row.pop("F_DefaultFolderOptionJson")
    assert row == {"F_ID": 1, "F_AuthOnlyNewDevice": 1, "F_UseFixedAuthCode": 0, "F_FixedAuthCode": None,
                   "F_UDPPort": 9999, "F_ExtraData": None}
    if host_build == "native":  # no well-known folder mapped: no folder to start from
        assert folders == host_db.DEFAULT_FOLDER_OPTIONS
    else:  # the user's Videos and Music folders
        options = json.loads(folders)
        assert folders == json.dumps(options, separators=(",", ":"), sort_keys=True) + "\n"
        assert {player: o["useLastFolder"] for player, o in options.items()} == {"dazorodi": "y", "direziraz": "y"}
        assert options["direziraz"]["reservedFolderPath"].lower().endswith("\\videos"), folders
        assert options["dazorodi"]["reservedFolderPath"].lower().endswith("\\music"), folders
