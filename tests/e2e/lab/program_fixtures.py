"""Pytest helpers of the end-to-end modules that need the Windows build under Wine: the choice between
skipping and failing when it cannot run, and the module's program lab (programproc.ProgramLab: one network
namespace with its own Wine server for the module's tests)."""

import os

import pytest

from . import programproc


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
