#!/usr/bin/env bash
# Runs the conversion benchmark from the build folder $1 (default build).
# The test photo is made once and kept in $1/bench-convert.
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target convert_bench >/dev/null
"$build/bin/convert_bench" "$build/bench-convert"
