#!/usr/bin/env bash
# Makes sure the Debian packages the build, the tests and the tools need are
# installed: installs the missing ones with apt-get when run as root, and
# otherwise prints the apt-get line to run and fails.
#   scripts/deps.sh            the build, the tests, the tools, the benchmarks
#   scripts/deps.sh windows    the same and the MinGW-w64 cross compiler
#   scripts/deps.sh windows-tests   the same, GoogleTest's sources and Wine
#   scripts/deps.sh packaging  the same and what `make package` and the
#                              consumer of the installed tree use
#   scripts/deps.sh lintian    the same and lintian, which CI runs on the
#                              packages
#   scripts/deps.sh python     the same and Python with numpy, Pillow, pytest,
#                              mypy, Dask (its distributed scheduler too) and
#                              what pip needs to build the package offline
#   scripts/deps.sh analysis   the same and clang with libFuzzer and its
#                              sanitizer runtimes, clang-tidy and the
#                              symbolizer (fuzzing and static analysis)
#   scripts/deps.sh arm64      the same, the aarch64 cross compiler, qemu-user,
#                              GoogleTest's sources, the tool's libraries
#                              (libpng, libjpeg, giflib, libwebp, libtiff,
#                              stb) for arm64 (Debian multiarch) and llvm-mca
#   scripts/deps.sh web        the same, Emscripten, node and npm (unless a
#                              node is already installed), Chromium and Python
#                              (the browser test and the native hashes)
# Several sets may be named at once.
set -euo pipefail

packages=(cmake ninja-build g++ make binutils
          libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libjpeg-dev
          # The tool's GIF, WebP and TIFF files and its resampling (stb's
          # stb_image_resize).
          libgif-dev libwebp-dev libtiff-dev libstb-dev
          # The tool's tests read its files back with common readers.
          python3-pil imagemagick
          # tests/version/ asks setup.py for the Python package's version.
          python3-setuptools)
mingw=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
# Packages of another architecture that the system must first be told of.
foreign=()
for set in "$@"; do
  case "$set" in
    windows) packages+=("${mingw[@]}") ;;
    # wine64 alone: the 64-bit test programs need no 32-bit Wine.
    windows-tests) packages+=("${mingw[@]}" googletest wine64) ;;
    # dpkg-shlibdeps (dpkg-dev) and file find the package's dependencies.
    packaging) packages+=(dpkg-dev file pkg-config) ;;
    lintian) packages+=(lintian) ;;
    python) packages+=(python3 python3-venv python3-setuptools python3-wheel
                       python3-numpy python3-pil python3-pytest mypy
                       python3-dask python3-distributed) ;;
    analysis) packages+=(clang clang-tidy libclang-rt-14-dev llvm) ;;
    # The tool links the arm64 builds of its libraries, installed beside
    # the machine's own through multiarch; llvm (llvm-mca) estimates the
    # twins' speed, which emulation cannot show.
    arm64) packages+=(g++-aarch64-linux-gnu qemu-user googletest llvm
                      libpng-dev:arm64 libjpeg62-turbo-dev:arm64
                      libgif-dev:arm64 libwebp-dev:arm64 libtiff-dev:arm64
                      libstb-dev:arm64)
           foreign+=(arm64) ;;
    # A node from another source (with its own npm) serves as well as
    # Debian's, with which it could not be installed side by side.
    web) packages+=(emscripten chromium python3)
         command -v node >/dev/null 2>&1 || packages+=(nodejs)
         command -v npm >/dev/null 2>&1 || packages+=(npm) ;;
    *) echo "deps: unknown set '$set'" >&2; exit 2 ;;
  esac
done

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

new_architectures=()
for architecture in ${foreign[@]+"${foreign[@]}"}; do
  if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    new_architectures+=("$architecture")
  fi
done

if [ "$(id -u)" -eq 0 ]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  for architecture in ${new_architectures[@]+"${new_architectures[@]}"}; do
    dpkg --add-architecture "$architecture"
  done
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "deps: missing packages; install them with:" >&2
  for architecture in ${new_architectures[@]+"${new_architectures[@]}"}; do
    echo "  sudo dpkg --add-architecture $architecture" >&2
  done
  [ ${#new_architectures[@]} -eq 0 ] || echo "  sudo apt-get update" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
