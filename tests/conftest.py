import os
from pathlib import Path

import pytest

import _orvix_native

PROJECT_ROOT = Path(__file__).resolve().parents[1]


def _shared_data_dir() -> Path:
    override = os.environ.get("ORVIX_SHARED_DATA")
    if override:
        return Path(override)
    return PROJECT_ROOT.parent / "shared" / "data"


def pytest_configure(config):
    # The sanitizer run puts its own build first on the path; make sure that
    # build, and not an installed copy, is the one under test.
    expected_dir = os.environ.get("ORVIX_EXPECT_MODULE_DIR")
    if expected_dir:
        module_dir = Path(_orvix_native.__file__).resolve().parent
        if module_dir != Path(expected_dir).resolve():
            raise pytest.UsageError(
                f"_orvix_native imported from {module_dir}, expected {expected_dir}"
            )


@pytest.fixture(scope="session")
def native():
    return _orvix_native


@pytest.fixture(scope="session")
def shared_data() -> Path:
    path = _shared_data_dir()
    if not path.is_dir():
        pytest.fail(f"shared reference data not found at {path}")
    return path
