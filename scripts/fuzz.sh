#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UBSan, makes
# their seed corpora, and runs each target for a set time, as many at once as
# there are cores. Prints executions and time per target; exits non-zero when
# any target found a crash, a leak, a hang or a sanitizer report (the input
# is kept in $BUILD/fuzz-artifacts/).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target, default 60. TARGETs default to all: fuzz_load_jpeg,
# fuzz_load_png, fuzz_load_gif, fuzz_load_tiff, fuzz_load_bmp, fuzz_load_tga,
# fuzz_load_webp, fuzz_load_avif, fuzz_load_jxl, fuzz_load_heif, fuzz_ini,
# fuzz_naming. The build folder is $FUZZ_BUILD (default
# build-fuzz); the corpora live in $BUILD/fuzz-corpus/<target> and grow from
# run to run; nothing is written into the source tree. PELORIN_WERROR=ON
# makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

SECONDS_PER_TARGET=${1:-60}
shift || true
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
JOBS=${JOBS:-$(nproc)}
ALL_TARGETS=(fuzz_load_jpeg fuzz_load_png fuzz_load_gif fuzz_load_tiff fuzz_load_bmp fuzz_load_tga
  fuzz_load_webp fuzz_load_avif fuzz_load_jxl fuzz_load_heif fuzz_ini fuzz_naming)
TARGETS=("$@")
[[ ${#TARGETS[@]} -eq 0 ]] && TARGETS=("${ALL_TARGETS[@]}")

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ not found (scripts/install-deps.sh installs it)" >&2; exit 1; }

mkdir -p "$BUILD"
SAN="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELORIN_FUZZ=ON -DPELORIN_GUI=OFF -DPELORIN_BENCH=OFF -DPELORIN_WERROR="${PELORIN_WERROR:-OFF}" \
  "-DCMAKE_C_FLAGS=$SAN" "-DCMAKE_CXX_FLAGS=$SAN" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" >"$BUILD/configure.log" 2>&1 ||
  { cat "$BUILD/configure.log" >&2; exit 1; }
cmake --build "$BUILD" --target pelorin-fuzzers -j "$JOBS" >"$BUILD/build.log" 2>&1 ||
  { tail -50 "$BUILD/build.log" >&2; exit 1; }

CORPUS=$BUILD/fuzz-corpus
ARTIFACTS=$BUILD/fuzz-artifacts
LOGS=$BUILD/fuzz-logs
SCRATCH=$BUILD/fuzz-tmp
mkdir -p "$CORPUS" "$ARTIFACTS" "$LOGS" "$SCRATCH"

# ---- seed corpora, made here, never downloaded ----------------------------
SEEDS=$BUILD/fuzz-seeds
if [[ ! -d $SEEDS/jpg || ! -d $SEEDS/heic ]]; then
  # The third-party suppressions of the sanitizer build: x265, which makes
  # the HEIC seeds, keeps blocks until the process ends.
  LSAN_OPTIONS=suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0 \
    "$BUILD/bin/pelorin-corpus" seeds "$SEEDS" >/dev/null
fi
seed_dir() {
  case $1 in
    fuzz_load_jpeg) echo "$SEEDS/jpg" ;;
    fuzz_load_png) echo "$SEEDS/png" ;;
    fuzz_load_gif) echo "$SEEDS/gif" ;;
    fuzz_load_tiff) echo "$SEEDS/tif" ;;
    fuzz_load_bmp) echo "$SEEDS/bmp" ;;
    fuzz_load_tga) echo "$SEEDS/tga" ;;
    fuzz_load_webp) echo "$SEEDS/webp" ;;
    fuzz_load_avif) echo "$SEEDS/avif" ;;
    fuzz_load_jxl) echo "$SEEDS/jxl" ;;
    fuzz_load_heif) echo "$SEEDS/heic" ;;
    fuzz_ini | fuzz_naming) echo "$SEEDS/$1" ;;
  esac
}
# The text targets read their input with FuzzedDataProvider: strings from
# the front, each ending at a "\" followed by another byte, numbers from the
# back, the file's text in between. The seeds are rough; the fuzzer learns
# the layout within seconds.
if [[ ! -d $SEEDS/fuzz_ini ]]; then
  mkdir -p "$SEEDS/fuzz_ini"
  printf 'Options\\xWidth\\x800\\xOptions\\xHeight\\x[Options]\r\nWidth=640\r\nHeight=480\r\nAppendText=_small\r\n[Recent]\r\nCount=1\r\nFile1=/pics/a.jpg\r\n\x00\x00\x01\x20\x00\x40\x00' >"$SEEDS/fuzz_ini/options"
  printf 'recent\\xfile1\\x "quoted" \\xOPTIONS\\xquality\\x; comment\n[Options]\nQuality=80\n[recent]\nfile1=old\n[Options]\nQuality=95\n\x05\x00\x00\x00\x20\x00\x01' >"$SEEDS/fuzz_ini/recent"
  printf 'New\\xKey\\xvalue\\xNew\\xKey\\x[Old]\rKey=1\rno equals\r[New\xff\xff\xff\xff\x10\x00\x02' >"$SEEDS/fuzz_ini/cr-only"
fi
if [[ ! -d $SEEDS/fuzz_naming ]]; then
  mkdir -p "$SEEDS/fuzz_naming"
  printf '/pics/beach.JPG/web_small\x01\x01\x00\x07\x00\x04\x00\x0f' >"$SEEDS/fuzz_naming/batch"
  printf '/pics/a.b.jpgholiday.png/web/\x01\x01\x00\x05\x00\x0b\x00\x0d' >"$SEEDS/fuzz_naming/onepic"
  printf '/pics/x.jpg/out/dir/x.bmp_s\x00\x01\x02\x00\x00\x0e\x00\x0b' >"$SEEDS/fuzz_naming/newdir"
fi

# ---- the runs ---------------------------------------------------------------
export TMPDIR=$SCRATCH
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_target() {
  local t=$1 corpus=$CORPUS/$1 log=$LOGS/$1.log
  mkdir -p "$corpus"
  # -timeout: one input taking this long counts as a hang. -rss_limit_mb: a
  # picture may take 1 GiB by design, the path holds one picture at a time,
  # and the sanitizers add their own; past 3 GiB something is wrong.
  "$BUILD/bin/$t" "$corpus" "$(seed_dir "$t")" -max_total_time="$SECONDS_PER_TARGET" \
    -timeout=25 -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$ARTIFACTS/$t-" >"$log" 2>&1
}

echo "fuzz.sh: ${#TARGETS[@]} targets, ${SECONDS_PER_TARGET}s each, $JOBS at a time"
declare -A STATUS
running=0
for t in "${TARGETS[@]}"; do
  [[ -x $BUILD/bin/$t ]] || { echo "fuzz.sh: no target $t" >&2; STATUS[$t]=missing; continue; }
  if ((running >= JOBS)); then
    wait -n || true
    running=$((running - 1))
  fi
  rm -f "$LOGS/$t.status"
  ( status=0; run_target "$t" || status=$?; echo "$status" >"$LOGS/$t.status" ) &
  running=$((running + 1))
done
wait

failed=0
printf '%-16s %12s %8s %10s %8s  %s\n' target executions seconds exec/s rss_mb result
for t in "${TARGETS[@]}"; do
  log=$LOGS/$t.log
  if [[ ${STATUS[$t]:-} == missing ]]; then
    printf '%-16s %12s %8s %10s %8s  %s\n' "$t" - - - - "not built"
    failed=1
    continue
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  status=$(cat "$LOGS/$t.status" 2>/dev/null || echo 1)
  result="no crash"
  # libFuzzer ends with a SUMMARY line for a crash, leak, timeout or OOM.
  if [[ $status != 0 ]] || grep -q '^SUMMARY: ' "$log"; then
    result="FAILED (see $log, input in $ARTIFACTS/)"
    failed=1
  fi
  printf '%-16s %12s %8s %10s %8s  %s\n' "$t" "${execs:--}" "${secs:--}" "${rate:--}" "${rss:--}" "$result"
done
exit $failed
