#!/usr/bin/env bash
# The newer formats' benchmark, beside vipsthumbnail writing the same
# formats in the same run: photos brought to 640 x 360 by the smooth
# conversion and saved as JPEG, WebP, AVIF and JPEG XL at qualities 30 to
# 100 in steps of 5, each tool on one core (taskset), vipsthumbnail with
# VIPS_CONCURRENCY=1.
#
#   bench/formats/run.sh BUILD_DIR [PHOTOS]
#
# For each tool and format the table gives the bytes at the SSIM of that
# tool's own JPEG at quality 80: per photo the lowest quality of the list
# whose file reaches it (SSIM of the luma against the tool's own resized
# picture stored losslessly, each file decoded by its reference decoder:
# dwebp, avifdec, djxl), the bytes of all photos over the JPEGs'. Time: a
# conversion (load, resize, save) at that quality over the JPEG q80
# conversion of the same tool: ours timed inside bench-formats (best of
# BENCH_ROUNDS, default 2), vipsthumbnail's as whole processes (its start-up
# falls on both sides). Goals: AVIF <= 0.80, JPEG XL <= 0.75, WebP <= 0.85
# in bytes; AVIF within 3x and WebP and JPEG XL within 1.5x the JPEG run.
#
# The photos: PHOTOS (default 4) of Debian's mate-backgrounds, evenly spread
# over their sorted names, fetched into
# a temporary folder (bench/common/photos.sh). Nothing is kept.
set -euo pipefail

build=$(cd "${1:?usage: run.sh BUILD_DIR [PHOTOS]}" && pwd)
count=${2:-4}
rounds=${BENCH_ROUNDS:-2}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cmake --build "$build" --target bench-formats >/dev/null
bench=$build/bin/bench-formats

bash "$root/scripts/install-deps.sh" libvips-tools python3-pil python3-numpy
python=/usr/bin/python3
export VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1
core=${BENCH_CORE:-$(( $(nproc) - 1 ))}

work=$(mktemp -d /tmp/pelorin-bench-formats.XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$root/bench/common/photos.sh"
fetch_mate_backgrounds "$work" || { echo "run.sh: apt-get download mate-backgrounds failed" >&2; exit 1; }
# Spread over the sorted list, so that one photo saved at several sizes
# does not fill the sample.
mapfile -t all < <(find "$work/pkg/usr/share/backgrounds/mate" -type f -iname '*.jpg' | sort)
photos=()
for ((k = 0; k < count && k < ${#all[@]}; k++)); do photos+=("${all[$((k * ${#all[@]} / count))]}"); done
qualities=(30 35 40 45 50 55 60 65 70 75 80 85 90 95 100)

for i in "${!photos[@]}"; do
  photo=${photos[$i]}
  mkdir -p "$work/ours/$i" "$work/vips/$i"
  taskset -c "$core" "$bench" "$photo" 640 360 "$work/ours/$i" "$rounds" "${qualities[@]}" >"$work/ours/$i/times"
  vipsthumbnail "$photo" --size '640x360!' -o "$work/vips/$i/ref.png" >/dev/null
  : >"$work/vips/$i/times"
  for format in jpg webp avif jxl; do
    case $format in
      jpg) opts=",optimize_coding" ;;
      avif) opts=",compression=av1" ;;
      *) opts="" ;;
    esac
    for q in "${qualities[@]}"; do
      out="$work/vips/$i/$format-$q.$format"
      start=$(date +%s%N)
      taskset -c "$core" vipsthumbnail "$photo" --size '640x360!' -o "$out[Q=$q$opts]" >/dev/null
      end=$(date +%s%N)
      printf '%s %s %d.%09d %s\n' "$format" "$q" $(( (end - start) / 1000000000 )) $(( (end - start) % 1000000000 )) \
        "$(stat -c %s "$out")" >>"$work/vips/$i/times"
    done
  done
done

# Every output decoded by its reference decoder, for the SSIM.
for f in "$work"/*/*/*.webp; do dwebp -quiet "$f" -o "$f.png"; done
for f in "$work"/*/*/*.avif; do avifdec "$f" "$f.png" >/dev/null; done
for f in "$work"/*/*/*.jxl; do djxl "$f" "$f.png" >/dev/null 2>&1; done

PYTHONPATH="$root/bench/common" "$python" - "$work" "$count" "${photos[@]}" <<'PY'
import os, sys
from ssim import luma, ssim
work, count, photos = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
goals_bytes = {"webp": 0.85, "avif": 0.80, "jxl": 0.75}
goals_time = {"webp": 1.5, "avif": 3.0, "jxl": 1.5}
names = {"webp": "WebP", "avif": "AVIF", "jxl": "JPEG XL"}

def times(tool, i):
    rows, load = {}, 0.0
    for line in open(os.path.join(work, tool, str(i), "times")):
        parts = line.split()
        if parts[0] == "load":
            load = float(parts[1])
        else:
            rows[(parts[0], int(parts[1]))] = (float(parts[2]), int(parts[3]))
    return load, rows

def decoded(tool, i, fmt, q):
    path = os.path.join(work, tool, str(i), f"{fmt}-{q}.{fmt}")
    return path if fmt == "jpg" else path + ".png"

table = {}
print(f"{len(photos)} photos to 640 x 360, one core; bytes at the SSIM of the same tool's JPEG q80")
for tool in ("ours", "vips"):
    sums = {f: [0, 0, 0.0, 0.0] for f in goals_bytes}  # bytes, jpeg bytes, seconds, jpeg seconds
    for i in range(len(photos)):
        load, rows = times(tool, i)
        ref = luma(os.path.join(work, tool, str(i), "ref.png"))
        target = ssim(luma(decoded(tool, i, "jpg", 80)), ref)
        jpeg_bytes, jpeg_time = rows[("jpg", 80)][1], load + rows[("jpg", 80)][0]
        for fmt in goals_bytes:
            qs = sorted(q for (f, q) in rows if f == fmt)
            chosen = next((q for q in qs if ssim(luma(decoded(tool, i, fmt, q)), ref) >= target), qs[-1])
            t, b = rows[(fmt, chosen)]
            sums[fmt][0] += b
            sums[fmt][1] += jpeg_bytes
            sums[fmt][2] += load + t
            sums[fmt][3] += jpeg_time
            print(f"  {tool:5} {os.path.basename(photos[i]):32} {fmt:5} q{chosen:<3} {b/1024:7.1f} KB"
                  f" (JPEG q80 {jpeg_bytes/1024:6.1f} KB, SSIM {target:.4f}) {1000*(load+t):7.1f} ms"
                  f" (JPEG {1000*jpeg_time:6.1f} ms)")
    table[tool] = sums
print()
print(f"{'format':8} | {'bytes ours':>10} {'vips':>6} {'goal':>5} | {'time ours':>9} {'vips':>6} {'goal':>5}")
met = True
for fmt in goals_bytes:
    o, v = table["ours"][fmt], table["vips"][fmt]
    bo, bv, to, tv = o[0] / o[1], v[0] / v[1], o[2] / o[3], v[2] / v[3]
    ok = bo <= goals_bytes[fmt] and to <= goals_time[fmt]
    met &= ok
    print(f"{names[fmt]:8} | {bo:9.2f}x {bv:5.2f}x {goals_bytes[fmt]:4.2f}x | {to:8.2f}x {tv:5.2f}x {goals_time[fmt]:4.1f}x"
          f"  {'met' if ok else 'MISSED'}")
print("goals " + ("met" if met else "missed"))
PY
