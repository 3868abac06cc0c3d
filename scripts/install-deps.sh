#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks
# need. Idempotent: installs only what is missing, and refreshes the package
# lists only when it has to install something.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev
  libturbojpeg0-dev libjpeg-dev libpng-dev libgif-dev libtiff-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  parallel
  clang libclang-rt-dev
  fonts-dejavu-core fonts-dejavu-extra
)
# Extra packages a caller asks for (the benchmarks' peers, for example).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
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
