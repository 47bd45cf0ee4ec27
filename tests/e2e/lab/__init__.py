"""The end-to-end lab: what the tests and the tools (tools/demo*.py, tools/shots*.py, tools/bench*.py)
start and talk to. The headless host and the program (hostproc, programproc), the private networks they
run in (netns), the simulated phone (phone), the fake players, web API and relay server, the program's
database and input recorder, and the helpers several tests share (waiting for a port, a pairing code).

Import it as `from lab import hostproc` or `from lab.phone.sim import Phone`, with tests/e2e on the path
(pytest.ini puts it there for the tests; tools/demo_env.use_test_modules for the tools)."""

from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
