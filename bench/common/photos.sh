# Sourced by the benchmarks' scripts.
#
# fetch_mate_backgrounds DIR: the photos of Debian's mate-backgrounds
# package, downloaded with apt-get (nothing is installed) and unpacked into
# DIR/pkg, under DIR/pkg/usr/share/backgrounds/mate. Fails when the download
# does.
fetch_mate_backgrounds() {
  local dir=$1
  (cd "$dir" && apt-get download -qq mate-backgrounds >/dev/null 2>&1) || return 1
  dpkg -x "$dir"/mate-backgrounds_*.deb "$dir/pkg"
}
