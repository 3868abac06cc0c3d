#!/usr/bin/env bash
# Batch conversion benchmark: pelorin-batch on one thread beside the direct
# TurboJPEG program doing the same exact job (bench-batch-turbo) and the
# converters a user would reach for, each on one thread; pelorin-batch's
# speed-up on 1, 2, 4, 8 and all cores; the peak memory of a 50 MP
# conversion and of the whole corpus under a memory budget; then the probe (Rastrel_GetImageSize) beside a full decode;
# then limit.sh's table (the decode beside its Huffman-only floor).
# One run, printed side by side.
#
#   bench/batch/run.sh BUILD_DIR [PICTURES [all]]
#
# PICTURES (default 300): the corpus, pictures of 0.5 to 50 MP made by
# make_corpus.py from the photos of Debian's mate-backgrounds package (its
# nature and desktop folders; "all" adds its abstract artworks), fetched
# into a temporary folder and deleted afterwards; nothing of it is kept.
# BENCH_ROUNDS (default 3): rounds of the whole set; each time is the best.
# BENCH_BEFORE: another build folder (of an older commit, say) whose
# pelorin-batch runs beside this one, for before-and-after figures.
set -euo pipefail

build=$(cd "${1:?usage: run.sh BUILD_DIR [PICTURES [all]]}" && pwd)
pictures=${2:-300}
rounds=${BENCH_ROUNDS:-3}
folders=(nature desktop)
[[ ${3:-} == all ]] && folders=(nature desktop abstract)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
batch=$build/bin/pelorin-batch
probe=$build/bin/bench-batch-probe
turbo=$build/bin/bench-batch-turbo
before=${BENCH_BEFORE:+$(cd "$BENCH_BEFORE" && pwd)/bin/pelorin-batch}
for f in "$batch" "$probe" "$turbo" "$build/bin/libRastrel.so.1" ${before:+"$before"}; do
  [[ -e "$f" ]] || { echo "run.sh: $f is missing; build first" >&2; exit 1; }
done

# The peers, from Debian, for this benchmark only.
bash "$root/scripts/install-deps.sh" imagemagick graphicsmagick libvips-tools python3-pil bc time
python=/usr/bin/python3   # Debian's, which python3-pil installs into

work=$(mktemp -d /tmp/pelorin-bench-batch.XXXXXX)
trap 'rm -rf "$work"' EXIT
package=mate-backgrounds
source "$root/bench/common/photos.sh"
fetch_mate_backgrounds "$work" || { echo "run.sh: apt-get download $package failed" >&2; exit 1; }

# Pictures of 0.5 to 50 MP made from the package's photos: scaled down, or
# mosaics of them at their own resolution (see make_corpus.py).
cores=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
mkdir -p "$work/photos"
for f in "${folders[@]}"; do
  find "$work/pkg/usr/share/backgrounds/mate/$f" -type f -iname '*.jpg' -exec cp {} "$work/photos/" \;
done
big=$work/big/50MP.jpg
mkdir -p "$work/big"
"$python" "$here/make_corpus.py" "$work/photos" "$work/corpus" "$pictures" "$big" ||
  { echo "run.sh: make_corpus.py failed" >&2; exit 1; }
distinct=$(find "$work/photos" -type f | wc -l)
n=$(find "$work/corpus" -type f | wc -l)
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

turbo_reference() { "$turbo" "$out" 640 480 80 "$work/corpus"/*; }
before_batch() { "$before" --width 640 --height 480 --quality 80 --append _small --output "$out" "$@" -- "$work/corpus"; }
# on_cores K COMMAND...: the command on the first K cores only.
# The shell of the subshell is pinned, so that its functions and their
# children run there.
on_cores() { local k=$1; shift; ( taskset -p -c "0-$((k - 1))" "$BASHPID" >/dev/null && "$@" ); }
counts=()
for k in 1 2 4 8; do [[ $k -lt $cores ]] && counts+=("$k"); done
counts+=("$cores")

for ((round = 1; round <= rounds; round++)); do
  time_run "pelorin-batch --jobs 1" on_cores 1 pelorin --jobs 1
  time_run "TurboJPEG reference" on_cores 1 turbo_reference
  [[ -n $before ]] && time_run "before: pelorin-batch --jobs 1" on_cores 1 before_batch --jobs 1
  time_run "Pillow resize(NEAREST)" on_cores 1 pillow
  time_run "mogrify -sample" on_cores 1 mogrify_sample
  time_run "gm mogrify -sample" on_cores 1 gm_sample
  time_run "vipsthumbnail" on_cores 1 vips_thumbnail
  for k in "${counts[@]}"; do
    [[ $k -gt 1 ]] && time_run "pelorin-batch --jobs $k ($k cores)" on_cores "$k" pelorin --jobs "$k"
    [[ $k -gt 1 && -n $before ]] && time_run "before: --jobs $k ($k cores)" on_cores "$k" before_batch --jobs "$k"
  done
done

one=${seconds["pelorin-batch --jobs 1"]}
echo
echo "Corpus: $n JPEG pictures of 0.5 to 50 MP made from $distinct photos of $package" \
  "(${folders[*]}), $((corpus_bytes / 1048576)) MiB; $cores cores"
echo "Each converted to 640 x 480 at quality 80; one thread unless said; best of $rounds rounds."
printf '%-34s %10s %18s\n' "converter" "seconds" "x pelorin --jobs 1"
for name in "${order[@]}"; do
  printf '%-34s %10.3f %18.2f\n' "$name" "${seconds[$name]}" "$(echo "${seconds[$name]} / $one" | bc -l)"
done
printf 'pelorin-batch --jobs 1 / TurboJPEG reference: %.2f (goal: at most 0.80)\n' \
  "$(echo "$one / ${seconds["TurboJPEG reference"]}" | bc -l)"
for k in "${counts[@]}"; do
  [[ $k -gt 1 ]] || continue
  line=$(printf 'speed-up on %2d cores: %.2f' "$k" "$(echo "$one / ${seconds["pelorin-batch --jobs $k ($k cores)"]}" | bc -l)")
  [[ -n $before ]] && line+=$(printf ' (before: %.2f)' \
    "$(echo "${seconds["before: pelorin-batch --jobs 1"]} / ${seconds["before: --jobs $k ($k cores)"]}" | bc -l)")
  [[ $k -eq 8 ]] && line+=" (goal: at least 7)"
  echo "$line"
done

# Peak memory (largest resident set) of one 50 MP picture, --jobs 1.
echo
echo "Peak memory of one 8660 x 5773 conversion, pelorin-batch --jobs 1:"
# measured EXE OPTION... -- PATH...: one run of EXE at 640 x 480, quality
# 80, into a fresh folder; sets rss_mib (largest resident set) and
# run_seconds.
measured() {
  local exe=$1 start end
  shift
  rm -rf "$work/measured"; mkdir -p "$work/measured"
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/rss" "$exe" --width 640 --height 480 --quality 80 \
    --output "$work/measured" "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  rss_mib=$(( $(cat "$work/rss") / 1024 ))
  run_seconds=$(echo "$end - $start" | bc -l)
}
peak() { measured "$1" --jobs 1 -- "$2"; echo "$rss_mib"; }
for kind in baseline progressive; do
  picture=$big
  [[ $kind == progressive ]] && picture=${big%.jpg}-progressive.jpg
  line=$(printf '  %-12s %5d MiB' "$kind" "$(peak "$batch" "$picture")")
  [[ -n $before ]] && line+=$(printf '   (before: %d MiB)' "$(peak "$before" "$picture")")
  [[ $kind == baseline ]] && line+="   (goal: under 48 MB)"
  echo "$line"
done

# The memory budget on all cores: the whole corpus under --memory 256M and
# without a limit, the largest resident set and the time of each. The
# budget bounds the pictures under way and what idle threads keep.
echo
echo "Memory budget, the whole corpus on $cores cores (largest resident set, seconds):"
budget_run() {
  measured "$1" --memory "$2" -- "$work/corpus"
  printf '%5d MiB %8.3f s' "$rss_mib" "$run_seconds"
}
for budget in 256M 64M 0; do
  line=$(printf '  --memory %-5s %s' "$budget" "$(budget_run "$batch" "$budget")")
  [[ -n $before ]] && line+="   (before: $(budget_run "$before" "$budget"))"
  echo "$line"
done

# The listing of 1,000 photos (serially and on all cores) and the window's
# batch run of 200 photos against pelorin-batch are bench/window/run.sh's
# table, which make bench prints after this one.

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

# The exact and smooth paths at the limit, on three corpora of their own.
bash "$here/limit.sh" "$build" || status=$?
exit $status
