#!/usr/bin/env bash
# Builds the module and the native tests under a sanitizer, then runs the
# native tests and pytest against that build. Any sanitizer report fails the
# run.
#
#   tools/run_sanitized_tests.sh [pytest args]
#       AddressSanitizer + UndefinedBehaviorSanitizer: the whole pytest suite.
#   tools/run_sanitized_tests.sh --thread [pytest args]
#       ThreadSanitizer alone: the tests marked `threads` (those that share
#       native objects between threads).
set -euo pipefail

mode=address
if [ "${1:-}" = "--thread" ]; then
    mode=thread
    shift
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The interpreter itself, not a launcher script in front of it (a shell
# wrapper does not survive the preloaded thread sanitizer runtime).
python="$("${PYTHON:-python3}" -c 'import sys; print(sys.executable)')"

if [ "$mode" = thread ]; then
    build="${ORVIX_TSAN_BUILD_DIR:-$root/build/tsan}"
    sanitizer_option=-DORVIX_SANITIZE_THREAD=ON
else
    build="${ORVIX_SANITIZE_BUILD_DIR:-$root/build/sanitize}"
    sanitizer_option=-DORVIX_SANITIZE=ON
fi

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "$sanitizer_option" -DORVIX_NATIVE_TESTS=ON -DORVIX_WERROR=ON \
    ${ORVIX_SANITIZE_CMAKE_ARGS:-} \
    -DPython_EXECUTABLE="$python" \
    -Dpybind11_DIR="$("$python" -m pybind11 --cmakedir)"
cmake --build "$build" -j "$(nproc)"

# The interpreter itself is not instrumented, so the runtimes are preloaded.
if [ "$mode" = thread ]; then
    runtimes="$(g++ -print-file-name=libtsan.so)"
    # GCC's libgomp is not instrumented: its barriers are invisible to the
    # sanitizer, so the OpenMP loops run on one thread here (their own thread
    # tests run in the ordinary and address-sanitizer passes).
    export OMP_NUM_THREADS=1
    export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/tsan.supp"
    pytest_selection=(-m threads)
else
    runtimes="$(g++ -print-file-name=libasan.so):$(g++ -print-file-name=libubsan.so)"
    # CPython keeps its objects alive until exit, so leak reports would be noise.
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    pytest_selection=()
fi

(cd "$build" && ctest --output-on-failure)

# pytest captures at the sys level only, so a report the runtime writes to
# file descriptor 2 reaches the log instead of a discarded capture file.
module_dir="$(dirname "$(find "$build" -maxdepth 1 -name '_orvix_native*.so' | head -n 1)")"
cd "$root"
PYTHONPATH="$module_dir${PYTHONPATH:+:$PYTHONPATH}" \
ORVIX_EXPECT_MODULE_DIR="$module_dir" \
LD_PRELOAD="$runtimes" \
    "$python" -m pytest -q -p no:cacheprovider --capture=sys "${pytest_selection[@]}" "$@"
