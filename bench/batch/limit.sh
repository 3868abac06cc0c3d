#!/usr/bin/env bash
# The exact and smooth conversions at the limit: for three corpora made from
# Debian's wallpaper packages, each picture decoded to 640 x 480 by
#   huffman    libjpeg-turbo reading every coefficient and transforming none
#              (raw output, an inverse DCT that does nothing): the floor of
#              any exact conversion
#   lean       the same through the library's own coefficient loop, which
#              spares libjpeg's call per block: the floor of the library's
#              exact and smooth paths, which run that loop
#   exact      Rastrel_ImageObjectLoadStretched
#   smooth     Rastrel_ImageObjectLoadSmooth (pelorin-batch --resample smooth)
#   reference  a plain libjpeg program: full decode (islow, fancy
#              upsampling), the same nearest-neighbour sample
# timed inside bench-batch-limit, and the whole conversion (decode, resize,
# encode at quality 80, write) by pelorin-batch (exact and smooth), Pillow
# (NEAREST, and draft + LANCZOS as Image.thumbnail does) and vipsthumbnail,
# each on one core, best of BENCH_ROUNDS (default 3) interleaved rounds; and
# the SSIM of the luma of each smooth output against a Lanczos-3 reference
# made by Pillow from the full picture in floating point.
#
#   bench/batch/limit.sh BUILD_DIR [CORE]
#
# CORE (default 2): the core every timed run is pinned to. The corpora:
#   photos      the pictures of lomiri-wallpapers-16.04, ukui-wallpapers and
#               plasma-workspace-wallpapers of 2 to 9 MP (photographs most of
#               them), re-encoded by cjpeg at quality 90, 4:2:0
#   detailed    two of their photographs (Dragonfly_by_Bolly,
#               seeding_by_Clements_Engelhardt) enlarged (Lanczos) to 12, 24
#               and 50 MP with seeded grain, encoded by cjpeg at quality 90
#               in 4:2:0, 4:2:2, 4:4:4 and progressive 4:2:0
#   wallpapers  the photos of mate-backgrounds (nature and desktop) as they
#               are, the smooth pictures the other benchmarks use
# Everything is fetched into a temporary folder and deleted afterwards; the
# peers are installed for this benchmark only. BENCH_CORPORA=DIR keeps the
# three corpora in DIR (made there the first time, taken from there after),
# for runs to compare, say, an older build's programs on the same files.
set -euo pipefail

build=$(cd "${1:?usage: limit.sh BUILD_DIR [CORE]}" && pwd)
core=${2:-2}
rounds=${BENCH_ROUNDS:-3}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
limit=$build/bin/bench-batch-limit
batch=$build/bin/pelorin-batch
for f in "$limit" "$batch"; do
  [[ -x $f ]] || { echo "limit.sh: $f is missing; build first" >&2; exit 1; }
done
bash "$root/scripts/install-deps.sh" libjpeg-turbo-progs libvips-tools python3-pil python3-numpy
python=/usr/bin/python3   # Debian's, which python3-pil installs into
export OMP_NUM_THREADS=1 VIPS_CONCURRENCY=1

work=$(mktemp -d /tmp/pelorin-bench-limit.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The three corpora, made in $work from the packages.
make_corpora() {
  packages=(lomiri-wallpapers-16.04 ukui-wallpapers plasma-workspace-wallpapers)
  mkdir -p "$work/debs"
  (cd "$work/debs" && apt-get download -qq "${packages[@]}" >/dev/null 2>&1) ||
    { echo "limit.sh: apt-get download ${packages[*]} failed" >&2; exit 1; }
  for deb in "$work"/debs/*.deb; do dpkg-deb -x "$deb" "$work/pkg"; done
  source "$root/bench/common/photos.sh"
  mkdir -p "$work/mate"
  fetch_mate_backgrounds "$work/mate" || { echo "limit.sh: apt-get download mate-backgrounds failed" >&2; exit 1; }

  mkdir -p "$work/photos" "$work/detailed" "$work/wallpapers" "$work/ppm"
  for f in nature desktop; do
    find "$work/mate/pkg/usr/share/backgrounds/mate/$f" -type f -iname '*.jpg' -exec cp {} "$work/wallpapers/" \;
  done
  "$python" - "$work" <<'PY'
import os, random, subprocess, sys
from PIL import Image
work = sys.argv[1]
found = []
for top, _, names in os.walk(os.path.join(work, "pkg")):
    for name in names:
        path = os.path.join(top, name)
        if name.lower().endswith((".jpg", ".jpeg")) and not os.path.islink(path):
            with Image.open(path) as im:
                found.append((im.width * im.height, path))
def cjpeg(image, out, *options):
    ppm = os.path.join(work, "ppm", "picture.ppm")
    image.save(ppm)
    with open(out, "wb") as f:
        subprocess.run(["cjpeg", "-quality", "90", *options, ppm], stdout=f, check=True)
photos = sorted(p for mp, p in found if 2e6 <= mp <= 9e6)
for i, path in enumerate(photos):
    with Image.open(path) as im:
        cjpeg(im.convert("RGB"), os.path.join(work, "photos", "%02d.jpg" % i), "-sample", "2x2")
rng = random.Random(24)
sources = sorted(p for mp, p in found
                 if os.path.basename(p) in ("Dragonfly_by_Bolly.jpg", "seeding_by_Clements_Engelhardt.jpg"))
if len(sources) != 2:
    sys.exit("limit.sh: the two photographs to enlarge are missing")
for s, path in enumerate(sources):
    with Image.open(path) as im:
        photo = im.convert("RGB")
    for mp in (12, 24, 50):
        w = int((mp * 1e6 * photo.width / photo.height) ** 0.5)
        h = int(mp * 1e6 / w)
        big = photo.resize((w, h), Image.LANCZOS)
        noise = Image.effect_noise((w, h), 64 + rng.randrange(8))
        big = Image.blend(big, Image.merge("RGB", (noise, noise, noise)), 0.12)
        for tag, options in (("420", ["-sample", "2x2"]), ("422", ["-sample", "2x1"]),
                             ("444", ["-sample", "1x1"]), ("prog", ["-sample", "2x2", "-progressive"])):
            cjpeg(big, os.path.join(work, "detailed", "%d-%dMP-%s.jpg" % (s, mp, tag)), *options)
PY
  rm -rf "$work/ppm"
}
kept=${BENCH_CORPORA:-}
if [[ -n $kept && -d $kept/photos && -d $kept/detailed && -d $kept/wallpapers ]]; then
  cp -r "$kept/photos" "$kept/detailed" "$kept/wallpapers" "$work/"
else
  make_corpora
  [[ -n $kept ]] && mkdir -p "$kept" && cp -r "$work/photos" "$work/detailed" "$work/wallpapers" "$kept/"
fi
sync

pin() { taskset -c "$core" "$@"; }
corpora=(photos detailed wallpapers)
declare -A seconds
for corpus in "${corpora[@]}"; do
  mapfile -t files < <(find "$work/$corpus" -name '*.jpg' | sort)
  args=()
  for f in "${files[@]}"; do args+=("$f" 640 480); done
  pin "$limit" "$rounds" "${args[@]}" >"$work/$corpus.decode"
  # Whole conversions, round after round in turn.
  for ((r = 1; r <= rounds; r++)); do
    for conv in exact smooth pillow pillow-lanczos vips; do
      out=$work/out/$corpus/$conv
      rm -rf "$out"; mkdir -p "$out"
      t0=$(date +%s.%N)
      case $conv in
        exact) pin "$batch" --jobs 1 --width 640 --height 480 --quality 80 --output "$out" -- "${files[@]}" \
                 >/dev/null 2>&1 ;;
        smooth) pin "$batch" --jobs 1 --resample smooth --width 640 --height 480 --quality 80 \
                  --output "$out" -- "${files[@]}" >/dev/null 2>&1 ;;
        pillow|pillow-lanczos)
          pin "$python" - "$conv" "$out" "${files[@]}" <<'PY'
import os, sys
from PIL import Image
kind, out = sys.argv[1], sys.argv[2]
for path in sys.argv[3:]:
    with Image.open(path) as im:
        if kind == "pillow":
            im = im.resize((640, 480), Image.NEAREST)
        else:
            im.draft("RGB", (1280, 960))
            im = im.convert("RGB").resize((640, 480), Image.LANCZOS, reducing_gap=2.0)
        im.save(os.path.join(out, os.path.basename(path)[:-4] + "_small.jpg"), quality=80)
PY
          ;;
        vips) for f in "${files[@]}"; do
                pin vipsthumbnail --size '640x480!' -o "$out/%s_small.jpg[Q=80]" "$f"
              done ;;
      esac
      t1=$(date +%s.%N)
      took=$(echo "$t1 - $t0" | bc -l)
      key=$corpus/$conv
      if [[ -z ${seconds[$key]:-} ]] || (( $(echo "$took < ${seconds[$key]}" | bc -l) )); then
        seconds[$key]=$took
      fi
    done
  done
  for conv in exact smooth pillow pillow-lanczos vips; do
    echo "$corpus $conv ${seconds[$corpus/$conv]}" >>"$work/convert.times"
  done
done

echo
echo "Each picture to 640 x 480, on core $core alone, best of $rounds interleaved rounds; load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$python" - "$work" "$root/bench/common" "${corpora[@]}" <<'PY'
import os, sys
import numpy as np
from PIL import Image
work, corpora = sys.argv[1], sys.argv[3:]
sys.path.insert(0, sys.argv[2])
from ssim import luma, ssim
conv = {}
for line in open(os.path.join(work, "convert.times")):
    c, k, t = line.split()
    conv[(c, k)] = float(t)
print("%-10s %5s %5s | %8s %8s %8s %8s %9s | %6s %6s %6s %6s %6s %6s %6s | %s" % (
    "corpus", "files", "MP", "huffman", "lean", "exact", "smooth", "reference", "ex/H", "ex/L", "ex/ref", "sm/H",
    "sm/L", "sm/ref", "sm/ex", "decode seconds (sum of each file's best)"))
for corpus in corpora:
    rows = [l.split() for l in open(os.path.join(work, corpus + ".decode"))]
    sums = [sum(float(r[k]) for r in rows) for k in range(1, 6)]
    mp = 0
    for r in rows:
        with Image.open(r[0]) as im:
            mp += im.width * im.height / 1e6
    h, l, e, s, ref = sums
    print("%-10s %5d %5.0f | %8.3f %8.3f %8.3f %8.3f %9.3f | %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f |" % (
        corpus, len(rows), mp, h, l, e, s, ref, e / h, e / l, e / ref, s / h, s / l, s / ref, s / e))
print()
print("%-10s %12s %12s %14s %16s %14s   %s" % ("corpus", "pelorin exact", "pelorin smooth", "Pillow NEAREST",
                                             "Pillow LANCZOS", "vipsthumbnail", "whole conversions, seconds"))
for corpus in corpora:
    print("%-10s %12.3f %14.3f %14.3f %16.3f %14.3f" % tuple([corpus] + [conv[(corpus, k)] for k in (
        "exact", "smooth", "pillow", "pillow-lanczos", "vips")]))
print()
print("SSIM of the luma against Lanczos-3 from the full picture (mean over the corpus; lowest file):")
for corpus in corpora:
    scores = {k: [] for k in ("smooth", "pillow-lanczos", "vips")}
    for name in sorted(os.listdir(os.path.join(work, corpus))):
        with Image.open(os.path.join(work, corpus, name)) as im:
            ref = luma(im.convert("RGB").resize((640, 480), Image.LANCZOS))
        for k in scores:
            scores[k].append(ssim(luma(Image.open(os.path.join(work, "out", corpus, k, name[:-4] + "_small.jpg"))),
                                  ref))
    print("  %-10s " % corpus + "   ".join("%s %.4f (%.4f)" % (k, np.mean(v), min(v)) for k, v in scores.items()))
PY
