#!/usr/bin/env bash
# Builds the module and the native tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs the native tests and the whole pytest
# suite against that build. Any sanitizer report fails the run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVIX_SANITIZE_BUILD_DIR:-$root/build/sanitize}"
python="${PYTHON:-python3}"

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVIX_SANITIZE=ON -DORVIX_NATIVE_TESTS=ON -DORVIX_WERROR=ON \
    -DPython_EXECUTABLE="$(command -v "$python")" \
    -Dpybind11_DIR="$("$python" -m pybind11 --cmakedir)"
cmake --build "$build" -j "$(nproc)"

# The interpreter itself is not instrumented, so the runtimes are preloaded.
# CPython keeps its objects alive until exit, so leak reports would be noise.
asan_runtime="$(g++ -print-file-name=libasan.so)"
ubsan_runtime="$(g++ -print-file-name=libubsan.so)"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

(cd "$build" && ctest --output-on-failure)

# pytest captures at the sys level only, so a report the runtime writes to
# file descriptor 2 reaches the log instead of a discarded capture file.
module_dir="$(dirname "$(find "$build" -maxdepth 1 -name '_orvix_native*.so' | head -n 1)")"
cd "$root"
PYTHONPATH="$module_dir${PYTHONPATH:+:$PYTHONPATH}" \
ORVIX_EXPECT_MODULE_DIR="$module_dir" \
LD_PRELOAD="$asan_runtime:$ubsan_runtime" \
    "$python" -m pytest -q -p no:cacheprovider --capture=sys "$@"
