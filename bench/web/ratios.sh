#!/usr/bin/env bash
# The wasm-to-native ratio of every job (bench/web/job_times.cpp) on one
# picture, measured in one run: the native build with its AVX2 twins and
# with the scalar references forced, the WebAssembly module under node,
# scalar and with SIMD128. Builds what it needs (presets bench, web,
# web-simd128); the picture is an 8-bit binary PPM, never committed.
#   bench/web/ratios.sh PICTURE.ppm [REPEATS]
set -euo pipefail
cd "$(dirname "$0")/../.."
picture=${1:?usage: bench/web/ratios.sh PICTURE.ppm [REPEATS]}
repeats=${2:-5}

for preset in bench web web-simd128; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target kvo_job_times >/dev/null
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvo-ratios.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
build/bench/bench/kvo_job_times "$picture" "$repeats" >"$scratch/native"
KVO_FORCE_SCALAR=1 build/bench/bench/kvo_job_times "$picture" "$repeats" >"$scratch/scalar"
# Emscripten's plain programs read the file system only when node has no fetch().
node --no-experimental-fetch build/web/web/kvo_job_times.js "$picture" "$repeats" >"$scratch/wasm"
node --no-experimental-fetch build/web-simd128/web/kvo_job_times.js "$picture" "$repeats" >"$scratch/simd128"

echo "$(head -c 64 "$picture" | sed -n 2p | tr ' ' x) picture, fastest of $repeats runs, milliseconds; ratios are wasm / native"
paste -d'|' "$scratch/native" "$scratch/scalar" "$scratch/wasm" "$scratch/simd128" | awk -F'|' '
  function ms(field) { n = split(field, parts, " "); return parts[n] }
  BEGIN {
    printf "| %-34s | %9s | %9s | %9s | %9s | %11s | %11s | %12s |\n", "job", "native", "scalar", "wasm", "simd128",
      "wasm/native", "wasm/scalar", "simd128/wasm"
    print "|------------------------------------|----------:|----------:|----------:|----------:|------------:|------------:|-------------:|"
  }
  {
    name = substr($1, 1, 36); sub(/ +$/, "", name)
    native = ms($1); scalar = ms($2); wasm = ms($3); simd = ms($4)
    printf "| %-34s | %9.2f | %9.2f | %9.2f | %9.2f | %11.1f | %11.1f | %12.2f |\n", name, native, scalar, wasm, simd,
      wasm / native, wasm / scalar, simd / wasm
  }'
