#!/usr/bin/env bash
# Makes the container image of pelorin-batch that dist/Containerfile
# describes, without pulling a base image or running a container: a minbase
# Debian 12 made by debootstrap in a folder, the local packages
# pelorin-batch and librastrel1 installed into it with apt (their
# dependencies come from the Debian mirror), the folder imported with
# `podman import` as pelorin-batch:VERSION.
#
#   scripts/build-image.sh [--root DIR] [--tar FILE] [--mirror URL] [DEB_DIR]
#
#   DEB_DIR       where the .deb files are (default build, where
#                 `make package` leaves them)
#   --root DIR    build the root in DIR and keep it (default: a temporary
#                 folder, removed at the end)
#   --tar FILE    write the root as a tar file instead of importing it
#                 (`podman import FILE` on another machine makes the image)
#   --mirror URL  the Debian mirror (default: debootstrap's)
#
# Runs as root (debootstrap, chroot). DEBOOTSTRAP_CACHE=DIR keeps the
# downloaded packages in DIR for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "build-image: $*" >&2; exit 1; }

root='' tar='' mirror=() debs=build
while [[ $# -gt 0 ]]; do
  case $1 in
    --root) root=$2; shift 2 ;;
    --tar) tar=$2; shift 2 ;;
    --mirror) mirror=("$2"); shift 2 ;;
    -h | --help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) fail "unknown option $1" ;;
    *) debs=$1; shift ;;
  esac
done

[[ $(id -u) -eq 0 ]] || fail "run as root (debootstrap and chroot need it)"
command -v debootstrap >/dev/null || fail "debootstrap is missing (apt-get install debootstrap)"
[[ -n $tar ]] || command -v podman >/dev/null ||
  fail "podman is missing: install it, or give --tar FILE and import the file elsewhere"

version=$(sed -n 's/^project(Pelorin VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
packages=("$debs/pelorin-batch_${version}_$arch.deb" "$debs/librastrel1_${version}_$arch.deb")
for deb in "${packages[@]}"; do
  [[ -f $deb ]] || fail "$deb is missing: make package builds it"
done

if [[ -z $root ]]; then
  root=$(mktemp -d /tmp/pelorin-image-XXXXXX)
  trap 'rm -rf "$root"' EXIT
elif [[ -e $root && -n $(ls -A "$root") ]]; then
  fail "$root is not empty"
fi
cache=()
if [[ -n ${DEBOOTSTRAP_CACHE:-} ]]; then
  mkdir -p "$DEBOOTSTRAP_CACHE"
  cache=(--cache-dir="$(cd "$DEBOOTSTRAP_CACHE" && pwd)")
fi

echo "build-image: debootstrap minbase bookworm in $root" >&2
debootstrap --variant=minbase "${cache[@]}" bookworm "$root" "${mirror[@]}" >"$root.debootstrap.log" 2>&1 ||
  fail "debootstrap failed, see $root.debootstrap.log"
rm -f "$root.debootstrap.log"

# Nothing installed may start a service in the folder.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
mkdir -p "$root/tmp/debs"
cp "${packages[@]}" "$root/tmp/debs/"
echo "build-image: installing ${packages[*]##*/}" >&2
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
  sh -c 'apt-get install -y -q --no-install-recommends /tmp/debs/*.deb &&
         apt-get clean &&
         useradd --uid 1000 --user-group --no-create-home --home-dir /nonexistent \
           --shell /usr/sbin/nologin pelorin' >"$root.install.log" 2>&1 ||
  { cat "$root.install.log" >&2; fail "the packages could not be installed in $root"; }
rm -f "$root.install.log"
rm -rf "$root/tmp/debs" "$root/usr/sbin/policy-rc.d" "$root"/var/lib/apt/lists/* "$root"/var/log/*.log
mkdir -p "$root/photos"

# What dist/Containerfile sets beside the files.
settings=('USER 1000:1000' 'WORKDIR /photos' 'ENTRYPOINT ["pelorin-batch"]')
changes=()
for setting in "${settings[@]}"; do changes+=(--change "$setting"); done
if [[ -n $tar ]]; then
  tar --numeric-owner -C "$root" -cf "$tar" .
  echo "build-image: wrote $tar; import it with: podman import$(printf " --change '%s'" "${settings[@]}")" \
    "$tar pelorin-batch:$version" >&2
else
  tar --numeric-owner -C "$root" -c . | podman import "${changes[@]}" - "pelorin-batch:$version"
  echo "build-image: made the image pelorin-batch:$version" >&2
fi
