"""Protocol times that a test run shortens, through the environment switches of base/test_switches.h
(DUV_TEST_<NAME>_MS, which only a harness sets: no settings file reaches them). Every program a test starts
inherits this process's environment, so what is set here holds for the headless host and DuvOdedov2.exe
alike (Wine hands the environment on).

The conftest sets SHORT for the whole run. A test that needs another value changes it for itself with the
`protocol_time` fixture: protocol_time.real(NAME) before its programs start keeps the real time (one case
per limit does, and says so in its name), protocol_time.set(NAME, ms) chooses another.
"""

import os

FIRST_MESSAGE = "DUV_TEST_FIRST_MESSAGE_MS"  # a new connection's first message must be in within it
CODE_TICK = "DUV_TEST_CODE_TICK_MS"          # one second of the pairing code's count-down (a code: 31 ticks)

REAL_MS = {FIRST_MESSAGE: 30_000, CODE_TICK: 1_000}
# Shortened for every test. The code's tick is not: a code that changes every few seconds would race the
# tests that read it off a window under Wine and type it; the tests of the renewal shorten it themselves.
SHORT_MS = {FIRST_MESSAGE: 5_000}


def shorten():
    """Sets the shortened times for every program started from now on (values already set are kept)."""
    for name, ms in SHORT_MS.items():
        os.environ.setdefault(name, str(ms))


def seconds(name):
    """The time in force for programs started now, in seconds."""
    value = os.environ.get(name, "")
    return int(value) / 1000 if value.isdigit() and 0 < int(value) <= 86_400_000 else REAL_MS[name] / 1000


class Changer:
    """What the protocol_time fixture gives: changes of the environment, undone after the test."""

    def __init__(self, monkeypatch):
        self._monkeypatch = monkeypatch

    def real(self, name):
        """The real time for the programs this test starts."""
        self._monkeypatch.delenv(name, raising=False)
        return seconds(name)

    def set(self, name, ms):
        self._monkeypatch.setenv(name, str(int(ms)))
        return seconds(name)
