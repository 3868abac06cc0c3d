#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs
# there, with the build folder out of reach: hidden under an empty folder in
# a private mount namespace where the machine allows one, and in any case
# with the installed library checked to be the one loaded. Also validates the
# desktop entry and the AppStream metadata.
#
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for f in bin/Pelorin bin/pelorin-batch lib/libRastrel.so include/Rastrel.h \
         share/applications/org.example.pelorin.desktop \
         share/metainfo/org.example.pelorin.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.example.pelorin.svg \
         share/man/man1/Pelorin.1 share/man/man1/pelorin-batch.1 \
         share/doc/pelorin/help.html; do
  [[ -e $PREFIX/$f ]] || fail "$f was not installed"
done

# The help page holds the README's sections for users, in one piece.
for heading in '<h2>Using Pelorin</h2>' '<h2>Settings</h2>' \
               '<h2>pelorin-batch: converting on the command line</h2>' '</html>'; do
  grep -F "$heading" "$PREFIX/share/doc/pelorin/help.html" >/dev/null ||
    fail "help.html lacks $heading"
done

desktop-file-validate "$PREFIX/share/applications/org.example.pelorin.desktop" ||
  fail "desktop-file-validate refused the desktop entry"
appstreamcli validate --no-net "$PREFIX/share/metainfo/org.example.pelorin.metainfo.xml" >/dev/null ||
  fail "appstreamcli refused the metadata"
for page in Pelorin pelorin-batch; do
  # man's own checks: the page must format without a warning.
  warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$PREFIX/share/man/man1/$page.1" 2>&1 >/dev/null || true)
  [[ -z $warnings ]] || fail "$page.1: $warnings"
done

# A picture to convert, made by the build's own corpus writer.
mkdir -p "$WORK/in" "$WORK/out" "$WORK/config"
"$BUILD/bin/pelorin-corpus" seeds "$WORK/seeds" >/dev/null
seed=$(ls "$WORK/seeds"/jpg/*.jpg | head -1)
cp "$seed" "$WORK/in/photo.jpg"

# Everything below runs from the prefix alone.
cat >"$WORK/run.sh" <<SCRIPT
set -euo pipefail
cd "$WORK"
export XDG_CONFIG_HOME="$WORK/config" HOME="$WORK"
unset LD_LIBRARY_PATH
# In the sanitizer build the leak checker's suppressions file lies in the
# hidden source tree; leaks are the suite's business, not this test's.
unset LSAN_OPTIONS
export ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0"
"$PREFIX/bin/pelorin-batch" --help | grep -F "$WORK/config/pelorin/pelorin.ini" >/dev/null ||
  { echo "installed pelorin-batch does not read \\\$XDG_CONFIG_HOME/pelorin/pelorin.ini" >&2; exit 1; }
LD_DEBUG=libs "$PREFIX/bin/pelorin-batch" --width 40 --height 30 --output "$WORK/out" "$WORK/in/photo.jpg" \
  2>"$WORK/ld.log" >/dev/null || { grep -v "^ *[0-9]*:" "$WORK/ld.log" >&2; echo "installed pelorin-batch failed" >&2; exit 1; }
grep -F "calling init: $PREFIX/bin/../lib/libRastrel.so" "$WORK/ld.log" >/dev/null ||
  { echo "the installed library was not the one loaded" >&2; exit 1; }
[[ -s "$WORK/out/photo_small.jpg" ]] || { echo "no picture written" >&2; exit 1; }
# The window starts (a missing library would end it at once with status 1).
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$PREFIX/bin/Pelorin" >/dev/null 2>&1 || status=\$?
[[ \$status -eq 124 ]] || { echo "installed Pelorin ended with status \$status" >&2; exit 1; }
SCRIPT

if [[ $(id -u) -eq 0 ]] && unshare -m true 2>/dev/null; then
  unshare -m bash -c "mount -t tmpfs none '$BUILD' && mount -t tmpfs none '$SOURCE' && bash '$WORK/run.sh'"
else
  bash "$WORK/run.sh"
fi
echo "install test: installed programs ran from $PREFIX"
