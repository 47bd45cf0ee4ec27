"""Pytest helpers of the end-to-end modules: the choice between skipping and failing when the Windows build
cannot run, the module's program lab (programproc.ProgramLab: one network namespace with its own Wine
server for the module's tests), the test LAN, and Wine servers checked or started for a test."""

import os
import subprocess
from contextlib import contextmanager

import pytest

from . import hostproc, netns, programproc


def require_windows(why):
    """Skips the test (fails it under DUV_REQUIRE_WINDOWS=1) when `why` says the Windows build cannot run."""
    if why:
        if os.environ.get("DUV_REQUIRE_WINDOWS") == "1":
            pytest.fail(why)
        pytest.skip(why)


def lab_fixture(name, prefix="duvprog"):
    """A module-scoped fixture for a test module's `lab`: `lab = lab_fixture("info")`."""

    @pytest.fixture(scope="module")
    def lab(tmp_path_factory):
        require_windows(programproc.missing())
        try:
            lab = programproc.ProgramLab(tmp_path_factory.mktemp(name), prefix=prefix)
        except Exception as e:  # the namespace or the Wine server could not be made
            pytest.fail(f"the program lab could not be set up: {e}")
        yield lab
        lab.close()

    return lab


@contextmanager
def private_lan(**kw):
    """netns.Lan(**kw) for the with block; the test fails when the network cannot be set up or removed."""
    try:
        with netns.Lan(**kw) as lan:
            yield lan
    except (netns.NetnsError, OSError) as e:
        pytest.fail(f"the test network could not be set up or removed: {e}")


def checked_wine(server):
    """The Wine server, after checking that it serves this namespace (the test fails when it does not)."""
    try:
        server.check()
    except hostproc.HostError as e:
        pytest.fail(str(e))
    return server


def wine_checked(request, build, fixture="wine_server"):
    """For the Windows build: the Wine server of the fixture named, checked; None for the native build."""
    if build == "windows":
        return checked_wine(request.getfixturevalue(fixture))
    return None


@contextmanager
def namespace_wine(ns):
    """A Wine server of its own inside the namespace for the with block, stopped after it; the test fails
    when it cannot start."""
    server = netns.NamespaceWineServer(ns)
    try:
        server.start()
    except (hostproc.HostError, netns.NetnsError, OSError, subprocess.SubprocessError) as e:
        server.stop()
        pytest.fail(str(e))
    try:
        yield server
    finally:
        server.stop()
