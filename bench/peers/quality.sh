#!/usr/bin/env bash
# make quality: the palette dithers and the peers' on three photographs and
# four palettes, by the blurred difference, as Markdown on standard output
# and in build/peers/quality.md; details of the pictures in
# build/peers/quality/ (prepare.sh installs the peers, fetches the
# photographs and builds the library).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/peers/prepare.sh

arguments=()
for ((i = 0; i < ${#photos[@]}; i += 2)); do
  arguments+=(--photo "${photos[i]}=$cache/${photos[i]}.jpg=${photos[i + 1]}")
done
"${one_core[@]}" /usr/bin/python3 bench/peers/quality.py \
  --library build/bench/src/libkvoDither.so \
  --noise "$noise_texture" \
  --work "$cache/quality" --jobs "${QUALITY_JOBS:-$(nproc)}" \
  "${arguments[@]}" | tee "$cache/quality.md"
