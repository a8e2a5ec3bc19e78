#!/usr/bin/env bash
# Builds and runs the consumer against a kvoDither installed under PREFIX,
# as another project would: through find_package (the shared library, and
# the static archive when it is installed) and through pkg-config. PREFIX
# is an installed tree, or the usr/ folder of Debian packages unpacked under
# a scratch root.
#   tests/consumer/run.sh PREFIX WORK_FOLDER
set -euo pipefail
prefix=$(cd "$1" && pwd)
work=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"

pc_file=$(find "$prefix" -path '*/pkgconfig/kvoDither.pc' | head -n 1)
if [ -z "$pc_file" ]; then
  echo "consumer: no kvoDither.pc under $prefix" >&2
  exit 1
fi
libdir=$(dirname "$(dirname "$pc_file")")

variants=(shared)
if compgen -G "$libdir/libkvoDither.a" >/dev/null; then variants+=(static); fi
for variant in "${variants[@]}"; do
  static=OFF
  [ "$variant" = static ] && static=ON
  cmake -S "$here" -B "$work/cmake-$variant" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DCONSUMER_STATIC=$static >/dev/null
  cmake --build "$work/cmake-$variant" >/dev/null
  echo -n "find_package ($variant): "
  "$work/cmake-$variant/consumer"
done

# pkg-config finds the prefix from the file's own place, so the flags name
# the tree where it lies now. The Debian packages' file names /usr plainly
# instead: unpacked under a scratch root, that root is pkg-config's sysroot.
pc_prefix=$(sed -n 's/^prefix=//p' "$pc_file")
sysroot=
case "$pc_prefix" in
  /*) sysroot=${prefix%"$pc_prefix"} ;;
esac
flags=$(PKG_CONFIG_PATH="$(dirname "$pc_file")" PKG_CONFIG_SYSROOT_DIR="$sysroot" \
  pkg-config --cflags --libs kvoDither)
case "$flags" in
  *"-I$prefix/"*) ;;
  *) echo "consumer: pkg-config gave '$flags', not the tree under $prefix" >&2
     exit 1 ;;
esac
# shellcheck disable=SC2086  # the flags are words
cc -std=c99 -Wall -Wextra -Werror "$here/consumer.c" $flags -o "$work/pkg-config-consumer"
echo -n "pkg-config: "
LD_LIBRARY_PATH="$libdir" "$work/pkg-config-consumer"
