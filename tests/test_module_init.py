"""Module initialisation: the cache, the version check, the exported symbol."""

import glob
import importlib
import os
import shutil
import subprocess
import sys

import pytest

import _orvix_native


def test_reimport_returns_the_same_module_and_objects():
    first = importlib.import_module("_orvix_native")
    classes = {name: getattr(first, name) for name in ("Vec3", "Mat3")}
    del sys.modules["_orvix_native"]
    try:
        second = importlib.import_module("_orvix_native")
    finally:
        sys.modules["_orvix_native"] = first
    assert second is first
    for name, cls in classes.items():
        assert getattr(second, name) is cls


def test_body_registers_nothing_twice_on_reimport():
    before = list(vars(_orvix_native))
    del sys.modules["_orvix_native"]
    try:
        importlib.import_module("_orvix_native")
    finally:
        sys.modules["_orvix_native"] = _orvix_native
    assert list(vars(_orvix_native)) == before


def other_interpreters():
    roots = [os.environ.get("PYENV_ROOT", ""), os.path.expanduser("~/.pyenv")]
    found = {}
    for root in filter(None, roots):
        for path in sorted(glob.glob(os.path.join(root, "versions", "3.*", "bin", "python3"))):
            version = path.split(os.sep)[-3]
            if not version.startswith("3.11") and version not in found:
                found[version] = path
    return found


LOAD_BY_PATH = """
import importlib.machinery, importlib.util, sys
loader = importlib.machinery.ExtensionFileLoader("_orvix_native", sys.argv[1])
spec = importlib.util.spec_from_file_location("_orvix_native", sys.argv[1], loader=loader)
try:
    importlib.util.module_from_spec(spec)
except ImportError as error:
    print("ImportError:", error)
else:
    print("imported")
"""


# 3.12 still provides every C-API symbol the module links against, so the
# loader reaches the init function and its version check; older and newer
# interpreters already fail in the dynamic linker.
@pytest.mark.parametrize("version", ["3.12"])
def test_other_interpreter_versions_are_refused(version):
    candidates = {v: p for v, p in other_interpreters().items() if v.startswith(version + ".")}
    if not candidates:
        pytest.skip(f"no Python {version} interpreter on this machine")
    python = next(iter(candidates.values()))
    interpreter_version = subprocess.run(
        [python, "-c", "import sys; print(sys.version)"], capture_output=True, text=True, check=True
    ).stdout.strip()
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    result = subprocess.run(
        [python, "-c", LOAD_BY_PATH, _orvix_native.__file__],
        capture_output=True, text=True, env=env, check=True,
    )
    assert result.stdout.strip() == (
        "ImportError: Python version mismatch: module was compiled for Python 3.11, but the "
        f"interpreter version is incompatible: {interpreter_version}."
    )


def test_only_the_init_function_is_exported():
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm is not installed")
    out = subprocess.run(
        [nm, "-D", "--defined-only", _orvix_native.__file__], capture_output=True, text=True, check=True
    ).stdout
    symbols = [line.split()[-1] for line in out.splitlines() if line.split()[1:2] == ["T"]]
    assert symbols == ["PyInit__orvix_native"]
