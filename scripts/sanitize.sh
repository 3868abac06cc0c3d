#!/usr/bin/env bash
# Builds everything (library, program, command-line tool, tests) with
# AddressSanitizer and UBSan in its own folder and runs the whole CTest suite
# there, the GUI tests under the display wrapper. A memory error, undefined
# behaviour or a leak fails its test and so the run.
#
#   scripts/sanitize.sh [ctest arguments...]
#
# The build folder is $ASAN_BUILD (default build-asan); PELORIN_WERROR=ON
# makes every compiler warning an error. LeakSanitizer's suppressions
# (scripts/lsan.supp) name third-party libraries only.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${ASAN_BUILD:-$ROOT/build-asan}
JOBS=${JOBS:-$(nproc)}

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_SANITIZE=ON -DPELORIN_BENCH=OFF \
  -DPELORIN_WERROR="${PELORIN_WERROR:-OFF}"
cmake --build "$BUILD" -j "$JOBS"

# detect_leaks: LeakSanitizer at every exit. halt_on_error with UBSan's
# -fno-sanitize-recover: the first report ends the process with status 1.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0}

bash "$ROOT/scripts/with-display.sh" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "$@"
