"""A private two-namespace network for tests that broadcast: the PC in one network namespace, the
phone in another, joined by veth pairs. Nothing here touches an interface outside these namespaces.

  PC namespace                                       phone namespace
    pc0     10.77.0.1/24  00:16:3e:77:00:01  <-veth->  phone0  10.77.0.2/24  00:16:3e:77:00:02
    local0  10.78.0.1/24  02:16:3e:77:01:01  <-veth->  local0p     (locally administered MAC)
    vmware0 10.79.0.1/24  00:50:56:77:02:01  <-veth->  vmware0p    (a VMware adapter prefix)
    link0   169.254.7.1/16 00:16:3e:77:03:01 <-veth->  link0p      (a link-local address)

Only pc0 is an adapter the PC may announce on and list; the other three are there to be left out.

The phone side runs in this test process: `Namespace.call` runs a function on a thread that has
entered the namespace, and the sockets it creates stay there whichever thread uses them later.
A Windows program's sockets belong to the Wine server of its prefix, so the Windows host gets a
prefix of its own whose server is started inside the PC namespace (`NamespaceWineServer`).
"""

import collections
import ctypes
import itertools
import os
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from . import hostproc

PC_ADDRESS = "10.77.0.1"
PHONE_ADDRESS = "10.77.0.2"
BROADCAST = "10.77.0.255"

# (name in the PC namespace, its MAC, its address; the peer in the phone namespace, its MAC, its address)
LINKS = [
    ("pc0", "00:16:3e:77:00:01", f"{PC_ADDRESS}/24", "phone0", "00:16:3e:77:00:02", f"{PHONE_ADDRESS}/24"),
    ("local0", "02:16:3e:77:01:01", "10.78.0.1/24", "local0p", "00:16:3e:77:01:02", None),
    ("vmware0", "00:50:56:77:02:01", "10.79.0.1/24", "vmware0p", "00:16:3e:77:02:02", None),
    ("link0", "00:16:3e:77:03:01", "169.254.7.1/16", "link0p", "00:16:3e:77:03:02", None),
]

_CLONE_NEWNET = 0x40000000
_libc = ctypes.CDLL(None, use_errno=True)
_names = itertools.count(1)


class NetnsError(RuntimeError):
    pass


def _run(command, env=None, timeout=30, detached=False):
    # A program that leaves a process behind (a Wine server) must not inherit our pipes: the run
    # would last as long as that process. Its messages go through a file then.
    if detached:
        with tempfile.TemporaryFile() as err:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                  env=env, timeout=timeout)
            err.seek(0)
            messages = err.read().decode("utf-8", "replace")
    else:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                              timeout=timeout)
        messages = done.stderr or ""
    if done.returncode != 0:
        raise NetnsError(f"{' '.join(command)} failed ({done.returncode}): {messages.strip()[-2000:]}")
    return done.stdout


class Namespace:
    """A named network namespace (/run/netns/NAME) created by this process."""

    def __init__(self, name):
        self.name = name
        self.path = Path("/run/netns") / name

    @classmethod
    def private(cls, prefix="duvtest"):
        """A new namespace PREFIX-PID-N with only loopback, up; remove() deletes it."""
        ns = cls(f"{prefix}-{os.getpid()}-{next(_names)}")
        _run(["ip", "netns", "add", ns.name])
        try:
            ns.ip("link", "set", "lo", "up")
        except BaseException:
            ns.remove()
            raise
        return ns

    def ident(self):
        """The namespace as /proc/PID/ns/net names it."""
        return f"net:[{os.stat(self.path).st_ino}]"

    def ip(self, *args):
        return _run(["ip", "-n", self.name, *args])

    def exec_prefix(self):
        """The command prefix that runs a program inside this namespace."""
        return ["ip", "netns", "exec", self.name]

    def call(self, function, *args):
        """function(*args), run on a thread inside this namespace; returns its result."""
        outcome = {}

        def enter_and_run():
            try:
                fd = os.open(self.path, os.O_RDONLY)
                try:
                    if _libc.setns(fd, _CLONE_NEWNET) != 0:
                        err = ctypes.get_errno()
                        raise OSError(err, f"setns {self.name}: {os.strerror(err)}")
                finally:
                    os.close(fd)
                outcome["value"] = function(*args)
            except BaseException as e:  # handed to the caller
                outcome["error"] = e

        thread = threading.Thread(target=enter_and_run)
        thread.start()
        thread.join()
        if "error" in outcome:
            raise outcome["error"]
        return outcome["value"]

    def processes(self):
        """Process ids of everything running inside this namespace."""
        ident = self.ident()
        found = []
        for proc in Path("/proc").iterdir():
            if proc.name.isdigit():
                try:
                    if os.readlink(proc / "ns/net") == ident:
                        found.append(int(proc.name))
                except OSError:
                    continue
        return found

    def sockets(self):
        """{(protocol, local port): process text} of the listening and bound sockets in here, by ss."""
        found = {}
        for line in _run(self.exec_prefix() + ["ss", "-Hlntup"]).splitlines():
            fields = line.split()
            if len(fields) >= 5 and fields[0] in ("tcp", "udp"):
                port = int(fields[4].rsplit(":", 1)[1])
                found[(fields[0], port)] = " ".join(fields[6:])
        return found

    def remove(self):
        """End whatever still runs inside (all of it was started by this test run), then delete."""
        if not self.path.exists():
            return
        for sig in (signal.SIGTERM, signal.SIGKILL):
            pids = self.processes()
            for pid in pids:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            for _ in range(50):
                if not self.processes():
                    break
                time.sleep(0.1)
        _run(["ip", "netns", "del", self.name])


class Lan:
    """The two namespaces and their links; use as a context manager. Their names are
    PREFIX-PID-N-pc and PREFIX-PID-N-phone."""

    def __init__(self, prefix="duvtest"):
        tag = f"{prefix}-{os.getpid()}-{next(_names)}"
        self.pc = Namespace(tag + "-pc")
        self.phone = Namespace(tag + "-phone")

    def __enter__(self):
        try:
            for ns in (self.pc, self.phone):
                _run(["ip", "netns", "add", ns.name])
                ns.ip("link", "set", "lo", "up")
            for name, mac, address, peer, peer_mac, peer_address in LINKS:
                # created inside the PC namespace, its peer moved straight into the phone's
                self.pc.ip("link", "add", name, "address", mac, "type", "veth",
                           "peer", "name", peer, "address", peer_mac, "netns", self.phone.name)
                self.pc.ip("addr", "add", address, "brd", "+", "dev", name)
                if peer_address:
                    self.phone.ip("addr", "add", peer_address, "brd", "+", "dev", peer)
                self.pc.ip("link", "set", name, "up")
                self.phone.ip("link", "set", peer, "up")
        except BaseException:
            self.remove()
            raise
        return self

    def __exit__(self, *exc):
        self.remove()

    def remove(self):
        errors = []
        for ns in (self.pc, self.phone):
            try:
                ns.remove()
            except (NetnsError, OSError) as e:
                errors.append(str(e))
        if errors:
            raise NetnsError("; ".join(errors))

    # the phone's side

    def phone_udp(self, port=0, broadcast=False):
        """A UDP socket of the phone bound to 0.0.0.0:port."""
        def make():
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            if broadcast:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
            s.bind(("0.0.0.0", port))
            return s
        return self.phone.call(make)

    def phone_connect(self, phone):
        """Connect a phone.sim.Phone (built for PC_ADDRESS) from the phone namespace."""
        return self.phone.call(phone.connect)

    # the PC's side

    def hold(self, kind, port):
        """Occupy a port in the PC namespace: "udp" binds it, "tcp" listens on it."""
        def make():
            if kind == "udp":
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                s.bind(("0.0.0.0", port))
            else:
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.bind(("0.0.0.0", port))
                s.listen(1)
            return s
        return self.pc.call(make)


Datagram = collections.namedtuple("Datagram", "src sport dst dport payload")

_ETH_P_IP = 0x0800
_PACKET_OUTGOING = 4


class UdpCapture:
    """Every IPv4 UDP datagram that arrives on any link of a namespace, in arrival order (a packet
    socket)."""

    def __init__(self, ns):
        def make():
            s = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(_ETH_P_IP))  # all links
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
            return s
        self.sock = ns.call(make)

    def close(self):
        self.sock.close()

    def received(self, settle=0.5):
        """All datagrams that arrived since the last call, waiting `settle` s for late ones."""
        found = []
        self.sock.settimeout(settle)
        while True:
            try:
                data, address = self.sock.recvfrom(65536)
            except socket.timeout:
                return found
            if address[2] == _PACKET_OUTGOING or len(data) < 20 or data[9] != socket.IPPROTO_UDP:
                continue
            header = (data[0] & 0x0F) * 4
            sport, dport, length = struct.unpack_from("!HHH", data, header)
            found.append(Datagram(socket.inet_ntoa(data[12:16]), sport, socket.inet_ntoa(data[16:20]), dport,
                                  bytes(data[header + 8:header + length])))


class NamespaceWineServer(hostproc.WineServer):
    """The Wine server of a prefix of its own (the project's prefix with "-netns" appended), kept
    running inside one namespace, so that a Windows program served by it has its sockets there.

    The prefix is prepared once inside the namespace and kept in the cache. No server of it may run
    anywhere else while the tests use it."""

    def __init__(self, ns):
        super().__init__()
        self.prefix = self.prefix.with_name(self.prefix.name + "-netns")
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix))
        self.ns = ns

    def wrap(self, command):
        """A Windows program's command line, run inside the namespace with this prefix."""
        return self.ns.exec_prefix() + ["env", f"WINEPREFIX={self.prefix}"] + command

    def start(self, timeout=60.0):
        if not (self.prefix / ".duv-ready").exists():
            # wine-run.sh prepares the prefix and waits for its server to end
            _run(self.ns.exec_prefix() + [str(hostproc.REPO / "scripts/wine-run.sh"), "hostname.exe"],
                 env=self.env, timeout=600, detached=True)
        deadline = time.monotonic() + timeout
        while self.servers():  # a server still ending after its last program, or one left behind
            if time.monotonic() > deadline:
                raise hostproc.HostError(
                    f"a Wine server of {self.prefix} keeps running ({self.servers()}); end it with: "
                    f"WINEPREFIX={self.prefix} wineserver -k")
            time.sleep(0.5)
        for attempt in range(5):
            try:
                _run(self.ns.exec_prefix() + ["wineserver", "-p"], env=self.env, detached=True)
                break
            except NetnsError:
                # A server of the prefix that was still ending (the one that prepared it, or the last
                # module's) makes the new one give up at once: again once it has gone.
                if attempt == 4 or time.monotonic() > deadline:
                    raise
                time.sleep(1.0)
        while not self.servers():
            if time.monotonic() > deadline:
                raise hostproc.HostError(f"the Wine server of {self.prefix} did not start in {self.ns.name}")
            time.sleep(0.1)
        self.check()
        self.pid = next(iter(self.servers()))
        return self

    def check(self):
        """Raise HostError unless exactly one server of the prefix runs, persistent, in the namespace."""
        servers = self.servers()
        if list(servers.values()) != [(self.ns.ident(), True)]:
            raise hostproc.HostError(f"Wine servers of {self.prefix}: {servers}; wanted one persistent "
                                     f"server in {self.ns.name} ({self.ns.ident()}) and no other")

    def inside(self):
        """Process ids of the prefix's servers that run inside the namespace."""
        here = self.ns.ident()
        return [pid for pid, (ns, _) in self.servers().items() if ns == here]

    def stop(self):
        if self.inside():
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while self.inside() and time.monotonic() < deadline:
            time.sleep(0.1)
