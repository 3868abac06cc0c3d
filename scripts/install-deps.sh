#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks
# need. Idempotent: installs only what is missing, and refreshes the package
# lists only when it has to install something.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev
  libturbojpeg0-dev libjpeg-dev libpng-dev libgif-dev libtiff-dev libexif-dev
  libgtest-dev
  xvfb xauth
  desktop-file-utils appstream man-db
  parallel
  clang libclang-rt-dev
  fonts-dejavu-core fonts-dejavu-extra
)
# Extra packages a caller asks for (the benchmarks' peers, for example).
packages+=("$@")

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
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
