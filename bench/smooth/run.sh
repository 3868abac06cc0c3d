#!/usr/bin/env bash
# Smooth-resize benchmark: each photo brought within W x H (default
# 640 x 480, proportions kept) at quality 80 by
#   smooth  Rastrel_ImageObjectLoadSmooth (each colour plane filtered from its stored resolution)
#   exact   Rastrel_ImageObjectLoad + Rastrel_StretchImageObject (nearest)
#   turbo   the exact path straight on libjpeg-turbo (full decode, nearest,
#           optimised tables)
#   vips    vipsthumbnail (its own shrink-on-load and Lanczos-3), one thread
#   pillow  draft + reduce + resize(LANCZOS), as Image.thumbnail does
# each on one thread: best time of BENCH_ROUNDS (default 3), SSIM of the
# luminance against a Lanczos-3 reference made by Pillow from the full
# picture, and bytes beside that reference encoded by the same encoder at
# the same quality. The paths take turns on each photo, round after round,
# so a change in the machine's load falls on all of them alike. Ours and
# libjpeg-turbo are timed inside the timing program, Pillow in its
# process; vipsthumbnail is a process per photo, so its start-up time
# (measured on a 1 x 1 picture) is printed too and taken off in the
# "vips-st" column.
#
#   bench/smooth/run.sh BUILD_DIR [W H]
#
# The photos are Debian's mate-backgrounds (nature, desktop and abstract
# folders), fetched into a temporary folder; to cover 0.5 to 50 MP the
# largest is also saved as baseline at 0.5 MP, at its own 17.9 MP and
# enlarged to 50 MP. Nothing is kept.
set -euo pipefail

build=$(cd "${1:?usage: run.sh BUILD_DIR [W H]}" && pwd)
W=${2:-640}
H=${3:-480}
rounds=${BENCH_ROUNDS:-3}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cmake --build "$build" --target bench-smooth >/dev/null
bench=$build/bin/bench-smooth

# The peers, from Debian, for this benchmark only.
bash "$root/scripts/install-deps.sh" libvips-tools python3-pil python3-numpy
python=/usr/bin/python3   # Debian's, which python3-pil installs into
export VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1 W H

work=$(mktemp -d /tmp/pelorin-bench-smooth.XXXXXX)
trap 'rm -rf "$work"' EXIT
package=mate-backgrounds
source "$root/bench/common/photos.sh"
fetch_mate_backgrounds "$work" || { echo "run.sh: apt-get download $package failed" >&2; exit 1; }
mkdir -p "$work/corpus"
find "$work/pkg/usr/share/backgrounds/mate" -type f -iname '*.jpg' -exec cp {} "$work/corpus/" \;
"$python" - "$work/corpus" <<'PY'
import sys
from PIL import Image
corpus = sys.argv[1]
with Image.open(f"{corpus}/Elephants_5640x3172.jpg") as im:
    im = im.convert("RGB")
    im.resize((943, 530), Image.LANCZOS).save(f"{corpus}/Base0.5MP.jpg", quality=92)
    im.save(f"{corpus}/Base17.9MP.jpg", quality=92)
    im.resize((9440, 5310), Image.LANCZOS).save(f"{corpus}/Base50MP.jpg", quality=92)
PY
mapfile -t photos < <(find "$work/corpus" -name '*.jpg' | sort)

# The size of every photo's output, one "FILE w h" line each.
"$bench" sizes "$W" "$H" "${photos[@]}" >"$work/sizes"
mapfile -t jobs < <(tr ' ' '\n' <"$work/sizes")

# The Lanczos-3 reference of each photo from its full picture, kept
# losslessly for SSIM and encoded at quality 80 by our encoder for bytes.
mkdir -p "$work/ref" "$work/refjpg"
"$python" - "$work/sizes" "$work/ref" <<'PY'
import os, sys
from PIL import Image
for line in open(sys.argv[1]):
    path, w, h = line.split()
    with Image.open(path) as im:
        im = im.convert("RGB").resize((int(w), int(h)), Image.LANCZOS)
        im.save(os.path.join(sys.argv[2], os.path.basename(path)[:-4] + ".png"))
PY
for f in "$work"/ref/*.png; do
  "$bench" encode "$f" "$work/refjpg/$(basename "$f" .png).jpg"
done

# Per photo, round after round, every path in turn: ours and libjpeg-turbo
# in the timing program (one photo per call, timed inside it), Pillow in
# this process and vipsthumbnail as a process of its own.
mkdir -p "$work/smooth" "$work/exact" "$work/turbo" "$work/pillow" "$work/vips"
"$python" - "$work/sizes" "$work" "$rounds" "$bench" <<'PY'
import os, subprocess, sys, time
from PIL import Image
sizes, work, rounds, bench = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
one = os.path.join(work, "one.jpg")
Image.new("RGB", (1, 1)).save(one)
def vips_start():
    t0 = time.perf_counter()
    subprocess.run(["vipsthumbnail", one, "--size", "1x1", "-o", os.path.join(work, "one-out.jpg[Q=80]")],
                   check=True)
    return time.perf_counter() - t0
start = min(vips_start() for _ in range(max(rounds, 3)))
with open(os.path.join(work, "vips.start"), "w") as f:
    f.write(f"{start:.6f}\n")
out = {p: open(os.path.join(work, p + ".times"), "w") for p in ("smooth", "exact", "turbo", "vips", "pillow")}
for line in open(sizes):
    path, w, h = line.split()
    w, h = int(w), int(h)
    name = os.path.basename(path)[:-4] + ".jpg"
    def pillow():
        with Image.open(path) as im:
            im.draft("RGB", (2 * w, 2 * h))
            im = im.convert("RGB").resize((w, h), Image.LANCZOS, reducing_gap=2.0)
            im.save(os.path.join(work, "pillow", name), quality=80, optimize=True)
    def thumbnail():
        subprocess.run(["vipsthumbnail", path, "--size", f"{w}x{h}!", "-o",
                        os.path.join(work, "vips", name) + "[Q=80,optimize_coding]"], check=True)
    best = {"smooth": 1e30, "exact": 1e30, "turbo": 1e30, "vips": 1e30, "pillow": 1e30}
    order = ["smooth", "exact", "turbo"]
    for r in range(rounds):
        # Each round in a new process, whose first conversion pays for its
        # cold start: the first place goes round.
        turn = ",".join(order[r % 3:] + order[:r % 3])
        res = subprocess.run([bench, "time", turn, "1", work, path, str(w), str(h)],
                             check=True, capture_output=True, text=True).stdout
        for row in res.splitlines():
            _, p, t, _ = row.split()
            best[p] = min(best[p], float(t))
        for p, fn in (("pillow", pillow), ("vips", thumbnail)):
            t0 = time.perf_counter(); fn(); best[p] = min(best[p], time.perf_counter() - t0)
    for p, t in best.items():
        out[p].write(f"{path} {t:.6f} {os.path.getsize(os.path.join(work, p, name))}\n")
for f in out.values():
    f.close()
PY

# The table: per photo, then the totals and the goals.
"$python" - "$work" "$root/bench/common" <<'PY'
import os, sys
import numpy as np
from PIL import Image
work = sys.argv[1]
paths = ["smooth", "exact", "turbo", "vips", "pillow"]
times = {p: {} for p in paths}
for p in paths:
    for line in open(os.path.join(work, p + ".times")):
        f, t, b = line.split()
        times[p][os.path.basename(f)[:-4]] = (float(t), int(b))
start = float(open(os.path.join(work, "vips.start")).read())

sys.path.insert(0, sys.argv[2])
from ssim import luma, ssim

names = sorted(times["smooth"])
print(f"Within {os.environ['W']} x {os.environ['H']}: one thread, best of rounds; vipsthumbnail start-up {start*1000:.1f} ms per process")
print(f"{'photo':26} {'MP':>5} | {'ms smooth':>9} {'exact':>7} {'turbo':>7} {'vips':>7} {'vips-st':>7} {'pillow':>7} |"
      f" {'SSIM sm':>7} {'exact':>6} {'vips':>6} {'pillow':>6} | {'KB sm':>6} {'ref':>6} {'ratio':>5}")
goals = {"fast": [], "turbo": [], "ssim": [], "bytes": []}  # the photos that miss each goal
checked = {"fast": 0, "turbo": 0, "ssim": 0, "bytes": 0}
tot = {p: 0.0 for p in paths}
groups = {"baseline": {p: 0.0 for p in paths}, "progressive": {p: 0.0 for p in paths}}
for n in names:
    with Image.open(os.path.join(work, "corpus", n + ".jpg")) as im:
        mp = im.size[0] * im.size[1] / 1e6
        progressive = "progressive" in im.info or "progression" in im.info
    ref = luma(os.path.join(work, "ref", n + ".png"))
    s = {p: ssim(luma(os.path.join(work, p, n + ".jpg")), ref) for p in ("smooth", "exact", "vips", "pillow")}
    t = {p: times[p][n][0] for p in paths}
    for p in paths:
        tot[p] += t[p]
        groups["progressive" if progressive else "baseline"][p] += t[p]
    refBytes = os.path.getsize(os.path.join(work, "refjpg", n + ".jpg"))
    ratio = times["smooth"][n][1] / refBytes
    def check(goal, met):
        checked[goal] += 1
        if not met:
            goals[goal].append(n)
    check("fast", t["smooth"] < t["exact"] and t["smooth"] < t["vips"])
    if not progressive and 0.5 <= mp <= 50.5:
        check("turbo", t["smooth"] <= 0.7 * t["turbo"])
    check("ssim", s["smooth"] >= s["pillow"] - 0.01)
    check("bytes", ratio <= 1.05)
    label = n + (" (prog)" if progressive else "")
    print(f"{label:26} {mp:5.1f} | {t['smooth']*1000:9.1f} {t['exact']*1000:7.1f} {t['turbo']*1000:7.1f}"
          f" {t['vips']*1000:7.1f} {(t['vips']-start)*1000:7.1f} {t['pillow']*1000:7.1f} |"
          f" {s['smooth']:7.4f} {s['exact']:6.4f} {s['vips']:6.4f} {s['pillow']:6.4f} |"
          f" {times['smooth'][n][1]/1024:6.1f} {refBytes/1024:6.1f} {ratio:5.3f}")
print(f"{'total':26} {'':5} | {tot['smooth']*1000:9.1f} {tot['exact']*1000:7.1f} {tot['turbo']*1000:7.1f}"
      f" {tot['vips']*1000:7.1f} {(tot['vips']-start*len(names))*1000:7.1f} {tot['pillow']*1000:7.1f} |")
for group, g in groups.items():
    print(f"{group:26} {'':5} | {g['smooth']*1000:9.1f} {g['exact']*1000:7.1f} {g['turbo']*1000:7.1f}"
          f" {g['vips']*1000:7.1f} {'':7} {g['pillow']*1000:7.1f} |")
print(f"smooth / exact {tot['smooth'] / tot['exact']:.2f}, smooth / vipsthumbnail {tot['smooth'] / tot['vips']:.2f}"
      f" ({tot['smooth'] / (tot['vips'] - start * len(names)):.2f} without its start-up), smooth / turbo"
      f" {tot['smooth'] / tot['turbo']:.2f} over all photos")
labels = {"fast": "faster than exact and vipsthumbnail", "turbo": "<= 0.7 x turbo (baseline, 0.5-50 MP)",
          "ssim": "SSIM >= Pillow's - 0.01", "bytes": "bytes <= 1.05 x the reference"}
for goal, label in labels.items():
    missed = goals[goal]
    print(f"goal {label}: met on {checked[goal] - len(missed)} of {checked[goal]}"
          + (f"; missed on {', '.join(missed)}" if missed else ""))
PY
