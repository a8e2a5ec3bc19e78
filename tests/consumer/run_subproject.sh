#!/usr/bin/env bash
# Builds and runs the consumer with kvoDither added to its build by
# add_subdirectory (subproject/), with GoogleTest, Google Benchmark, libpng
# and libjpeg made unfindable, so that the build shows it needs none of them.
#   tests/consumer/run_subproject.sh WORK_FOLDER
set -euo pipefail
work=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
cmake -S "$here/subproject" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release --no-warn-unused-cli \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON >/dev/null
# The host's packaging stays its own.
if [ -e "$work/CPackConfig.cmake" ]; then
  echo "consumer: kvoDither as a subproject wrote the host's CPack configuration" >&2
  exit 1
fi
cmake --build "$work" >/dev/null
echo -n "add_subdirectory: "
"$work/consumer"
