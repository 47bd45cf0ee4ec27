"""A stand-in for the web service: an HTTP (or HTTPS) server on 127.0.0.1 inside a network namespace
that the test made, with canned replies by path, a few misbehaviours (a reply that never comes, a body
that trickles), and a log of every request it got. Also the test certificates, made with openssl."""

import collections
import socket
import ssl
import subprocess
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

HOST = "127.0.0.1"

# status, Content-Type (None: no such header), body bytes, Location (None: none),
# kind: "plain", "stall" (no reply for `delay` s, then a 200 text reply "late"),
#       "drip" (a 200 text reply whose body comes one byte every `delay` s, `count` bytes),
#       "headers" (a 200 reply whose headers never end: one more byte every `delay` s until the client
#       leaves, which is recorded as the event "client left")
Reply = collections.namedtuple("Reply", "status content_type body location kind delay count",
                               defaults=(200, "text/plain", b"", None, "plain", 0.0, 0))


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"  # the body ends when the connection closes

    def do_GET(self):
        api = self.server.api
        api.record(self.path)
        reply = api.routes.get(self.path.split("?", 1)[0], Reply(404, "text/plain", b"no such page"))
        try:
            if reply.kind == "stall":
                if api.stopping.wait(reply.delay):
                    return
                reply = Reply(200, "text/plain", b"late")
            if reply.kind == "headers":
                self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nX-Slow: ")
                self.wfile.flush()
                while not api.stopping.wait(reply.delay):
                    self.wfile.write(b"a")
                    self.wfile.flush()
                return
            self.send_response(reply.status)
            if reply.content_type is not None:
                self.send_header("Content-Type", reply.content_type)
            if reply.location is not None:
                self.send_header("Location", reply.location)
            if reply.kind == "drip":
                self.send_header("Content-Length", str(reply.count))
                self.end_headers()
                self.wfile.flush()
                for _ in range(reply.count):
                    if api.stopping.wait(reply.delay):
                        return
                    self.wfile.write(b"x")
                    self.wfile.flush()
                api.record_event("drip complete")
                return
            self.send_header("Content-Length", str(len(reply.body)))
            self.end_headers()
            self.wfile.write(reply.body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            api.record_event("client left")

    def log_message(self, *args):
        pass


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class FakeWebApi:
    """One server. routes maps a path (without query) to a Reply; requests() is what was asked."""

    def __init__(self, ns, tls=None, host=HOST):
        self.ns = ns
        self.host = host
        self.routes = {}
        self.stopping = threading.Event()
        self._lock = threading.Lock()
        self._requests = []
        self._events = []
        # Created inside the namespace: the listening socket stays there whichever thread serves it.
        self.server = ns.call(lambda: _Server((host, 0), _Handler))
        self.server.api = self
        if tls is not None:
            self.server.socket = tls.wrap_socket(self.server.socket, server_side=True,
                                                 do_handshake_on_connect=False)
        self.scheme = "https" if tls is not None else "http"
        self.port = self.server.server_address[1]
        self._thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.1},
                                        daemon=True)
        self._thread.start()

    def url(self, path):
        return f"{self.scheme}://{self.host}:{self.port}{path}"

    def base(self):
        return f"{self.scheme}://{self.host}:{self.port}"

    def record(self, path):
        with self._lock:
            self._requests.append(path)

    def record_event(self, event):
        with self._lock:
            self._events.append(event)

    def requests(self):
        with self._lock:
            return list(self._requests)

    def events(self):
        with self._lock:
            return list(self._events)

    def wait_request(self, prefix, timeout, skip=0):
        """The first request path starting with prefix after the first `skip` requests, waiting up to
        timeout s; None if none came."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for path in self.requests()[skip:]:
                if path.startswith(prefix):
                    return path
            time.sleep(0.05)
        return None

    def stop(self):
        self.stopping.set()
        self.server.shutdown()
        self.server.server_close()
        self._thread.join(timeout=10)


class TrickleServer:
    """A TCP server that answers every connection with `head`, then one byte of `pad` every `delay` s,
    for ever: a TLS handshake (or anything else) that never completes. Records "client left" when a
    client hangs up."""

    def __init__(self, ns, head, pad=b"\x00", delay=0.2):
        self.head, self.pad, self.delay = head, pad, delay
        self.stopping = threading.Event()
        self._lock = threading.Lock()
        self._events = []
        self.listener = ns.call(lambda: socket.create_server((HOST, 0)))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def url(self, path="/"):
        return f"https://{HOST}:{self.port}{path}"

    def events(self):
        with self._lock:
            return list(self._events)

    def _accept(self):
        while not self.stopping.is_set():
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        try:
            conn.sendall(self.head)
            while not self.stopping.wait(self.delay):
                conn.sendall(self.pad)
        except OSError:
            with self._lock:
                self._events.append("client left")
        finally:
            conn.close()

    def stop(self):
        self.stopping.set()
        try:
            self.listener.close()
        except OSError:
            pass


def _openssl(*args, cwd):
    done = subprocess.run(["openssl", *args], cwd=cwd, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError(f"openssl {' '.join(args)} failed: {done.stderr.strip()}")


class TestAuthority:
    """A certificate authority made for one test run, and a server certificate for 127.0.0.1 it signed."""

    def __init__(self, folder, name):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.ca = self.folder / f"{name}-ca.pem"
        self.server_cert = self.folder / f"{name}-server.pem"
        self.server_key = self.folder / f"{name}-server.key"
        key = self.folder / f"{name}-ca.key"
        csr = self.folder / f"{name}-server.csr"
        ext = self.folder / f"{name}-server.ext"
        ext.write_text("basicConstraints=critical,CA:FALSE\n"
                       "keyUsage=critical,digitalSignature,keyEncipherment\n"
                       "extendedKeyUsage=serverAuth\n"
                       "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost\n")
        cwd = self.folder
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.name, "-out", self.ca.name,
                 "-days", "2", "-subj", f"/CN=DuvOdedov2 test authority {name}",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=cwd)
        _openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", self.server_key.name, "-out", csr.name,
                 "-subj", "/CN=127.0.0.1", cwd=cwd)
        _openssl("x509", "-req", "-in", csr.name, "-CA", self.ca.name, "-CAkey", key.name, "-CAcreateserial",
                 "-out", self.server_cert.name, "-days", "2", "-extfile", ext.name, cwd=cwd)

    def server_context(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.server_cert, self.server_key)
        return context
