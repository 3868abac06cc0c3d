#!/usr/bin/env bash
# Runs the painting benchmark from the build folder $1 (default build).
# The 24-megapixel test picture is made once and kept in $1/bench-draw.
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target draw_bench >/dev/null
"$build/bin/draw_bench" "$build/bench-draw"
