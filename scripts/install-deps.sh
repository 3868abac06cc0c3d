#!/usr/bin/env bash
# Installs the Debian packages a task needs, and only those:
#
#   scripts/install-deps.sh [build|run|package|test] [PACKAGE...]
#
#   build    compile the library, the programs and their test suites
#   run      build, plus what the window needs to start (a private X
#            server where there is no display, its fonts)
#   package  make the Debian packages (dist/debian/control's Build-Depends
#            and the packaging tools; no test suite is built there)
#   test     everything `make test` and the benchmarks use (the default)
#
# Extra PACKAGEs are installed too (the benchmarks' peers, for example).
# Idempotent: installs only what is missing, and refreshes the package lists
# only when it has to install something.
set -euo pipefail

# What compiling the library and the programs takes: the packaging's
# Build-Depends say the same (dpkg-checkbuilddeps holds them to it).
compile=(
  build-essential cmake pkg-config
  qt6-base-dev
  libjpeg-dev libpng-dev libgif-dev libtiff-dev libexif-dev
  libwebp-dev libavif-dev libjxl-dev libheif-dev liblcms2-dev
)
build=("${compile[@]}" libgtest-dev)
run=("${build[@]}" xvfb xauth fonts-dejavu-core fonts-dejavu-extra)
package=("${compile[@]}" debhelper dpkg-dev)
# The tools the README's recipes run on, which RecipeTest starts itself.
engines=(parallel openssh-server openssh-client slurmctld slurmd slurm-client munge python3-yaml)
test=(
  "${run[@]}" debhelper dpkg-dev
  libturbojpeg0-dev
  webp libavif-bin libjxl-tools libheif-examples
  desktop-file-utils appstream man-db
  lintian
  "${engines[@]}"
  clang libclang-rt-dev
)

task=test
case ${1:-} in
  build | run | package | test) task=$1; shift ;;
esac
declare -n wanted=$task
packages=("${wanted[@]}" "$@")

# One dpkg-query for the whole list: a package it does not know prints
# nothing, so it counts as missing like one that is not installed.
declare -A installed=()
while read -r name status; do
  [[ "$status" == "install ok installed" ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n "${installed[$p]:-}" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# No package installed here may start its service (sshd on port 22, munge,
# slurmd): where no policy says otherwise, one that forbids it stands for the
# length of the install.
policy=/usr/sbin/policy-rc.d
if [[ ! -e $policy ]]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
  "${sudo[@]}" chmod 755 "$policy"
  trap '"${sudo[@]}" rm -f "$policy"' EXIT
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
