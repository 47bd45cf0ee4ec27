"""Shared by the demo and the bench. Both start only from a private network namespace with nothing
but loopback up (scripts/demo.sh and scripts/bench.sh create one): the bench talks to the host on
127.0.0.1, the demo builds a two-namespace LAN of its own from there (tests/e2e/lab/netns.py)."""

import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
E2E = REPO / "tests/e2e"


def interfaces():
    """Network interfaces of this process's namespace (/proc/net follows the namespace)."""
    lines = Path("/proc/net/dev").read_text().splitlines()[2:]
    return sorted(line.split(":", 1)[0].strip() for line in lines)


def require_private_namespace():
    found = interfaces()
    if found != ["lo"]:
        sys.exit(f"refusing to run: this network namespace has {found}; "
                 "start through scripts/demo.sh or scripts/bench.sh (unshare -n, lo only)")


def use_test_modules():
    """Make the end-to-end lab importable as the tests import it (`from lab import hostproc`)."""
    if str(E2E) not in sys.path:
        sys.path.insert(0, str(E2E))
