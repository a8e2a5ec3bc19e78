#!/usr/bin/env bash
# Every export's results, hashed on fixed seeded cases (tests/hashes/), must
# be the same on x86-64 with the AVX2 twins, x86-64 with the scalar
# references forced, arm64 with the NEON twins under qemu and arm64 with the
# references forced: the twins and both architectures give the same bits.
# The tool's demo pictures from both builds must be the same bytes too.
#   scripts/compare_export_hashes.sh [NATIVE_BUILD [ARM64_BUILD]]
# Defaults: build/release (make test) and build/arm64 (make test-arm64).
set -euo pipefail
cd "$(dirname "$0")/.."

native=${1:-build/release}
arm64=${2:-build/arm64}
for build in "$native" "$arm64"; do
  if [ ! -x "$build/tests/kvo_export_hashes" ] || [ ! -x "$build/tests/run_on_target" ]; then
    echo "compare: $build/tests/kvo_export_hashes is missing; build it first (make test, make test-arm64)" >&2
    exit 2
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvo-hashes.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# One run: its hash lines into $scratch/NAME.txt, and the kernel set it
# reports checked against the one it must use.
run() {
  local name=$1 build=$2 kernels=$3 forced=$4
  mkdir -p "$scratch/$name"
  KVO_FORCE_SCALAR=$forced "$build/tests/run_on_target" \
    "$build/tests/kvo_export_hashes" "$scratch/$name" \
    >"$scratch/$name.txt" 2>"$scratch/$name.err"
  if ! grep -qx "kvo_export_hashes: $kernels kernels" "$scratch/$name.err"; then
    echo "compare: $name should run the $kernels kernels, but says:" >&2
    cat "$scratch/$name.err" >&2
    exit 1
  fi
}

run x86-64-avx2 "$native" avx2 0
run x86-64-scalar "$native" scalar 1
run arm64-neon "$arm64" neon 0
run arm64-scalar "$arm64" scalar 1

status=0
for name in x86-64-scalar arm64-neon arm64-scalar; do
  if ! diff -u "$scratch/x86-64-avx2.txt" "$scratch/$name.txt"; then
    echo "compare: $name differs from x86-64-avx2 in the cases above" >&2
    status=1
  fi
done
echo "compare: $(wc -l <"$scratch/x86-64-avx2.txt") export cases hashed alike on x86-64 (AVX2, scalar) and arm64 (NEON, scalar)"

# The demo page itself holds the run's timings; its pictures must agree.
for build in "$native" "$arm64"; do
  "$build/tests/run_on_target" "$build/tools/kvodither" demo "$scratch/demo-$(basename "$build")" >/dev/null
done
if ! diff -r -x index.html "$scratch/demo-$(basename "$native")" "$scratch/demo-$(basename "$arm64")"; then
  echo "compare: the tool's demo pictures differ between $native and $arm64" >&2
  status=1
else
  echo "compare: the tool's $(ls "$scratch/demo-$(basename "$arm64")" | wc -l) demo files agree but the page's timings"
fi
exit $status
