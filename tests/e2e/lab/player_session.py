"""What the player end-to-end modules (test_audio_player.py, test_video_player.py) share: the module's
headless host under Wine with one steered stand-in player, and a logged-in phone that keeps every message
the PC sends."""

import hashlib
import time
from dataclasses import dataclass
from typing import Callable, Optional

import pytest

from . import hostproc
from .fake_player import BUILDS, FakePlayer, Installation, missing as fake_missing
from .phone.sim import Phone, new_udid
from .phone.wire import FrameTimeout
from .program_fixtures import require_windows

PC_NOTICES_CLOSE = 0.5
DECLARATION = '<?xml version="1.0" encoding="UNICODE"?>\n'


def utf16_size(text):
    return len(text.encode("utf-16-le")) + 2


def actions_except(poll_requests):
    """A test of a received document: it holds an action that is not one of the host's own polls."""
    return lambda r: r.action and not any(f'command="{c}"' in r.action for c in poll_requests)


def file_binid(path):
    """The identifier of a file the PC sends: SHA-256 of "file" and the path's ANSI bytes (ASCII paths here)."""
    return hashlib.sha256(b"file" + path.encode("ascii")).hexdigest()


def received_bytes(session, binid):
    """The bytes of a file the phone received in chunks (waits until they are all there)."""
    session.wait(lambda m: sum(c[1] - c[0] + 1 for c in session.phone.files.get(binid, [])) >= 20000)
    chunks = session.phone.files[binid]
    assert [(c[0], c[1], c[2]) for c in chunks] == [(0, 8191, 20000), (8192, 16383, 20000), (16384, 19999, 20000)]
    return b"".join(c[3] for c in chunks)


# What the stand-in players write as a picture: 20000 bytes in a pattern.
PICTURE = bytes((i * 7 + 3) & 0xFF for i in range(20000))


def expect_exact_documents(env, session, commands, document, command_action):
    """Each (phone message, action) of `commands` reaches the player as `document(action)`, to the byte, by
    WM_COPYDATA with the players' tag; setpos names its position as the document's id as well."""
    for message, action in commands:
        mark = env.player.mark()
        session.phone.send(dict(message, targetapp=session.target))
        got, _ = env.player.wait_received(command_action, start=mark)
        expected = document(action)
        assert got.text == expected, message
        assert got.tag == 0x50001F40
        assert got.size == utf16_size(expected) and got.terminated
        assert got.wparam != 0
    mark = env.player.mark()
    session.send("setpos", pos="61000")
    got, _ = env.player.wait_received(command_action, start=mark)
    assert got.text == document('<action command="setpos" pos="61000"/>', "61000")


def expect_dropped(env, session, dropped, command_action):
    """None of the `dropped` phone messages reaches the player: the first action after them is a stop."""
    mark = env.player.mark()
    for message in dropped:
        session.phone.send(dict(message, targetapp=session.target))
    session.send("stop")  # a marker: the first action to arrive must be this one
    got, _ = env.player.wait_received(command_action, start=mark)
    assert got.action == '<action command="stop" />'


@dataclass
class Env:
    host: object
    player: FakePlayer
    install: Installation
    udid: str
    new_player: Callable[[], FakePlayer]  # starts a player of the module's edition
    # How a phone's connect runs (the program's lab connects inside its namespace); None: here.
    connect: Optional[Callable[[Callable], object]] = None


def host_with_player(request, tmp_path_factory, name, new_player, prepare, remove, builds=BUILDS):
    """The body of a module's `env` fixture (use with `yield from`): the player installations made by
    `prepare(install)`, a host that knows one phone, a player from `new_player()`; at the end the
    editions named in `remove` are uninstalled and the host must have ended cleanly."""
    command, why = hostproc.windows_command()
    why = why or fake_missing(builds)
    if command is None or why:
        require_windows(why)
    server = request.getfixturevalue("wine_server")
    server.check()
    install = Installation(server.prefix, server.env)
    prepare(install)
    udid = new_udid(name)
    host = hostproc.new_host("windows", tmp_path_factory.mktemp(name) / "data",
                             {"known_devices": [(udid, f"{name.capitalize()} Phone")]})
    state = Env(host, None, install, udid, new_player)
    try:
        host.start()
        state.player = new_player()
        yield state
    finally:
        if state.player is not None:
            state.player.stop()  # the last one started: tests replace it
        problems = hostproc.end_hosts([host])
        for edition in remove:
            install.uninstall(edition)
    if problems:
        pytest.fail("\n".join(problems))


def ensure_player(env):
    """A test that failed while its player was stopped leaves none: start it again."""
    if env.player.proc is None:
        env.player = env.new_player()


class Session:
    """A logged-in phone that keeps every message the PC sends."""

    target = "direziraz"

    def __init__(self, env):
        self.phone = Phone(env.host.port, udid=env.udid)
        if env.connect is None:
            self.phone.connect()
        else:
            env.connect(self.phone.connect)
        self.messages = []
        self.login = self.phone.login()

    @classmethod
    def of_phone(cls, phone, login):
        """The session of a phone that is connected and logged in already (say one paired just now);
        `login` is the PC's final login reply."""
        session = cls.__new__(cls)
        session.phone, session.messages, session.login = phone, [], login
        return session

    def close(self):
        self.phone.close()
        time.sleep(PC_NOTICES_CLOSE)

    def send(self, cmd, **param):
        message = {"cmd": cmd, "targetapp": self.target}
        if param:
            message["param"] = param
        self.phone.send(message)

    def wait(self, predicate, timeout=15.0):
        """The first message (from those kept, then new ones) for which predicate is true."""
        for m in self.messages:
            if predicate(m):
                return m
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"no such message in {timeout} s; last: {self.messages[-5:]}")
            try:
                m = self.phone.recv(remaining)
            except FrameTimeout:
                continue
            self.messages.append(m)
            if predicate(m):
                return m

    def new(self, predicate, timeout=15.0):
        """Like wait, but only among messages that arrive from now on."""
        start = len(self.messages)
        deadline = time.monotonic() + timeout
        while True:
            for m in self.messages[start:]:
                if predicate(m):
                    return m
            start = len(self.messages)
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"no such message in {timeout} s; last: {self.messages[-5:]}")
            try:
                self.messages.append(self.phone.recv(remaining))
            except FrameTimeout:
                continue

    def count(self, cmd, start=0):
        return sum(1 for m in self.messages[start:] if m.get("cmd") == cmd and m.get("targetapp") == self.target)
