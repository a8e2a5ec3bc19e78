# Sourced by run.sh and quality.sh from the top of the repository: installs
# the peers with apt-get when run as root and says which it had to skip;
# fetches the photographs from a Debian wallpaper package into build/peers
# (they are never committed); builds the library and the tool with the
# benchmark preset and has the tool's demo write its blue-noise texture.
cache=build/peers
photo_package=plasma-workspace-wallpapers
wallpapers=usr/share/wallpapers
# name, then the member of the package: the cups are the speed table's
# photograph; the evening sky has long gradients, the leaves soft blur and
# warm, skin-like tones.
photos=(cups "$wallpapers/ColorfulCups/contents/images/2560x1600.jpg"
        evening "$wallpapers/EveningGlow/contents/images/2560x1600.jpg"
        leaves "$wallpapers/FallenLeaf/contents/images/2560x1600.jpg")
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

fetch=no
for ((i = 0; i < ${#photos[@]}; i += 2)); do
  [ -f "$cache/${photos[i]}.jpg" ] || fetch=yes
done
if [ "$fetch" = yes ]; then
  echo "bench-peers: fetching the photographs from the Debian package $photo_package"
  rm -rf "$cache/package"
  mkdir -p "$cache/package"
  (cd "$cache/package" && apt-get download "$photo_package" >/dev/null)
  dpkg-deb -x "$cache"/package/*.deb "$cache/package/contents"
  for ((i = 0; i < ${#photos[@]}; i += 2)); do
    cp "$cache/package/contents/${photos[i + 1]}" "$cache/${photos[i]}.jpg"
  done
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
build/bench/tools/kvodither demo "$cache/demo" >/dev/null
noise_texture="$cache/demo/blue-noise-texture.png"

# One core for every peer: the thread pools of numpy's BLAS and of the
# codecs, ffmpeg's -threads 1 and ImageMagick's thread limit (in the
# scripts). The OpenBLAS core-type override some machines set slows numpy;
# none of these jobs calls BLAS, but it is lifted here all the same. The
# scripts import each other; their bytecode is not left in the tree.
one_core=(env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE
          OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1
          NUMEXPR_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1
          PYTHONDONTWRITEBYTECODE=1)
