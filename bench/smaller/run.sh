#!/usr/bin/env bash
# File-size benchmark: bytes of pelorin-batch's default output beside
# ImageMagick, GraphicsMagick and Pillow at the same quality on the same
# pixels; bytes and time of --progressive; and for --max-size 40K the share
# of the budget each photo uses and the time against a run without it.
#
#   bench/smaller/run.sh BUILD_DIR [PHOTOS]
#
# The photos are Debian's wallpapers when installed (/usr/share/wallpapers,
# /usr/share/backgrounds, desktop-base), brought to 640 x 480 with Pillow;
# otherwise photo-like scenes made by bench-smaller-photos. Nothing is kept.
# BENCH_ROUNDS (default 3): rounds; each time is the best.
set -euo pipefail

build=$(cd "${1:?usage: run.sh BUILD_DIR [PHOTOS]}" && pwd)
count=${2:-16}
rounds=${BENCH_ROUNDS:-3}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cmake --build "$build" --target pelorin-batch bench-smaller-photos >/dev/null
batch=$build/bin/pelorin-batch
budget=40960

# The peers, from Debian, for this benchmark only.
bash "$root/scripts/install-deps.sh" imagemagick graphicsmagick python3-pil bc
python=/usr/bin/python3   # Debian's, which python3-pil installs into
magick=/usr/bin/convert   # Debian's ImageMagick, whatever else is on PATH

work=$(mktemp -d /tmp/pelorin-bench-smaller.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/small" "$work/large"
mapfile -t walls < <(find /usr/share/wallpapers /usr/share/backgrounds /usr/share/desktop-base \
  -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.png' \) 2>/dev/null | sort | head -n "$count")
if [[ ${#walls[@]} -gt 0 ]]; then
  origin="${#walls[@]} Debian wallpapers"
  "$python" - "$work" "${walls[@]}" <<'PY'
import os, sys
from PIL import Image
work = sys.argv[1]
for i, path in enumerate(sys.argv[2:], 1):
    with Image.open(path) as im:
        im = im.convert("RGB")
        im.resize((640, 480), Image.LANCZOS).save(f"{work}/small/{i:02d}.bmp")
        im.save(f"{work}/large/{i:02d}.jpg", quality=92)
PY
else
  origin="$count generated photo-like scenes"
  "$build/bin/bench-smaller-photos" "$work" "$count"
fi
mapfile -t photos < <(find "$work/small" -name '*.bmp' | sort)
n=${#photos[@]}
export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1

# run NAME DIR COMMAND...: runs COMMAND writing into $work/DIR, keeping its
# best wall time of the rounds in seconds[NAME].
declare -A seconds
run() {
  local name=$1 dir=$work/$2; shift 2
  rm -rf "$dir"; mkdir -p "$dir"; out=$dir
  sync
  local t0 t1 took
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/err" || { echo "run.sh: $name failed:" >&2; tail -5 "$work/err" >&2; exit 1; }
  t1=$(date +%s.%N)
  took=$(echo "$t1 - $t0" | bc -l)
  if [[ -z ${seconds[$name]:-} ]] || (( $(echo "$took < ${seconds[$name]}" | bc -l) )); then
    seconds[$name]=$took
  fi
}
pelorin() { "$batch" --width 640 --height 480 --quality 80 --jobs 1 --output "$out" "$@"; }
magick_q80() { for f in "${photos[@]}"; do "$magick" "$f" -quality 80 "$out/$(basename "$f" .bmp).jpg"; done; }
gm_q80() { for f in "${photos[@]}"; do gm convert "$f" -quality 80 "$out/$(basename "$f" .bmp).jpg"; done; }
pillow_q80() {
  "$python" - "$out" "$1" "${photos[@]:2}" <<'PY'
import os, sys
from PIL import Image
out, optimize = sys.argv[1], sys.argv[2] == "1"
for path in sys.argv[3:]:
    with Image.open(path) as im:
        im.save(os.path.join(out, os.path.basename(path)[:-4] + ".jpg"), quality=80, optimize=optimize)
PY
}

for ((round = 1; round <= rounds; round++)); do
  run "pelorin-batch" plain pelorin "${photos[@]}"
  run "pelorin-batch --progressive" prog pelorin --progressive "${photos[@]}"
  run "pelorin-batch --max-size 40K" fit pelorin --max-size 40K "${photos[@]}"
  run "large: pelorin-batch" lplain pelorin "$work"/large/*.jpg
  run "large: --max-size 40K" lfit pelorin --max-size 40K "$work"/large/*.jpg
  run "large: --progressive" lprog pelorin --progressive "$work"/large/*.jpg
done
photos=("" "" "${photos[@]}")   # pillow_q80 skips its first two words
run "ImageMagick convert" im magick_q80
run "GraphicsMagick gm convert" gm gm_q80
run "Pillow" pil pillow_q80 0
run "Pillow optimize=True" pilopt pillow_q80 1
photos=("${photos[@]:2}")

total() { du -cb "$work/$1"/*.jpg | tail -1 | cut -f1; }
plain=$(total plain)
echo
echo "Photos: $origin; encoded from the same 640 x 480 pixels at quality 80 (4:2:0)."
printf '%-30s %10s %10s\n' "encoder" "KiB" "x pelorin"
for row in "pelorin-batch:plain" "pelorin-batch --progressive:prog" "ImageMagick convert:im" \
           "GraphicsMagick gm convert:gm" "Pillow:pil" "Pillow optimize=True:pilopt"; do
  bytes=$(total "${row#*:}")
  printf '%-30s %10.1f %10.3f\n' "${row%%:*}" "$(echo "$bytes / 1024" | bc -l)" "$(echo "$bytes / $plain" | bc -l)"
done

echo
echo "--max-size 40K ($budget bytes): share of the budget per photo"
printf '%-8s %14s %14s %8s\n' "photo" "full bytes" "40K bytes" "share"
over=0; low=0
for f in "${photos[@]}"; do
  name=$(basename "$f" .bmp)
  full=$(stat -c %s "$work/plain/${name}_small.jpg")
  fit=$(stat -c %s "$work/fit/${name}_small.jpg")
  share=$(echo "$fit / $budget" | bc -l)
  printf '%-8s %14d %14d %8.3f\n' "$name" "$full" "$fit" "$share"
  (( fit > budget )) && over=$((over + 1))
  if (( full > budget )) && (( $(echo "$share < 0.8" | bc -l) )); then low=$((low + 1)); fi
done
echo "over the budget: $over; under 0.8 of it while the full-quality file is larger: $low (goal: 0 and 0)"

echo
echo "Time, pelorin-batch --jobs 1, best of $rounds rounds ($n photos)"
printf '%-44s %10s %10s\n' "run" "seconds" "x plain"
for name in "pelorin-batch" "pelorin-batch --progressive" "pelorin-batch --max-size 40K"; do
  printf '%-44s %10.3f %10.2f\n' "640x480 in: $name" "${seconds[$name]}" "$(echo "${seconds[$name]} / ${seconds[pelorin-batch]}" | bc -l)"
done
for name in "large: pelorin-batch" "large: --progressive" "large: --max-size 40K"; do
  printf '%-44s %10.3f %10.2f\n' "2560x1920 in: ${name#large: }" "${seconds[$name]}" "$(echo "${seconds[$name]} / ${seconds[large: pelorin-batch]}" | bc -l)"
done
echo "(goal for --max-size 40K: at most 1.3 x the run without it)"
for name in "ImageMagick convert" "GraphicsMagick gm convert" "Pillow"; do
  printf '%-44s %10.3f  (one process per picture for the first two)\n' "640x480 in: $name" "${seconds[$name]}"
done
