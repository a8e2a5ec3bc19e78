#!/usr/bin/env bash
# make bench-peers: the exports beside the tools people would use instead,
# on one photograph, one core, one table. Installs the peers with apt-get
# when run as root and says which it had to skip; builds the library with
# the benchmark preset; fetches the photograph from a Debian wallpaper
# package into build/peers (it is never committed).
set -euo pipefail
cd "$(dirname "$0")/../.."

cache=build/peers
photo_package=plasma-workspace-wallpapers
photo_member=usr/share/wallpapers/ColorfulCups/contents/images/2560x1600.jpg
mkdir -p "$cache"

peer_packages=(python3-numpy python3-pil ffmpeg imagemagick)
missing=()
for package in "${peer_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    for package in "${missing[@]}"; do
      apt-get install -y -qq --no-install-recommends "$package" >/dev/null ||
        echo "bench-peers: could not install $package; its peers are skipped"
    done
  else
    echo "bench-peers: not root, so not installing ${missing[*]}; their peers are skipped"
  fi
fi

if [ ! -f "$cache/photo.jpg" ]; then
  echo "bench-peers: fetching the photograph from the Debian package $photo_package"
  rm -rf "$cache/package"
  mkdir -p "$cache/package"
  (cd "$cache/package" && apt-get download "$photo_package" >/dev/null)
  dpkg-deb -x "$cache"/package/*.deb "$cache/package/contents"
  cp "$cache/package/contents/$photo_member" "$cache/photo.jpg"
  rm -rf "$cache/package"
fi

if ! /usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null; then
  echo "bench-peers: Debian's python3 lacks numpy or Pillow (python3-numpy, python3-pil)," \
       "which also run the library here; nothing measured" >&2
  exit 1
fi

scripts/deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

# One core for every peer: the thread pools of numpy's BLAS and of the
# codecs, ffmpeg's -threads 1 and ImageMagick's thread limit (in peers.py).
# The OpenBLAS core-type override some machines set slows numpy; none of
# these jobs calls BLAS, but it is lifted here all the same.
env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE \
  OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1 \
  NUMEXPR_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1 \
  /usr/bin/python3 bench/peers/peers.py \
  --library build/bench/src/libkvoDither.so \
  --photo "$cache/photo.jpg" \
  --photo-source "$photo_package: $photo_member" \
  --work "$cache"
