"""A stand-in for the relay server, on 127.0.0.1 of the test's network namespace.

The PC registers on `pc_port` with the line "loginhost,0,<PC id>"; what the fake answers is scripted
per registration (`replies`). Phones connect as guests on `guest_port` and speak plain frames, as
they would to the PC itself: the fake announces each guest to the PC ("connectguest,<id>"), passes
each of the guest's frames on behind "relay,<id>,<n>", and hands the guest the n bytes that follow
each "relay,0,<n>" line of the PC. A guest that leaves is reported ("disconnectguest,<id>"); a
"banguest" from the PC drops the guest and is answered the same way, unless `ignore_ban` is set (a relay
that keeps the guest whatever the PC says).

Everything the PC writes is kept with the time it came (`pc_lines`, `units`); tests can also write
raw bytes to the PC (`inject`), in separate segments.
"""

import collections
import socket
import struct
import threading
import time

HOST = "127.0.0.1"
LINE_LIMIT = 1023

# One unit the PC sent behind a "relay,0,n" line: n as announced, the frame's payload, and the raw bytes
# after the frame (a file chunk's).
Unit = collections.namedtuple("Unit", "time announced payload raw")

SILENCE = "silence"  # a registration reply that never comes
CLOSE = "close"      # the relay closes the connection instead of replying
OK = b"loginhost,1,0\n"


def _recv_exact(sock, count):
    data = bytearray()
    while len(data) < count:
        piece = sock.recv(count - len(data))
        if not piece:
            raise ConnectionError("closed")
        data += piece
    return bytes(data)


class _PcLink:
    """One connection of the PC to the fake relay."""

    def __init__(self, relay, sock):
        self.relay = relay
        self.sock = sock
        self.pending = b""
        self.registered = False
        self.closed = threading.Event()
        self.write_lock = threading.Lock()

    def line(self):
        while b"\n" not in self.pending:
            piece = self.sock.recv(65536)
            if not piece:
                raise ConnectionError("closed")
            self.pending += piece
        line, _, self.pending = self.pending.partition(b"\n")
        return line

    def exact(self, count):
        while len(self.pending) < count:
            piece = self.sock.recv(65536)
            if not piece:
                raise ConnectionError("closed")
            self.pending += piece
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def write(self, data):
        with self.write_lock:
            self.sock.sendall(data)

    def run(self):
        relay = self.relay
        try:
            first = self.line()
            relay.record(first)
            reply = relay.next_reply()
            if reply == CLOSE:
                return
            if reply == SILENCE:
                relay.stopping.wait(30)
                return
            self.write(reply)
            fields = [f for f in reply.rstrip(b"\n").split(b",") if f]
            if len(fields) < 3 or fields[2] != b"0":
                relay.stopping.wait(30)  # the PC gives up and closes
                return
            self.registered = True
            relay.set_pc(self)
            while True:
                line = self.line()
                relay.record(line)
                fields = [f for f in line.split(b",") if f]
                if not fields:
                    continue
                if fields[0] == b"relay" and len(fields) >= 3:
                    announced = int(fields[2])
                    data = self.exact(announced)
                    length = struct.unpack(">I", data[:4])[0]
                    payload = data[5:5 + length]
                    relay.add_unit(Unit(time.monotonic(), announced, payload, data[5 + length:]))
                    relay.to_guest(data)
                elif fields[0] == b"banguest" and not relay.ignore_ban:
                    relay.drop_guest(banned=True)
        except (OSError, ConnectionError, ValueError, struct.error):
            pass
        finally:
            self.closed.set()
            relay.pc_gone(self)
            try:
                self.sock.close()
            except OSError:
                pass


class FakeRelay:
    def __init__(self, ns=None):
        self.stopping = threading.Event()
        self._lock = threading.Lock()
        self._changed = threading.Condition(self._lock)
        # Held from a guest's change until its line went to the PC, so that the PC hears the changes in
        # the order they happened (never a guest's "disconnectguest" after the next one's "connectguest").
        # Not the state lock: the PC link's reader takes that one, and must never wait for a write.
        self._guest_order = threading.Lock()
        self.replies = []          # per registration, in order; OK once they are used up
        self.pc_lines = []         # (time, line bytes) from the PC
        self.units = []            # Unit per "relay,0,n" of the PC
        self.registrations = 0     # "loginhost" lines seen
        self.pc = None             # the registered PC link
        self.guest = None
        self.guest_id = 0
        self.guest_events = []     # "connect ID", "left ID", "banned ID"
        self.ignore_ban = False    # "banguest" changes nothing

        def make():
            pc = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            pc.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            pc.bind((HOST, 0))
            pc.listen(8)
            guest = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            guest.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            guest.bind((HOST, 0))
            guest.listen(8)
            return pc, guest

        self.pc_listener, self.guest_listener = ns.call(make) if ns is not None else make()
        self.pc_port = self.pc_listener.getsockname()[1]
        self.guest_port = self.guest_listener.getsockname()[1]
        self.host = HOST
        for target in (self._accept_pcs, self._accept_guests):
            threading.Thread(target=target, daemon=True).start()

    # --- the PC side ---

    def _accept_pcs(self):
        while not self.stopping.is_set():
            try:
                sock, _ = self.pc_listener.accept()
            except OSError:
                return
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=_PcLink(self, sock).run, daemon=True).start()

    def record(self, line):
        with self._changed:
            self.pc_lines.append((time.monotonic(), line))
            if line.startswith(b"loginhost"):
                self.registrations += 1
            self._changed.notify_all()

    def next_reply(self):
        with self._lock:
            return self.replies.pop(0) if self.replies else OK

    def set_pc(self, link):
        with self._changed:
            self.pc = link
            self._changed.notify_all()

    def pc_gone(self, link):
        with self._changed:
            if self.pc is link:
                self.pc = None
            self._changed.notify_all()
        self.drop_guest(banned=False, tell_pc=False)

    def add_unit(self, unit):
        with self._changed:
            self.units.append(unit)
            self._changed.notify_all()

    def wait(self, predicate, timeout):
        """Waits until predicate() (called under the lock) is true; returns its last value."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                value = predicate()
                remaining = deadline - time.monotonic()
                if value or remaining <= 0:
                    return value
                self._changed.wait(min(remaining, 0.2))

    def wait_registered(self, count=1, timeout=30.0):
        """True once `count` registrations were answered and a PC is registered now."""
        return bool(self.wait(lambda: self.pc is not None and self.pc.registered and
                              self.registrations >= count, timeout))

    def lines(self, prefix=b""):
        with self._lock:
            return [(t, line) for t, line in self.pc_lines if line.startswith(prefix)]

    def wait_line(self, prefix, timeout, after=0.0):
        """The time of the first line from the PC starting with `prefix` that came after `after`."""
        found = self.wait(lambda: [t for t, line in self.pc_lines if line.startswith(prefix) and t > after],
                          timeout)
        return found[0] if found else None

    def inject(self, data, segments=1, pause=0.05):
        """Write raw bytes to the registered PC, split into `segments` writes."""
        link = self.pc
        assert link is not None, "no PC registered"
        step = max(1, -(-len(data) // segments))
        for i in range(0, len(data), step):
            link.write(data[i:i + step])
            if i + step < len(data):
                time.sleep(pause)

    def drop_pc(self):
        """Close the PC's connection, as a relay that restarts would."""
        link = self.pc
        if link is not None:
            try:
                link.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    # --- the guest side ---

    def _accept_guests(self):
        while not self.stopping.is_set():
            try:
                sock, _ = self.guest_listener.accept()
            except OSError:
                return
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=self._guest, args=(sock,), daemon=True).start()

    def _guest(self, sock):
        link = self.pc
        if link is None:
            sock.close()
            return
        try:
            with self._guest_order:
                with self._changed:
                    # One guest at a time: a guest still here (its socket closed but not yet noticed by its
                    # own thread) is reported as gone before the next one is announced, as the real relay
                    # orders it.
                    previous = self.guest
                    if previous is not None:
                        self.guest_events.append(f"left {previous[0]}")
                    self.guest_id += 1
                    gid = self.guest_id
                    self.guest = (gid, sock)
                    self.guest_events.append(f"connect {gid}")
                    self._changed.notify_all()
                if previous is not None:
                    link.write(b"disconnectguest,%d\n" % previous[0])
                link.write(b"connectguest,%d\n" % gid)
            while True:
                header = _recv_exact(sock, 5)
                length = struct.unpack(">I", header[:4])[0]
                payload = _recv_exact(sock, length)
                frame = header + payload
                link.write(b"relay,%d,%d\n" % (gid, len(frame)) + frame)
        except (OSError, ConnectionError):
            pass
        with self._guest_order:
            with self._changed:
                current = self.guest is not None and self.guest[0] == gid
                if current:
                    self.guest = None
                    self.guest_events.append(f"left {gid}")
                self._changed.notify_all()
            if current:
                try:
                    link.write(b"disconnectguest,%d\n" % gid)
                except OSError:
                    pass
        try:
            sock.close()
        except OSError:
            pass

    def to_guest(self, data):
        guest = self.guest
        if guest is not None:
            try:
                guest[1].sendall(data)
            except OSError:
                pass

    def drop_guest(self, banned, tell_pc=True):
        with self._guest_order:
            with self._changed:
                guest, self.guest = self.guest, None
                if guest is not None:
                    self.guest_events.append(f"{'banned' if banned else 'dropped'} {guest[0]}")
                link = self.pc
                self._changed.notify_all()
            if guest is None:
                return
            if tell_pc and link is not None:
                try:
                    link.write(b"disconnectguest,%d\n" % guest[0])
                except OSError:
                    pass
        try:
            guest[1].shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def stop(self):
        self.stopping.set()
        for s in (self.pc_listener, self.guest_listener):
            try:
                s.shutdown(socket.SHUT_RDWR)  # wakes the accepting thread
            except OSError:
                pass
            try:
                s.close()
            except OSError:
                pass
        link = self.pc
        if link is not None:
            try:
                link.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
