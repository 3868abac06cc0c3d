#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh) and checks them: the four
# packages and what each holds, that pelorin-batch and the library it needs
# depend on no Qt, X or Mesa package, that the library's package provides
# libRastrel.so.1 and runs ldconfig through a trigger, that the packaged
# pelorin-batch converts a picture on the packaged library, and lintian's
# verdict (an error fails the test; every tag is printed). Skips, with
# status 77, where the package tools or lintian are missing.
#
#   package_test.sh SOURCE_DIR BUILD_DIR OUT_DIR
set -euo pipefail
SOURCE=$1
BUILD=$2
OUT=$3

fail() { echo "package test: $*" >&2; exit 1; }
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null ||
    { echo "package test: skipped: $tool is not installed (scripts/install-deps.sh test installs it)"; exit 77; }
done

rm -rf "$OUT"
bash "$SOURCE/scripts/package.sh" "$OUT"
version=$(dpkg-parsechangelog -l "$SOURCE/dist/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb() { echo "$OUT/$1_${version}_$arch.deb"; }
for p in pelorin pelorin-batch librastrel1 librastrel-dev; do
  [[ -f $(deb "$p") ]] || fail "no package $p"
done

# What each package holds.
holds() {
  local package=$1 path
  shift
  for path in "$@"; do
    dpkg-deb -c "$(deb "$package")" | grep -E " \./$path( -> .*)?\$" >/dev/null ||
      fail "$package does not hold /$path"
  done
}
holds pelorin usr/bin/Pelorin usr/share/man/man1/Pelorin.1.gz usr/share/doc/pelorin/copyright \
  usr/share/doc/pelorin/help.html usr/share/applications/org.example.pelorin.desktop
holds pelorin-batch usr/bin/pelorin-batch usr/share/man/man1/pelorin-batch.1.gz \
  usr/share/doc/pelorin-batch/copyright usr/share/doc/pelorin-batch/changelog.gz
holds librastrel1 "usr/lib/$triplet/libRastrel.so.1" "usr/lib/$triplet/libRastrel.so.$version"
holds librastrel-dev usr/include/rastrel/Rastrel.h usr/include/rastrel/RastrelTypes.h \
  "usr/lib/$triplet/libRastrel.so" "usr/lib/$triplet/pkgconfig/rastrel.pc" \
  "usr/lib/$triplet/cmake/Rastrel/RastrelConfig.cmake"
grep -F "License: Expat" <(dpkg-deb --fsys-tarfile "$(deb pelorin-batch)" | tar -xO ./usr/share/doc/pelorin-batch/copyright) \
  >/dev/null || fail "pelorin-batch's copyright file does not give the MIT (Expat) licence"

# The library's package is what provides libRastrel.so.1, and ldconfig runs
# through a trigger, not from a maintainer script.
control() { dpkg-deb --ctrl-tarfile "$(deb "$1")" | tar -xO "./$2" 2>/dev/null || true; }
[[ $(control librastrel1 shlibs) == "libRastrel 1 librastrel1 "* ]] ||
  fail "librastrel1's shlibs do not name libRastrel.so.1: $(control librastrel1 shlibs)"
grep -Fx "activate-noawait ldconfig" <(control librastrel1 triggers) >/dev/null ||
  fail "librastrel1 has no ldconfig trigger"
for p in pelorin pelorin-batch librastrel1 librastrel-dev; do
  ! control "$p" postinst | grep -w ldconfig >/dev/null || fail "$p's postinst calls ldconfig"
done

# pelorin-batch runs on a machine without a display: neither it nor the
# library it needs may depend on Qt, X or Mesa (GL, EGL, DRM, Wayland).
display='^(libqt|qt6|libx11|libxcb|libxkb|libxext|libxrender|libxau|libxdmcp|libxi[0-9]|libxfixes|libxrandr|libxcursor|libgl|libegl|libgles|libopengl|libglx|mesa|libdrm|libgbm|libwayland|libvulkan)'
for p in pelorin-batch librastrel1; do
  depends=$(dpkg-deb -f "$(deb "$p")" Depends)
  echo "$p: Depends: $depends"
  # One package name a line: the alternatives and versions taken off.
  named=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (:].*//')
  ! grep -E "$display" <<<"$named" >/dev/null || fail "$p depends on a display package: $depends"
done
grep -F "librastrel1 (= $version)" <<<"$(dpkg-deb -f "$(deb pelorin-batch)" Depends)" >/dev/null ||
  fail "pelorin-batch does not depend on its own librastrel1"

# The packaged pelorin-batch converts a picture on the packaged library,
# found where the package puts it.
ROOT=$OUT/root
for p in pelorin-batch librastrel1; do dpkg-deb -x "$(deb "$p")" "$ROOT"; done
"$BUILD/bin/pelorin-corpus" seeds "$OUT/seeds" >/dev/null
seed=$(ls "$OUT"/seeds/jpg/*.jpg | head -1)
mkdir -p "$OUT/pictures"
cp "$seed" "$OUT/pictures/photo.jpg"
XDG_CONFIG_HOME=$OUT/config LD_DEBUG=libs "$ROOT/usr/bin/pelorin-batch" --width 40 --height 30 \
  "$OUT/pictures/photo.jpg" >/dev/null 2>"$OUT/ld.log" || { grep -v "^ *[0-9]*:" "$OUT/ld.log" >&2; fail "the packaged pelorin-batch failed"; }
grep -F "calling init: $ROOT/usr/bin/../lib/$triplet/libRastrel.so.1" "$OUT/ld.log" >/dev/null ||
  fail "the packaged pelorin-batch did not load the packaged library"
[[ -s $OUT/pictures/photo_small.jpg ]] || fail "the packaged pelorin-batch wrote no picture"

# lintian on every package, the debug symbols' too, all in one run so that
# it sees them side by side: errors fail.
debs=("$OUT"/*_"${version}"_"$arch".deb)
tags=$(lintian --display-info --pedantic "${debs[@]}" 2>&1 | grep -v '^running with root privileges' || true)
for f in "${debs[@]}"; do
  name=$(basename "$f")
  own=$(grep -E "^[A-Z]: ${name%%_*}( \(binary\))?: " <<<"$tags" || true)
  echo "lintian $name: ${own:-no tags}"
done
! grep -E '^E: ' <<<"$tags" >/dev/null || { echo "$tags" >&2; fail "lintian reports errors"; }
echo "package test: the four packages are built and lintian reports no error"
