#!/usr/bin/env bash
# The window's benchmark: listing PHOTOS photos (default 2000) one by one
# and on every core, the window's batch run of RUN_COUNT (default 200) of
# them beside pelorin-batch, and "Preview" of a 12 MP photo made of them on
# one core beside the conversion alone. One run, printed side by side.
#
#   bench/window/run.sh BUILD_DIR [PHOTOS [RUN_COUNT]]
#
# BENCH_ROUNDS (default 3): rounds; each time is the best. The photos are
# Debian's wallpapers when installed (/usr/share/wallpapers,
# /usr/share/backgrounds), else those of the mate-backgrounds package
# (fetched into a temporary folder), else photo-like scenes of 2560 x 1920
# made by bench-smaller-photos; copied under other names as often as
# needed. Nothing is kept.
set -euo pipefail

build=$(cd "${1:?usage: run.sh BUILD_DIR [PHOTOS [RUN_COUNT]]}" && pwd)
photos=${2:-2000}
run_count=${3:-200}
rounds=${BENCH_ROUNDS:-3}
cmake --build "$build" --target bench-window bench-smaller-photos pelorin-batch >/dev/null

work=$(mktemp -d /tmp/pelorin-bench-window.XXXXXX)
trap 'rm -rf "$work"' EXIT
mapfile -t sources < <(find /usr/share/wallpapers /usr/share/backgrounds -type f -iname '*.jpg' 2>/dev/null | sort)
origin="Debian wallpapers"
source "$(dirname "$0")/../common/photos.sh"
if [[ ${#sources[@]} -eq 0 ]] && fetch_mate_backgrounds "$work"; then
  mapfile -t sources < <(find "$work/pkg/usr/share/backgrounds/mate/nature" \
    "$work/pkg/usr/share/backgrounds/mate/desktop" -type f -iname '*.jpg' | sort)
  origin="mate-backgrounds photos"
fi
if [[ ${#sources[@]} -eq 0 ]]; then
  "$build/bin/bench-smaller-photos" "$work/scenes" 16 >/dev/null
  mapfile -t sources < <(find "$work/scenes/large" -type f -name '*.jpg' | sort)
  origin="photo-like scenes of 2560 x 1920"
fi
mkdir -p "$work/corpus"
for ((n = 0; n < photos; n++)); do
  src=${sources[$((n % ${#sources[@]}))]}
  cp "$src" "$work/corpus/$(printf '%04d' "$n")-$(basename "$src")"
done
sync; cat "$work/corpus"/* >/dev/null   # in the page cache for every contender alike
echo "Corpus: $photos copies of ${#sources[@]} $origin ($(du -sh "$work/corpus" | cut -f1))"
QT_QPA_PLATFORM=offscreen "$build/bin/bench-window" "$work/corpus" "$work/run" \
  "$build/bin/pelorin-batch" "$run_count" "$rounds"
