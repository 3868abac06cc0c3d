#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs
# there, with the build folder out of reach: hidden under an empty folder in
# a private mount namespace where the machine allows one, and in any case
# with the installed library checked to be the one loaded. Also validates the
# desktop entry and the AppStream metadata, and builds a C program against the
# installed library twice, as its users would: through pkg-config and through
# find_package(Rastrel).
#
#   install_test.sh BUILD_DIR SOURCE_DIR
#
# CC is the C compiler for those programs (default cc), CONSUMER_FLAGS flags
# they need to run with the build's library (the sanitizers' for instance).
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for f in bin/Pelorin bin/pelorin-batch lib/libRastrel.so.1 lib/libRastrel.so \
         include/rastrel/Rastrel.h include/rastrel/RastrelTypes.h \
         lib/pkgconfig/rastrel.pc lib/cmake/Rastrel/RastrelConfig.cmake \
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

# The library is versioned: programs need libRastrel.so.1, which is the file's
# SONAME; libRastrel.so is only the link for building against it.
soname=$(objdump -p "$PREFIX/lib/libRastrel.so" | sed -n 's/^ *SONAME *//p')
[[ $soname == libRastrel.so.1 ]] || fail "the library's SONAME is '$soname', not libRastrel.so.1"

# A C program built against the prefix as a user of the library builds one:
# the flags from pkg-config alone, and the CMake package's imported target.
CC=${CC:-cc}
read -r -a consumer_flags <<<"${CONSUMER_FLAGS:-}"
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig  # this prefix's files, no others
version=$(pkg-config --modversion rastrel) || fail "pkg-config does not find rastrel.pc"
grep -Fx "project(Pelorin VERSION $version LANGUAGES C CXX)" "$SOURCE/CMakeLists.txt" >/dev/null ||
  fail "rastrel.pc gives version $version, not the project's"
read -r -a pc_flags <<<"$(pkg-config --cflags --libs rastrel)"
"$CC" "${consumer_flags[@]}" -o "$WORK/consumer-pc" "$SOURCE/tests/install/consumer/consumer.c" \
  "${pc_flags[@]}" -Wl,-rpath,"$PREFIX/lib" || fail "cc \$(pkg-config --cflags --libs rastrel) failed"
objdump -p "$WORK/consumer-pc" | grep -E "NEEDED +libRastrel\.so\.1\$" >/dev/null ||
  fail "the program built through pkg-config does not need libRastrel.so.1"
unset PKG_CONFIG_LIBDIR
CC=$CC cmake -S "$SOURCE/tests/install/consumer" -B "$WORK/consumer-cmake" \
  -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF \
  "-DCMAKE_C_FLAGS=${CONSUMER_FLAGS:-}" >"$WORK/consumer-cmake.log" 2>&1 ||
  { cat "$WORK/consumer-cmake.log" >&2; fail "find_package(Rastrel) failed"; }
grep -Fx "Rastrel_DIR:PATH=$PREFIX/lib/cmake/Rastrel" "$WORK/consumer-cmake/CMakeCache.txt" >/dev/null ||
  fail "find_package(Rastrel) found another package than the installed one"
cmake --build "$WORK/consumer-cmake" >"$WORK/consumer-cmake.log" 2>&1 ||
  { cat "$WORK/consumer-cmake.log" >&2; fail "the program built with Rastrel::Rastrel failed"; }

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
grep -F "calling init: $PREFIX/bin/../lib/libRastrel.so.1" "$WORK/ld.log" >/dev/null ||
  { echo "the installed library was not the one loaded" >&2; exit 1; }
[[ -s "$WORK/out/photo_small.jpg" ]] || { echo "no picture written" >&2; exit 1; }
# Both programs built against the prefix run on its library alone.
for consumer in consumer-pc consumer-cmake/consumer; do
  "$WORK/\$consumer" "$WORK/out/\${consumer%%/*}.jpg" || { echo "\$consumer failed" >&2; exit 1; }
done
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
