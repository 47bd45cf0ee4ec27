"""Shows the headless host at work with simulated phones: pairing with the code the host shows,
a ping round trip, a second phone refused, the first phone coming back with its restore code,
and what the database holds afterwards. Exits 0 only when every step behaved.

Run through scripts/demo.sh (./x demo), which gives it a private network namespace.
"""

import datetime
import shutil
import sys
import tempfile
import time
from pathlib import Path

import netns

netns.require_private_namespace()
netns.use_test_modules()

import host_db  # noqa: E402
from hostproc import HeadlessHost, HostError  # noqa: E402
from phone.sim import Phone, UnexpectedMessage, check_login_reply  # noqa: E402
from phone.wire import PeerClosed, FrameTimeout  # noqa: E402

REFUSAL = b'{"cmd":"login","protocolver":"1.6","resultcode":"5","resultmsg":"No More Connect"}\n'


class StepFailed(Exception):
    pass


def say(text=""):
    print(text, flush=True)


def short(code):
    return f"{code[:12]}..." if len(code) > 16 else code


def result(reply):
    return f'{reply.get("resultcode")} "{reply.get("resultmsg")}"'


def expect(condition, what):
    if not condition:
        raise StepFailed(what)


def pair_new_phone(host, phone):
    say(f'1. A new phone "{phone.name}" ({phone.platform}, protocol {phone.protocolver}) logs in')
    phone.connect()
    reply = check_login_reply(phone.login(), "3")
    say(f"   PC answers {result(reply)}")
    code = host.next_authcode()
    say(f"   the host shows the pairing code {code}; the phone types it")
    reply = check_login_reply(phone.auth(code), "0")
    say(f'   PC answers {result(reply)}: PC "{reply.get("name")}", id {short(reply.get("udid", ""))}')
    expect(len(reply.get("restorecode", "")) == 64, f"no restore code in {reply}")
    say(f"   the phone keeps its restore code {short(reply['restorecode'])}")
    return reply["restorecode"]


def ping_round_trip(phone):
    say("2. Ping between phone and PC")
    phone.listen(2.0, until=lambda p: len(p.pings_passed_over()) >= 3)
    say(f"   after the login the PC pinged the phone {len(phone.pings_passed_over())} times; "
        "the phone answered each with a pong")
    expect(len(phone.pings_passed_over()) == 3, "the PC did not ping a phone of protocol 1.6 three times")
    pong, seconds = phone.ping("1001")
    say(f'   phone sends ping "1001", PC answers {pong["cmd"]} "{pong["param"]["pingid"]}" '
        f"in {seconds * 1000:.2f} ms")


def second_phone_refused(host):
    say("3. A second phone knocks while the first is connected")
    knocked = time.monotonic()
    with Phone(host.port, name="Second Phone") as second:
        reply = second.recv()
        expect(second.last_payload == REFUSAL, f"refusal was {second.last_payload!r}")
        say(f"   PC answers {result(reply)}")
        expect(second.wait_closed(10.0), "the refused connection stayed open")
        say(f"   and closes that connection after {time.monotonic() - knocked:.1f} s")


def first_phone_returns(host, phone, restore):
    say("4. The first phone drops its connection and comes back")
    phone.close()
    time.sleep(0.5)  # the PC notices the close on its next read
    phone.connect()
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
    say(f"5. The database {host_db.path_in(host.data_dir)} now holds")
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


def main():
    data_dir = Path(tempfile.mkdtemp(prefix="duv-demo-"))
    host, missing = HeadlessHost.for_build("native", data_dir)
    if host is None:
        sys.exit(f"{missing}: build it first (./x build native)")
    say("Headless host demo: a private network namespace, everything on 127.0.0.1")
    say(f"data folder {data_dir} (removed at the end)")
    phone = Phone(None, name="Demo Phone", platform="android", answer_pings=True)
    ok = False
    try:
        host.start()
        phone.port = host.port
        say(f"the host listens on 127.0.0.1:{host.port}")
        say()
        restore = pair_new_phone(host, phone)
        ping_round_trip(phone)
        second_phone_refused(host)
        first_phone_returns(host, phone, restore)
        devices = show_database(host)
        expect([d["F_UDID"] for d in devices] == [phone.udid], "the paired phone is not listed")
        ok = True
    except (StepFailed, UnexpectedMessage, HostError, PeerClosed, FrameTimeout, OSError) as e:
        say(f"   FAILED: {type(e).__name__}: {e}")
    finally:
        phone.close()
        code = host.stop()
        say(f"6. Host stopped by closing its input: exit code {code}")
        if code != 0:
            ok = False
            say(host.stderr_text())
    shutil.rmtree(data_dir, ignore_errors=True)
    say()
    say("every step behaved" if ok else "the demo did not go as it should")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
