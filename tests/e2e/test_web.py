"""End to end: the HTTP client, the relay's web API calls and the usage record of the real program
(tools/web_probe, native and under Wine) against a fake web service (fake_web.py). Everything runs
inside a network namespace that this module makes, on its loopback address only."""

import functools
import os
import socket
import queue
import random
import subprocess
import tempfile
import threading

import pytest

from lab import fake_web, hostproc, netns
from lab.fake_web import Reply

READY_TIMEOUT = 90.0
ANSWER_TIMEOUT = 90.0
BODY_LIMIT = 1024 * 1024
UDID = "ab12" * 16  # a PC identifier has 64 hex digits


BUILDS = {"native": functools.partial(hostproc.native_program, "DUV_WEB_PROBE", "tools/web_probe", "web_probe"),
          "windows": functools.partial(hostproc.windows_program, "DUV_WEB_PROBE_EXE", "tools/web_probe.exe",
                                       "web_probe")}


class Probe:
    """One running web_probe: ask() sends a command line (fields joined by tabs) and returns the answer."""

    def __init__(self, build, command):
        self.build = build
        self.stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr,
                                     start_new_session=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        first = self._next(READY_TIMEOUT)
        if first != "ready":
            self.stop()
            raise RuntimeError(f"{build} web_probe did not start ({first!r}): {self.stderr_text()}")

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        self.lines.put(None)

    def _next(self, timeout):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def stderr_text(self):
        self.stderr.seek(0)
        return self.stderr.read()[-2000:].decode("utf-8", "replace")

    def ask(self, *fields):
        self.proc.stdin.write(("\t".join(str(f) for f in fields) + "\n").encode())
        self.proc.stdin.flush()
        answer = self._next(ANSWER_TIMEOUT)
        assert answer is not None, f"{self.build} web_probe gave no answer to {fields}: {self.stderr_text()}"
        return answer

    def get(self, url, timeout_ms=1000):
        """(status, body bytes) of HttpGet."""
        words = self.ask("get", timeout_ms, url).split(" ")
        assert words[0] == "reply" and len(words) == 4, words
        body = b"" if words[3] == "-" else bytes.fromhex(words[3])
        assert len(body) == int(words[2])
        return int(words[1]), body

    def stop(self):
        try:
            self.proc.stdin.close()
            code = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, 9)
            code = self.proc.wait()
        return code


@pytest.fixture(scope="module")
def ns():
    try:
        space = netns.Namespace.private("duvweb")
    except (netns.NetnsError, OSError) as e:
        pytest.fail(f"the test namespace could not be made: {e}")
    yield space
    space.remove()


@pytest.fixture(scope="module")
def authorities(tmp_path_factory):
    folder = tmp_path_factory.mktemp("certs")
    return {"trusted": fake_web.TestAuthority(folder, "trusted"),
            "stranger": fake_web.TestAuthority(folder, "stranger")}


@pytest.fixture(scope="module")
def web(ns, authorities):
    """The fake web service three times: plain HTTP, HTTPS with a certificate of the authority the probe
    trusts, and HTTPS with one of an authority nobody trusts."""
    servers = {"http": fake_web.FakeWebApi(ns),
               "trusted": fake_web.FakeWebApi(ns, authorities["trusted"].server_context()),
               "stranger": fake_web.FakeWebApi(ns, authorities["stranger"].server_context())}
    yield servers
    for server in servers.values():
        server.stop()


@pytest.fixture(scope="module", params=list(BUILDS))
def probe(request, ns, authorities, web):
    """web_probe of one build inside the namespace; under Wine its own Wine server runs there too, and
    the trusted test authority is in the prefix's root store for the module's duration."""
    command, missing = BUILDS[request.param]()
    if command is None:
        if request.param == "native" or os.environ.get("DUV_REQUIRE_WINDOWS") == "1":
            pytest.fail(missing)
        pytest.skip(missing)
    wine = None
    if request.param == "windows":
        wine = netns.NamespaceWineServer(ns)
        try:
            wine.start()
        except (hostproc.HostError, netns.NetnsError, OSError, subprocess.SubprocessError) as e:
            wine.stop()
            pytest.fail(str(e))
        command = wine.wrap(command)
    else:
        command = ns.exec_prefix() + command
    p = Probe(request.param, command)
    trusted = False
    try:
        if wine is not None:
            answer = p.ask("trust", hostproc.windows_path(authorities["trusted"].ca))
            assert answer == "trust ok", answer
            trusted = True
        yield p
    finally:
        if trusted:
            assert p.ask("untrust", hostproc.windows_path(authorities["trusted"].ca)) == "untrust ok"
        code = p.stop()
        if wine is not None:
            wine.stop()
    assert code == 0, f"{request.param} web_probe ended with {code}: {p.stderr_text()}"


def route(server, path, reply):
    server.routes[path] = reply
    return server.url(path)


# --- HttpGet ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("status, content_type, body", [
    (200, "text/plain", b"fine"),
    (404, "text/html", b"<p>not here</p>"),
    (500, "text/plain", b"broken"),
    (204, None, b""),
])
def test_status_codes(probe, web, status, content_type, body):
    url = route(web["http"], f"/status/{status}", Reply(status, content_type, body))
    assert probe.get(url) == (status, body)


@pytest.mark.parametrize("content_type, read", [
    ("text/xml", True),
    ("Text/xml", True),
    ("TEXT/PLAIN; charset=utf-8", True),
    ("text/html", True),
    ("application/json", True),
    ("application/json; charset=utf-8", True),
    ("application/xml", False),
    ("application/octet-stream", False),
    ("image/png", False),
    (None, False),
    ("", False),
])
def test_content_types(probe, web, content_type, read):
    body = b"<root><v>1</v></root>"
    url = route(web["http"], f"/type/{str(content_type).encode().hex()}", Reply(200, content_type, body))
    assert probe.get(url) == (200, body if read else b"")


def _text_bytes(size, seed):
    rng = random.Random(seed)
    return bytes(rng.randrange(1, 256) for _ in range(size))  # no NUL


@pytest.mark.parametrize("size, whole", [
    (4097, True),
    (10_000, True),
    (BODY_LIMIT, True),
    (BODY_LIMIT + 1, False),
    (3 * BODY_LIMIT, False),
])
def test_body_sizes(probe, web, size, whole):
    body = _text_bytes(size, size)
    url = route(web["http"], f"/size/{size}", Reply(200, "text/plain", body))
    assert probe.get(url) == (200, body if whole else b"")


@pytest.mark.parametrize("body, kept", [
    (b"abc\0def", b"abc"),
    (b"\0after", b""),
    (b"y" * 6000 + b"\0" + b"z" * 3000, b"y" * 6000),
    (b"head" + b"\0" + b"q" * 9000 + b"\0" + b"tail", b"head"),
])
def test_nul_in_body(probe, web, body, kept):
    url = route(web["http"], f"/nul/{len(body)}/{body[:4].hex()}", Reply(200, "text/plain", body))
    assert probe.get(url) == (200, kept)


def test_reply_that_never_comes(probe, web):
    # Without the time-out the late reply would arrive after 8 s and be returned.
    url = route(web["http"], "/stall", Reply(kind="stall", delay=8.0))
    assert probe.get(url, timeout_ms=500) == (0, b"")


def test_body_that_trickles(probe, web):
    # Each byte comes well within the 1000 ms wait, so only the deadline for the whole request ends it;
    # without one the complete 100-byte body would come back after 10 s.
    url = route(web["http"], "/drip", Reply(kind="drip", delay=0.1, count=100))
    status, body = probe.get(url, timeout_ms=1000)
    assert body == b""
    assert status in (0, 200)


def test_headers_that_trickle_end_at_the_deadline(probe, web):
    # A byte of a header line every 0.2 s, for ever: each wait is short, so only a deadline for the whole
    # request can end the call (three times the 1000 ms step).
    url = route(web["http"], "/headers", Reply(kind="headers", delay=0.2))
    assert probe.get(url, timeout_ms=1000) == (0, b"")


def test_a_handshake_that_trickles_ends_at_the_deadline(probe, ns):
    # A TLS record header announcing 16 KiB of handshake, then one byte every 0.2 s, for ever.
    server = fake_web.TrickleServer(ns, b"\x16\x03\x03\x40\x00", delay=0.2)
    try:
        assert probe.get(server.url("/"), timeout_ms=1000) == (0, b"")
    finally:
        server.stop()


def test_a_deep_web_api_reply_is_refused(probe, web):
    # A good answer inside 60,000 nested elements: refused whole; the parser never recurses that deep.
    deep = b"<root><ip>10.0.0.7</ip><port>7000</port>" + b"<x>" * 60000 + b"</root>"
    route(web["http"], "/remote/findRelay.php", Reply(200, "text/xml", deep))
    assert probe.ask("findrelay", web["http"].base()) == "relay fail"
    route(web["http"], "/remote/findRelay.php",
          Reply(200, "text/xml", b"<root><ip>10.0.0.7</ip><port>7000</port></root>"))
    assert probe.ask("findrelay", web["http"].base()) == "relay 10.0.0.7 7000"


def test_urls_that_are_not_requested(probe, web, ns):
    listener = ns.call(lambda: socket.create_server((fake_web.HOST, 0)))
    try:
        port = listener.getsockname()[1]
        for url in (f"ftp://127.0.0.1:{port}/file", f"http://user@127.0.0.1:{port}/", f"gopher://127.0.0.1:{port}/",
                    "http://", f"http://127.0.0.1:{port}/a b", f"http://127.0.0.1:0/"):
            assert probe.get(url) == (0, b""), url
        listener.setblocking(False)
        with pytest.raises(BlockingIOError):
            listener.accept()  # nobody connected
    finally:
        listener.close()


def test_redirect_to_plain_http_is_not_followed(probe, web):
    plain = web["http"]
    target = route(plain, "/landing", Reply(200, "text/plain", b"landed"))
    url = route(plain, "/moved", Reply(302, "text/html", b"moved", location=target))
    assert probe.get(url) == (302, b"")
    assert not any(p.startswith("/landing") for p in plain.requests())
    # from https to http neither (the stranger's certificate is never reached here: plain http first)
    url = route(web["trusted"], "/down", Reply(301, "text/plain", b"", location=target))
    if probe.build == "windows":
        assert probe.get(url) == (301, b"")
        assert not any(p.startswith("/landing") for p in plain.requests())


def test_https_certificates(probe, web):
    body = b"secret-free text"
    untrusted = route(web["stranger"], "/hello", Reply(200, "text/plain", body))
    assert probe.get(untrusted) == (0, b"")
    assert "/hello" not in web["stranger"].requests()  # the request never went out
    if probe.build != "windows":
        return  # natively only the system's authorities are trusted; the test does not change them
    trusted = route(web["trusted"], "/hello", Reply(200, "text/plain", body))
    assert probe.get(trusted) == (200, body)
    # a redirect to another https address on the same server is followed
    route(web["trusted"], "/final", Reply(200, "text/plain", b"followed"))
    url = route(web["trusted"], "/hop", Reply(307, "text/plain", b"", location="/final"))
    assert probe.get(url) == (200, b"followed")


# --- the relay's web API -------------------------------------------------------------------------

def xml(**elements):
    inner = "".join(f"<{k}>{v}</{k}>" for k, v in elements.items())
    return f'<?xml version="1.0" encoding="utf-8"?><root>{inner}</root>'.encode()


@pytest.mark.parametrize("reply, answer", [
    (Reply(200, "text/xml", xml(ip="127.0.0.1", port="7000")), "relay 127.0.0.1 7000"),
    (Reply(200, "text/xml; charset=utf-8", xml(ip="10.1.2.3", port="65535")), "relay 10.1.2.3 65535"),
    (Reply(200, "text/xml", xml(ip="127.0.0.1", port="")), "relay fail"),
    (Reply(200, "text/xml", xml(ip="127.0.0.1", port="65536")), "relay fail"),
    (Reply(200, "text/xml", xml(ip="127.0.0.1", port="70000")), "relay fail"),
    (Reply(200, "text/xml", xml(ip="127.0.0.1", port="0")), "relay fail"),
    (Reply(200, "text/xml", xml(ip="999.0.0.1", port="7000")), "relay fail"),
    (Reply(200, "text/xml", xml(ip="224.0.0.1", port="7000")), "relay fail"),
    (Reply(200, "text/xml", xml(ip="relay.example", port="7000")), "relay fail"),
    (Reply(200, "application/xml", xml(ip="127.0.0.1", port="7000")), "relay fail"),
    (Reply(503, "text/xml", xml(ip="127.0.0.1", port="7000")), "relay fail"),
    (Reply(200, "text/xml", b"<root><ip>127.0.0.1</ip>"), "relay fail"),
])
def test_find_relay(probe, web, reply, answer):
    server = web["http"]
    route(server, "/remote/findRelay.php", reply)
    assert probe.ask("findrelay", server.base()) == answer
    assert server.requests()[-1] == "/remote/findRelay.php"


@pytest.mark.parametrize("reply, answer", [
    (Reply(200, "text/xml", xml(pincode="7", alivetime="300")), "pincode 0007 300"),
    (Reply(200, "text/xml", xml(pincode="0042", alivetime="60")), "pincode 0042 60"),
    (Reply(200, "text/xml", xml(pincode="9876", alivetime="1")), "pincode 9876 1"),
    (Reply(200, "text/xml", xml(pincode="12345", alivetime="300")), "pincode fail"),
    (Reply(200, "text/xml", xml(pincode="-7", alivetime="300")), "pincode fail"),
    (Reply(200, "text/xml", xml(pincode="7", alivetime="soon")), "pincode fail"),
    (Reply(200, "text/xml", xml(pincode="7", alivetime="")), "pincode fail"),
    (Reply(200, "application/xml", xml(pincode="7", alivetime="300")), "pincode fail"),
    (Reply(404, "text/xml", xml(pincode="7", alivetime="300")), "pincode fail"),
])
def test_get_pincode(probe, web, reply, answer):
    server = web["http"]
    route(server, "/remote/getPincode.php", reply)
    assert probe.ask("getpincode", server.base(), UDID) == answer
    assert server.requests()[-1] == f"/remote/getPincode.php?udid={UDID}"


@pytest.mark.parametrize("pincode, ret, sent, answer", [
    ("0042", "0", "42", "delete ok"),
    ("7", "0", "7", "delete ok"),
    ("1234", "1", "1234", "delete fail"),
    ("1234", "00", "1234", "delete fail"),
    ("12a4", "0", None, "delete fail"),
    ("", "0", None, "delete fail"),
])
def test_delete_pincode(probe, web, pincode, ret, sent, answer):
    server = web["http"]
    route(server, "/remote/delPincode.php", Reply(200, "text/xml", xml(retVal=ret)))
    before = len(server.requests())
    assert probe.ask("delpincode", server.base(), UDID, pincode) == answer
    asked = server.requests()[before:]
    if sent is None:
        assert asked == []
    else:
        assert asked == [f"/remote/delPincode.php?udid={UDID}&pincode={sent}"]


def test_no_address_no_request(probe, web):
    server = web["http"]
    before = len(server.requests())
    assert probe.ask("findrelay", "") == "relay fail"
    assert probe.ask("getpincode", "", UDID) == "pincode fail"
    assert probe.ask("delpincode", "", UDID, "1234") == "delete fail"
    assert probe.ask("usage", "", "g", "b", "1.0.0.0", "windows 10 64bit", "en") == "usage none"
    assert server.requests()[before:] == []


# --- the usage record ------------------------------------------------------------------------------

@pytest.mark.parametrize("values, query", [
    (("0123456789abcdef0123456789abcdef", "", "2.0.1.7", "windows 7 64bit", "en"),
     "guid=0123456789abcdef0123456789abcdef&build=&version=2.0.1.7&os=windows764bit&lang=en"),
    (("g&x=1", "net cafe", "1.0.0.0", "windows 10 32bit", "ko#frag"),
     "guid=g%26x%3D1&build=netcafe&version=1.0.0.0&os=windows1032bit&lang=ko%23frag"),
])
def test_usage_record(probe, web, values, query):
    server = web["http"]
    route(server, "/log/remote/playing", Reply(200, "text/plain", b"ok"))
    before = len(server.requests())
    assert probe.ask("usage", server.url("/log/remote"), *values) == "usage started"
    path = server.wait_request("/log/remote/playing?", timeout=ANSWER_TIMEOUT, skip=before)
    assert path == f"/log/remote/playing?{query}"
