# Sourced by the benchmarks' scripts.
#
# fetch_debian_photos DIR PACKAGE...: the pictures of Debian's wallpaper
# packages, downloaded with apt-get (nothing is installed) and unpacked into
# DIR/pkg (under DIR/pkg/usr/share/...). Fails when a download does.
fetch_debian_photos() {
  local dir=$1 deb
  shift
  (cd "$dir" && apt-get download -qq "$@" >/dev/null 2>&1) || return 1
  for deb in "$@"; do
    dpkg -x "$dir/${deb}"_*.deb "$dir/pkg"
  done
}

# fetch_mate_backgrounds DIR: the photos of mate-backgrounds, under
# DIR/pkg/usr/share/backgrounds/mate.
fetch_mate_backgrounds() {
  fetch_debian_photos "$1" mate-backgrounds
}
