#!/usr/bin/env bash
# make bench-peers: the exports beside the tools people would use instead,
# on one photograph, one core, one table (prepare.sh installs the peers,
# fetches the photograph and builds the library).
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/peers/prepare.sh

"${one_core[@]}" /usr/bin/python3 bench/peers/peers.py \
  --library build/bench/src/libkvoDither.so \
  --photo "$cache/cups.jpg" \
  --photo-source "$photo_package: ${photos[1]}" \
  --work "$cache"
