"""Benchmark of the native headless host on loopback:
- ping round trip between a simulated phone and the host (pings back to back, each waiting for
  its pong; then spaced beyond the host's 10 ms send pacing), next to a bare TCP echo floor
  measured with the same client code;
- context switches per second of the host's threads while idle (discovery running) with one phone connected;
- folder listing and search against `find` (tools/bench_folders.py), natively and under Wine;
- with the Windows build and an X display: a phone command to the XML action arriving in the stand-in video
  and audio players, all under Wine (the Windows headless host drives tools/fake_player); with --players-only
  nothing else is measured.
- how long a known phone waits to log in (connect to "OK" and its pong) while a flood of silent and garbage
  connections runs, next to the same without the flood.

Run through scripts/bench.sh (./x bench), which gives it a private network namespace.
"""

import argparse
import os
import collections
import queue
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import demo_env

demo_env.require_private_namespace()
demo_env.use_test_modules()

from lab import hostproc  # noqa: E402
from lab.fake_player import AUDIO_BUILD, FakePlayer, Installation, missing as fake_missing  # noqa: E402
from lab.hostproc import HeadlessHost  # noqa: E402
from lab.phone import packet  # noqa: E402
from lab.phone.sim import Phone  # noqa: E402
from lab.phone.wire import MSG_TYPE_JSON, Connection, FrameTimeout  # noqa: E402

HOST = "127.0.0.1"
REPLY_TIMEOUT = 5.0
TIME_LIMIT = 120.0  # for one series of round trips
WARM_UP = 50
SPACING = 0.020

PYTHON_ECHO = r"""
import socket, sys
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", int(sys.argv[1])))
srv.listen(1)
print("ready", flush=True)
conn, _ = srv.accept()
conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
while data := conn.recv(65536):
    conn.sendall(data)
"""


def free_port():
    with socket.socket() as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


def round_trips(conn, count, answer_cmd, spacing=0.0):
    """Send `count` pings one after another on a framed connection, each waiting for the message
    `answer_cmd` with the same ping id (messages in between are skipped), and the next ping
    leaving `spacing` seconds after the previous one at the earliest. Seconds per trip."""
    samples = []
    limit = time.monotonic() + TIME_LIMIT
    next_send = 0.0
    for i in range(count):
        if time.monotonic() > limit:
            raise RuntimeError(f"round trips took over {TIME_LIMIT} s ({i} done)")
        time.sleep(max(0.0, next_send - time.perf_counter()))
        next_send = time.perf_counter() + spacing
        pingid = str(i)
        payload = packet.dumps({"cmd": "ping", "targetapp": "vuzerurid", "param": {"pingid": pingid}})
        started = time.perf_counter()
        conn.send_frame(MSG_TYPE_JSON, payload)
        while True:
            _, answer = conn.recv_frame(REPLY_TIMEOUT)
            message = packet.loads(answer)
            if message.get("cmd") == answer_cmd and message.get("param", {}).get("pingid") == pingid:
                break
        samples.append(time.perf_counter() - started)
    return samples


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def start_echo():
    """(process, what it is) of a TCP echo server on a free port, ready to accept."""
    port = free_port()
    native = demo_env.REPO / "build/native/tools/tcp_echo"
    if native.is_file():
        command, what = [str(native), str(port)], "tcp_echo (C++)"
    else:
        command, what = [sys.executable, "-c", PYTHON_ECHO, str(port)], "Python echo (tcp_echo not built)"
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    lines = queue.Queue()
    threading.Thread(target=lambda: lines.put(proc.stdout.readline()), daemon=True).start()
    try:
        ready = lines.get(timeout=10).strip()
    except queue.Empty:
        ready = b""
    if ready != b"ready":
        proc.kill()
        raise RuntimeError(f"{what} did not print 'ready'")
    return proc, port, what


def context_switches(pid):
    """(sum of voluntary and non-voluntary context switches over the threads, thread count)."""
    total = threads = 0
    for status in Path(f"/proc/{pid}/task").glob("*/status"):
        try:
            text = status.read_text()
        except OSError:  # the thread ended meanwhile
            continue
        threads += 1
        for line in text.splitlines():
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split()[1])
    return total, threads


FLOOD_OPEN = 300        # flood connections held open at once (the oldest closed for a new one)
FLOOD_PAUSE = 0.002     # between two flood connections: up to about 500 a second
FLOOD_LIMIT = 60.0      # the flood never runs longer than this
LOGIN_PAUSE = 0.3       # between two logins of the known phone (the PC notices its close)


def login_wait(port, udid):
    """Seconds from connecting to the login reply "OK" and the pong of a first ping; a refusal is
    tried again on a new connection."""
    started = time.perf_counter()
    while True:
        if time.perf_counter() - started > REPLY_TIMEOUT * 4:
            raise RuntimeError("the known phone could not log in")
        try:
            with Phone(port, udid=udid, answer_pings=True) as phone:
                if phone.login(timeout=REPLY_TIMEOUT).get("resultcode") == "0":
                    phone.ping(timeout=REPLY_TIMEOUT)
                    return time.perf_counter() - started
        except OSError:
            pass
        time.sleep(0.01)


def flood(port, stop, opened_count):
    """Opens connections until `stop`: every other one silent, the others sending 1 KiB of random bytes."""
    rng = random.Random(1)
    garbage = bytes(rng.randrange(256) for _ in range(1024))
    held = collections.deque()
    deadline = time.monotonic() + FLOOD_LIMIT
    while not stop.is_set() and time.monotonic() < deadline:
        try:
            s = socket.create_connection((HOST, port), timeout=1.0)
            if opened_count[0] % 2:
                s.sendall(garbage)
            held.append(s)
            opened_count[0] += 1
        except OSError:
            pass
        while len(held) > FLOOD_OPEN:
            held.popleft().close()
        time.sleep(FLOOD_PAUSE)
    for s in held:
        s.close()


def logins(port, udid, count, flooding):
    """`count` login waits of the known phone, with the flood running when `flooding`; (waits,
    flood connections opened, seconds)."""
    stop = threading.Event()
    opened = [0]
    worker = threading.Thread(target=flood, args=(port, stop, opened), daemon=True)
    started = time.monotonic()
    if flooding:
        worker.start()
        time.sleep(1.0)  # the flood is under way
    waits = []
    try:
        for _ in range(count):
            waits.append(login_wait(port, udid))
            time.sleep(LOGIN_PAUSE)
    finally:
        stop.set()
        if flooding:
            worker.join()
    return waits, opened[0], time.monotonic() - started


def row(name, samples):
    us = [s * 1e6 for s in samples]
    return f"{name:<44} {statistics.median(us):>9.0f} {percentile(us, 0.99):>9.0f} {len(us):>6}"


def video_commands(count, edition="plus"):
    """Seconds from a phone's "setpos" to its XML arriving in the stand-in player (as the player reports
    it on its output), each command waiting for the previous one; or the reason it could not run."""
    target = "dazorodi" if edition == "audio" else "direziraz"
    command, missing = hostproc.windows_command()
    missing = (missing or fake_missing(("5258", AUDIO_BUILD)) or
               (None if os.environ.get("DISPLAY") else "no X display (DISPLAY)"))
    if command is None or missing:
        return None, missing
    server = hostproc.WineServer()
    server.start()
    data_dir = Path(tempfile.mkdtemp(prefix="duv-bench-video-"))
    install = Installation(server.prefix, server.env)
    host = player = None
    try:
        install.copy(audio=True)
        install.install(edition, AUDIO_BUILD if edition == "audio" else "5258")
        host = HeadlessHost.for_build("windows", data_dir)[0].start()
        player = FakePlayer("5258", edition).start()
        phone = Phone(host.port, name="Bench Phone").connect()
        phone.pair(host.next_authcode)
        # The phone reads everything the PC sends (state reports, replies, file chunks) on the side.
        stop = threading.Event()

        def drain():
            while not stop.is_set():
                try:
                    phone.recv(0.2)
                except FrameTimeout:
                    continue
                except Exception:  # noqa: BLE001 - the connection closed at the end
                    return

        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
        samples = []
        limit = time.monotonic() + TIME_LIMIT
        for i in range(WARM_UP + count):
            if time.monotonic() > limit:
                raise RuntimeError(f"video commands took over {TIME_LIMIT} s ({i} done)")
            mark = player.mark()
            pos = str(100000 + i)
            started = time.perf_counter()
            phone.send({"cmd": "setpos", "targetapp": target, "param": {"pos": pos}})
            player.wait_line(lambda line: line.startswith("recv ") and f'pos="{pos}"' in line, REPLY_TIMEOUT, mark)
            if i >= WARM_UP:
                samples.append(time.perf_counter() - started)
        stop.set()
        phone.close()
        reader.join(5)
        return samples, None
    finally:
        if player is not None:
            player.stop()
        if host is not None:
            host.stop()
        install.uninstall(edition)
        server.stop()
        shutil.rmtree(data_dir, ignore_errors=True)


def player_benchmarks(args):
    for name, edition, count in (("video", "plus", args.video), ("audio", "audio", args.audio)):
        count = max(0, min(count, 3000))
        if not count:
            continue
        samples, missing = video_commands(count, edition)
        print()
        if samples is None:
            print(f"{name} player commands: not measured ({missing})")
        else:
            print(f"phone command to its XML in the stand-in {name} player, under Wine (microseconds)")
            print(f"{'':<44} {'median':>9} {'p99':>9} {'n':>6}")
            print(row("setpos -> <action command=\"setpos\"/> received", samples))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pings", type=int, default=1000, help="round trips per series (max 100000)")
    parser.add_argument("--spaced", type=int, default=300,
                        help="round trips with pings 20 ms apart, past the host's 10 ms send pacing")
    parser.add_argument("--idle", type=float, default=10.0, help="seconds of idle measurement (max 60)")
    parser.add_argument("--no-folders", action="store_true", help="leave out the folder benchmarks")
    parser.add_argument("--video", type=int, default=300,
                        help="video player commands under Wine (max 3000; 0 leaves them out)")
    parser.add_argument("--audio", type=int, default=300,
                        help="audio player commands under Wine (max 3000; 0 leaves them out)")
    parser.add_argument("--players-only", action="store_true", help="only the player commands under Wine")
    parser.add_argument("--logins", type=int, default=30, help="logins measured with and without the flood (max 100)")
    args = parser.parse_args()
    if args.players_only:
        return player_benchmarks(args)
    pings = max(1, min(args.pings, 100_000))
    spaced = max(0, min(args.spaced, 3000))
    idle = max(1.0, min(args.idle, 60.0))
    login_count = max(1, min(args.logins, 100))

    data_dir = Path(tempfile.mkdtemp(prefix="duv-bench-"))
    host, missing = HeadlessHost.for_build("native", data_dir)
    if host is None:
        sys.exit(f"{missing}: build it first (./x build native)")
    echo = None
    try:
        host.start()
        phone = Phone(host.port, name="Bench Phone", answer_pings=True).connect()
        phone.pair(host.next_authcode)
        phone.listen(2.0, until=lambda p: len(p.pings_passed_over()) >= 3)  # answer the PC's pings
        round_trips(phone.conn, WARM_UP, "pong")
        host_samples = round_trips(phone.conn, pings, "pong")
        spaced_samples = round_trips(phone.conn, spaced, "pong", SPACING) if spaced else []

        echo, echo_port, echo_what = start_echo()
        with Connection.connect(HOST, echo_port) as conn:
            round_trips(conn, WARM_UP, "ping")
            echo_samples = round_trips(conn, pings, "ping")
            # The same spacing as the spaced pings: both sides wake from the same sleep then.
            echo_spaced = round_trips(conn, spaced, "ping", SPACING) if spaced else []

        before, _ = context_switches(host.pid)
        time.sleep(idle)
        after, threads = context_switches(host.pid)
        phone.close()
        time.sleep(LOGIN_PAUSE)

        calm, _, _ = logins(host.port, phone.udid, login_count, False)
        flooded, flood_connections, flood_seconds = logins(host.port, phone.udid, login_count, True)
    finally:
        if echo is not None:
            echo.kill()
            echo.wait()
        code = host.stop()
        shutil.rmtree(data_dir, ignore_errors=True)

    print("loopback round trips, each ping waiting for its answer (microseconds)")
    print(f"{'':<44} {'median':>9} {'p99':>9} {'n':>6}")
    print(row("ping -> pong, phone and headless host", host_samples))
    if spaced_samples:
        print(row(f"  the same, pings {SPACING * 1000:.0f} ms apart", spaced_samples))
    print(row(f"echo floor: {echo_what}", echo_samples))
    if echo_spaced:
        print(row(f"  the same, {SPACING * 1000:.0f} ms apart", echo_spaced))
    ratios = f"back to back {statistics.median(host_samples) / statistics.median(echo_samples):.1f}x"
    if spaced_samples and echo_spaced:
        ratios += (f", {SPACING * 1000:.0f} ms apart (past the 10 ms pacing) "
                   f"{statistics.median(spaced_samples) / statistics.median(echo_spaced):.1f}x")
    print(f"ping round trip against the echo floor at the same spacing (medians): {ratios}")
    print()
    print(f"idle host (discovery running), one phone connected: {(after - before) / idle:.1f} context switches/s "
          f"over {idle:.0f} s ({threads} threads)")
    print()
    print(f"known phone's login wait, connect to \"OK\" and its pong (microseconds)")
    print(f"{'':<44} {'median':>9} {'worst':>9} {'n':>6}")
    for name, waits in (("no flood", calm),
                        (f"flood of {flood_connections / flood_seconds:.0f} connections/s", flooded)):
        us = [w * 1e6 for w in waits]
        print(f"{name:<44} {statistics.median(us):>9.0f} {max(us):>9.0f} {len(us):>6}")
    print(f"  (the flood: silent and 1 KiB-garbage connections alternately, {FLOOD_OPEN} held open at most, "
          f"{flood_connections} in {flood_seconds:.0f} s)")
    if code != 0:
        print(f"the host did not end cleanly after its input closed (exit code {code})")
        return 1
    player_benchmarks(args)
    if not args.no_folders:
        import bench_folders
        return bench_folders.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
