#!/usr/bin/env bash
# Builds the Debian packages pelorin, pelorin-batch, librastrel1 and
# librastrel-dev (and their -dbgsym packages of debug symbols) with
# dpkg-buildpackage, from the packaging in dist/debian, and puts the .deb
# files into OUT_DIR.
#
#   scripts/package.sh [OUT_DIR]     (default build)
#
# The packages are built in OUT_DIR/debian-build/pelorin-VERSION, a copy of
# the tree's files (those git tracks or would track; without git, every
# file outside the build folders) with dist/debian as its debian/ folder, so
# the tree itself stays as it is. JOBS compilers run at once (default: one
# per core). dpkg-buildpackage's output goes to OUT_DIR/debian-build/build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
mkdir -p "${1:-build}"
OUT=$(cd "${1:-build}" && pwd)
JOBS=${JOBS:-$(nproc)}

fail() { echo "package: $*" >&2; exit 1; }
for tool in dpkg-buildpackage dh dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || fail "$tool not found (scripts/install-deps.sh package installs it)"
done

# The packages carry the project's version; the changelog must have an
# entry for it.
version=$(sed -n 's/^project(Pelorin VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[[ -n $version ]] || fail "no project version in CMakeLists.txt"
logged=$(dpkg-parsechangelog -l dist/debian/changelog -S Version)
[[ $logged == "$version" ]] ||
  fail "dist/debian/changelog's last entry is $logged, the project is $version: add an entry for $version"

WORK=$OUT/debian-build
STAGE=$WORK/pelorin-$version
rm -rf "$WORK"
mkdir -p "$STAGE"
if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked and untracked files, not the ignored ones (build folders, .deb).
  git -C "$ROOT" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [[ -e $f || -L $f ]] && printf '%s\0' "$f"; done |
    tar -C "$ROOT" --null -T - -cf - | tar -C "$STAGE" -xf -
else
  tar -C "$ROOT" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$STAGE" -xf -
fi
rm -rf "$STAGE/debian"
cp -r dist/debian "$STAGE/debian"

echo "package: building pelorin $version in $STAGE (log: $WORK/build.log)"
if ! (cd "$STAGE" && DEB_BUILD_OPTIONS="parallel=$JOBS ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -b -us -uc) >"$WORK/build.log" 2>&1; then
  tail -40 "$WORK/build.log" >&2
  fail "dpkg-buildpackage failed (the whole log: $WORK/build.log)"
fi

# The new packages replace those of an earlier run in OUT_DIR.
for f in "$WORK"/*.deb; do
  name=$(basename "$f")
  rm -f "$OUT/${name%%_*}"_*.deb
done
mv "$WORK"/*.deb "$OUT/"
ls -1 "$OUT"/*_"$version"_*.deb | sed 's/^/  /'
