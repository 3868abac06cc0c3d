#!/usr/bin/env bash
# Batch conversion benchmark: pelorin-batch on one thread and on every core
# beside the converters a user would reach for, each on one thread, over a
# corpus of real photos; then the probe (Rastrel_GetImageSize) beside a full
# decode. One run, printed side by side.
#
#   bench/batch/run.sh BUILD_DIR [PICTURES_PER_CORE [all]]
#
# BENCH_ROUNDS (default 3): rounds of the whole set; each time is the best.
# The photos come from Debian's mate-backgrounds package (its nature and
# desktop folders; "all" adds its abstract artworks, among them one of
# 5640 x 3172 that alone takes a tenth of the whole corpus's time), fetched
# into a temporary folder and deleted afterwards; nothing of it is kept.
set -euo pipefail

build=$(cd "${1:?usage: run.sh BUILD_DIR [PICTURES_PER_CORE [all]]}" && pwd)
per_core=${2:-8}
rounds=${BENCH_ROUNDS:-3}
folders=(nature desktop)
[[ ${3:-} == all ]] && folders=(nature desktop abstract)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
batch=$build/bin/pelorin-batch
probe=$build/bin/bench-batch-probe
for f in "$batch" "$probe" "$build/bin/libRastrel.so"; do
  [[ -e "$f" ]] || { echo "run.sh: $f is missing; build first" >&2; exit 1; }
done

# The peers, from Debian, for this benchmark only.
bash "$root/scripts/install-deps.sh" imagemagick graphicsmagick libvips-tools python3-pil bc
python=/usr/bin/python3   # Debian's, which python3-pil installs into

work=$(mktemp -d /tmp/pelorin-bench-batch.XXXXXX)
trap 'rm -rf "$work"' EXIT
package=mate-backgrounds
(cd "$work" && apt-get download -qq "$package" >/dev/null 2>&1) ||
  { echo "run.sh: apt-get download $package failed" >&2; exit 1; }
dpkg -x "$work"/"$package"_*.deb "$work/pkg"

# Several pictures per core, so that every core has work to the end: the
# package's photos, copied under other names as often as needed.
cores=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
mapfile -t photos < <(for f in "${folders[@]}"; do
  find "$work/pkg/usr/share/backgrounds/mate/$f" -type f -iname '*.jpg'; done | sort)
[[ ${#photos[@]} -gt 0 ]] || { echo "run.sh: no photos in $package" >&2; exit 1; }
want=$((cores * per_core))
mkdir -p "$work/corpus"
n=0
while [[ $n -lt $want || $n -lt ${#photos[@]} ]]; do
  src=${photos[$((n % ${#photos[@]}))]}
  cp "$src" "$work/corpus/$(printf '%04d' "$n")-$(basename "$src")"
  n=$((n + 1))
done
corpus_bytes=$(du -sb "$work/corpus" | cut -f1)
sync; cat "$work/corpus"/* >/dev/null   # on disk, and in the page cache for everyone alike

export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1 VIPS_CONCURRENCY=1

# time_run NAME COMMAND...: runs it into a fresh output folder $out and keeps
# its best wall time in seconds. The converters take turns, round after
# round, so that a busy moment of the machine falls on all of them alike.
declare -A seconds
order=()
time_run() {
  local name=$1; shift
  out="$work/out"
  rm -rf "$out"; mkdir -p "$out"
  local t0 t1 took made
  sync   # the last run's files written back, so no converter pays for another's
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/err" || { echo "run.sh: $name failed:" >&2; tail -5 "$work/err" >&2; exit 1; }
  t1=$(date +%s.%N)
  made=$(find "$out" -type f | wc -l)
  [[ $made -eq $n ]] || { echo "run.sh: $name wrote $made of $n files" >&2; exit 1; }
  took=$(echo "$t1 - $t0" | bc -l)
  if [[ -z ${seconds[$name]:-} ]]; then
    order+=("$name")
    seconds[$name]=$took
  elif (( $(echo "$took < ${seconds[$name]}" | bc -l) )); then
    seconds[$name]=$took
  fi
}

pelorin() { "$batch" --width 640 --height 480 --quality 80 --append _small --output "$out" "$@" -- "$work/corpus"; }
# Every converter below writes into $out, which time_run sets before it calls.
mogrify_sample() { mogrify -path "$out" -quality 80 -sample '640x480!' "$work/corpus"/*; }
# gm puts the input's own path under -output-directory: give it bare names.
gm_sample() {
  (cd "$work/corpus" && gm mogrify -limit threads 1 -output-directory "$out" -quality 80 -sample '640x480!' ./*)
}
vips_thumbnail() { vipsthumbnail --size '640x480!' -o "$out/%s.jpg[Q=80]" "$work/corpus"/*; }
pillow() {
  "$python" - "$out" "$work/corpus"/* <<'EOF'
import os, sys
from PIL import Image
out = sys.argv[1]
for path in sys.argv[2:]:
    with Image.open(path) as im:
        im.resize((640, 480), Image.NEAREST).save(
            os.path.join(out, os.path.basename(path)), quality=80)
EOF
}

for ((round = 1; round <= rounds; round++)); do
  time_run "pelorin-batch --jobs 1" pelorin --jobs 1
  time_run "pelorin-batch (--jobs $cores)" pelorin
  time_run "mogrify -sample" mogrify_sample
  time_run "gm mogrify -sample" gm_sample
  time_run "vipsthumbnail" vips_thumbnail
  time_run "Pillow resize(NEAREST)" pillow
done

one=${seconds["pelorin-batch --jobs 1"]}
echo
echo "Corpus: $n JPEG photos from $package, ${folders[*]} (${#photos[@]} distinct)," \
  "$((corpus_bytes / 1048576)) MiB; $cores cores"
echo "Each converted to 640 x 480 at quality 80; peers on one thread; best of $rounds rounds."
printf '%-30s %10s %18s\n' "converter" "seconds" "x pelorin --jobs 1"
for name in "${order[@]}"; do
  printf '%-30s %10.3f %18.2f\n' "$name" "${seconds[$name]}" "$(echo "${seconds[$name]} / $one" | bc -l)"
done
all=${seconds["pelorin-batch (--jobs $cores)"]}
printf 'speed-up of the default over --jobs 1: %.2f (goal: at least %.1f = 0.6 x %d cores)\n' \
  "$(echo "$one / $all" | bc -l)" "$(echo "0.6 * $cores" | bc -l)" "$cores"

echo
echo "Probe: Rastrel_GetImageSize beside a full decode (Rastrel_ImageObjectLoad), one thread, best of 3"
mkdir -p "$work/damaged"
status=0
"$probe" "$work/damaged" "$work/corpus"/* >"$work/probe" || status=$?
declare -A p
while read -r key value; do p[$key]=$value; done <"$work/probe"
printf '%-30s %10.3f\n' "probe ${p[pictures]} pictures" "${p[probe_seconds]}"
printf '%-30s %10.3f\n' "full decode" "${p[decode_seconds]}"
printf 'probe / decode: %.3f (goal: at most 0.35)\n' "$(echo "${p[probe_seconds]} / ${p[decode_seconds]}" | bc -l)"
echo "damaged files: ${p[damaged]}, refused by the full decode: ${p[damaged_refused]}, probe disagreeing: ${p[disagree]}"
exit $status
