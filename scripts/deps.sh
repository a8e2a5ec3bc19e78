#!/usr/bin/env bash
# Makes sure the Debian packages the build, the tests and the tools need are
# installed: installs the missing ones with apt-get when run as root, and
# otherwise prints the apt-get line to run and fails.
#   scripts/deps.sh            the build, the tests, the tools, the benchmarks
#   scripts/deps.sh windows    the same and the MinGW-w64 cross compiler
set -euo pipefail

packages=(cmake ninja-build g++ make binutils
          libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libjpeg-dev
          # The tool's tests read its files back with common readers.
          python3-pil imagemagick)
if [ "${1:-}" = windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
fi

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "deps: not a Debian system; make sure these are installed: ${packages[*]}" >&2
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "deps: missing packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
