#!/usr/bin/env bash
# Runs every benchmark script under bench/ against the build folder $1.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/*/run.sh; do
  [[ -f "$script" ]] || continue
  echo "== ${script#$here/}"
  bash "$script" "$build"
done
