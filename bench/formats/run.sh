#!/usr/bin/env bash
# The newer formats' benchmark, beside vipsthumbnail writing the same
# formats in the same run: photos brought to 640 x 360 by the smooth
# conversion and saved as JPEG, WebP, AVIF and JPEG XL at qualities 30 to
# 100 in steps of 5, each tool on one core (taskset), vipsthumbnail with
# VIPS_CONCURRENCY=1.
#
#   bench/formats/run.sh BUILD_DIR [CORPUS...]
#
# For each tool and format the table gives the bytes at the SSIM of that
# tool's own JPEG at quality 80: per photo the lowest quality of the list
# whose file reaches it (SSIM of the luma against the tool's own resized
# picture stored losslessly, each file decoded by its reference decoder:
# dwebp, avifdec, djxl), the bytes of all photos over the JPEGs'. Time: a
# conversion (load, resize, save) at that quality over the JPEG q80
# conversion of the same tool: ours timed inside bench-formats (best of
# BENCH_ROUNDS, default 2), vipsthumbnail's as whole processes (its start-up
# falls on both sides). Beside it, the bytes at exactly that SSIM (log-linear
# between the qualities either side): what the format reaches without the
# steps of 5. Goals: AVIF <= 0.80, JPEG XL <= 0.75, WebP <= 0.85
# in bytes; AVIF within 3x and WebP and JPEG XL within 1.5x the JPEG run.
# One table per corpus.
#
# The corpora (CORPUS: small, large; both by default), real photographs
# from Debian's wallpaper packages (mate-backgrounds, lomiri-wallpapers-16.04,
# plasma-workspace-wallpapers), fetched into a temporary folder
# (bench/common/photos.sh); nothing is kept:
#   small  the photos of 1.3 to 2.5 MP (8), where the JPEG conversion is
#          quick and the encoder's own time weighs most
#   large  photos of 4 to 13 MP (12), where the decode weighs most
set -euo pipefail

build=$(cd "${1:?usage: run.sh BUILD_DIR [CORPUS...]}" && pwd)
shift
corpora=("$@")
[[ ${#corpora[@]} -gt 0 ]] || corpora=(small large)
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
fetch_debian_photos "$work" mate-backgrounds lomiri-wallpapers-16.04 plasma-workspace-wallpapers ||
  { echo "run.sh: apt-get download of the wallpaper packages failed" >&2; exit 1; }
mate=$work/pkg/usr/share/backgrounds/mate
lomiri=$work/pkg/usr/share/backgrounds
plasma=$work/pkg/usr/share/wallpapers
corpus_files() {
  case $1 in
    small) printf '%s\n' "$mate"/nature/{GreenMeadow,Dune,FreshFlower,Blinds,RainDrops,Storm}.jpg \
             "$mate"/abstract/Elephants.jpg "$mate"/desktop/GreenTraditional.jpg ;;
    large) printf '%s\n' "$mate"/nature/{Aqua,Garden,LadyBird,Wood}.jpg \
             "$plasma"/{Autumn,ColorfulCups,Kite}/contents/images/2560x1600.jpg \
             "$lomiri"/{aitzgorri_by_Aitzol_Berasategi,picosdeeuropa_by_Aitzol_Berasategi}.jpg \
             "$lomiri"/{umang_by_Abhishek_Mudgal,sunset_by_Aitzol_Berasategi,Dragonfly_by_Bolly}.jpg ;;
    *) echo "run.sh: no corpus $1 (small, large)" >&2; exit 2 ;;
  esac
}
qualities=(30 35 40 45 50 55 60 65 70 75 80 85 90 95 100)

for corpus in "${corpora[@]}"; do
  mapfile -t photos < <(corpus_files "$corpus")
  printf '%s\n' "${photos[@]}" >"$work/$corpus.list"
  for i in "${!photos[@]}"; do
    photo=${photos[$i]}
    [[ -f $photo ]] || { echo "run.sh: $photo is missing from its package" >&2; exit 1; }
    ours=$work/$corpus/ours/$i vips=$work/$corpus/vips/$i
    mkdir -p "$ours" "$vips"
    taskset -c "$core" "$bench" "$photo" 640 360 "$ours" "$rounds" "${qualities[@]}" >"$ours/times"
    # (vipsthumbnail's warnings about odd EXIF fields of some photos left out)
    vipsthumbnail "$photo" --size '640x360!' -o "$vips/ref.png" >/dev/null 2>&1
    : >"$vips/times"
    for format in jpg webp avif jxl; do
      case $format in
        jpg) opts=",optimize_coding" ;;
        avif) opts=",compression=av1" ;;
        *) opts="" ;;
      esac
      for q in "${qualities[@]}"; do
        out="$vips/$format-$q.$format"
        start=$(date +%s%N)
        taskset -c "$core" vipsthumbnail "$photo" --size '640x360!' -o "$out[Q=$q$opts]" >/dev/null 2>&1
        end=$(date +%s%N)
        printf '%s %s %d.%09d %s\n' "$format" "$q" $(( (end - start) / 1000000000 )) $(( (end - start) % 1000000000 )) \
          "$(stat -c %s "$out")" >>"$vips/times"
      done
    done
  done
done

# Every output decoded by its reference decoder, for the SSIM.
for f in "$work"/*/*/*/*.webp; do dwebp -quiet "$f" -o "$f.png"; done
for f in "$work"/*/*/*/*.avif; do avifdec "$f" "$f.png" >/dev/null; done
for f in "$work"/*/*/*/*.jxl; do djxl "$f" "$f.png" >/dev/null 2>&1; done

PYTHONPATH="$root/bench/common" "$python" - "$work" "${corpora[@]}" <<'PY'
import math, os, sys
from ssim import luma, ssim
work, corpora = sys.argv[1], sys.argv[2:]
goals_bytes = {"webp": 0.85, "avif": 0.80, "jxl": 0.75}
goals_time = {"webp": 1.5, "avif": 3.0, "jxl": 1.5}
names = {"webp": "WebP", "avif": "AVIF", "jxl": "JPEG XL"}

def times(corpus, tool, i):
    rows, load = {}, 0.0
    for line in open(os.path.join(work, corpus, tool, str(i), "times")):
        parts = line.split()
        if parts[0] == "load":
            load = float(parts[1])
        else:
            rows[(parts[0], int(parts[1]))] = (float(parts[2]), int(parts[3]))
    return load, rows

def decoded(corpus, tool, i, fmt, q):
    path = os.path.join(work, corpus, tool, str(i), f"{fmt}-{q}.{fmt}")
    return path if fmt == "jpg" else path + ".png"

def label(photo):
    # plasma's wallpapers are NAME/contents/images/WxH.jpg
    parts = photo.split("/")
    return parts[-4] if len(parts) > 4 and parts[-3] == "contents" else parts[-1]

def between(points, target):
    """The bytes at exactly the target SSIM, log-linear between the two
    qualities either side of it (the steps of 5 left out)."""
    points = sorted(points)
    for (s0, b0), (s1, b1) in zip(points, points[1:]):
        if s0 < target <= s1:
            return math.exp(math.log(b0) + (target - s0) / (s1 - s0) * (math.log(b1) - math.log(b0)))
    return points[-1][1] if target > points[-1][0] else points[0][1]

met = True
for corpus in corpora:
    photos = [line.strip() for line in open(os.path.join(work, corpus + ".list"))]
    table = {}
    print(f"corpus {corpus}: {len(photos)} photos to 640 x 360, one core; bytes at the SSIM of the same tool's JPEG q80")
    for tool in ("ours", "vips"):
        # bytes, jpeg bytes, seconds, jpeg seconds, interpolated bytes
        sums = {f: [0, 0, 0.0, 0.0, 0.0] for f in goals_bytes}
        for i in range(len(photos)):
            load, rows = times(corpus, tool, i)
            ref = luma(os.path.join(work, corpus, tool, str(i), "ref.png"))
            target = ssim(luma(decoded(corpus, tool, i, "jpg", 80)), ref)
            jpeg_bytes, jpeg_time = rows[("jpg", 80)][1], load + rows[("jpg", 80)][0]
            for fmt in goals_bytes:
                qs = sorted(q for (f, q) in rows if f == fmt)
                scores = {q: ssim(luma(decoded(corpus, tool, i, fmt, q)), ref) for q in qs}
                chosen = next((q for q in qs if scores[q] >= target), qs[-1])
                t, b = rows[(fmt, chosen)]
                sums[fmt][0] += b
                sums[fmt][1] += jpeg_bytes
                sums[fmt][2] += load + t
                sums[fmt][3] += jpeg_time
                sums[fmt][4] += between([(scores[q], rows[(fmt, q)][1]) for q in qs], target)
                print(f"  {tool:5} {label(photos[i]):36} {fmt:5} q{chosen:<3} {b/1024:7.1f} KB"
                      f" (JPEG q80 {jpeg_bytes/1024:6.1f} KB, SSIM {target:.4f}) {1000*(load+t):7.1f} ms"
                      f" (JPEG {1000*jpeg_time:6.1f} ms)")
        table[tool] = sums
    print()
    print(f"corpus {corpus}")
    print(f"{'format':8} | {'bytes ours':>10} {'vips':>6} {'goal':>5} | {'exact SSIM ours':>15} {'vips':>6} |"
          f" {'time ours':>9} {'vips':>6} {'goal':>5}")
    for fmt in goals_bytes:
        o, v = table["ours"][fmt], table["vips"][fmt]
        bo, bv, to, tv = o[0] / o[1], v[0] / v[1], o[2] / o[3], v[2] / v[3]
        io, iv = o[4] / o[1], v[4] / v[1]
        ok = bo <= goals_bytes[fmt] and to <= goals_time[fmt]
        met &= ok
        print(f"{names[fmt]:8} | {bo:9.2f}x {bv:5.2f}x {goals_bytes[fmt]:4.2f}x | {io:14.2f}x {iv:5.2f}x |"
              f" {to:8.2f}x {tv:5.2f}x {goals_time[fmt]:4.1f}x  {'met' if ok else 'MISSED'}")
    print()
print("goals " + ("met" if met else "missed"))
PY
