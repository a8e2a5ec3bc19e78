#!/usr/bin/env bash
# Runs every fuzz target of a build from its seed corpus for a bounded time,
# a few at a time, and prints for each its executions, coverage and result.
#   fuzz/run_targets.sh BUILD_FOLDER SECONDS [PARALLEL]
# The seeds come from fuzz/corpus/<name>/ (read only); what a run finds new
# goes to BUILD_FOLDER/fuzz-corpus/<name>/, a crash or a broken invariant to
# BUILD_FOLDER/fuzz-findings/. Fails if any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: fuzz/run_targets.sh BUILD_FOLDER SECONDS [PARALLEL]}
seconds=${2:?usage: fuzz/run_targets.sh BUILD_FOLDER SECONDS [PARALLEL]}
parallel=${3:-$(nproc)}

mapfile -t targets < <(find "$build" -type f -perm -u+x -name 'fuzz_*' | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets under $build" >&2
  exit 1
fi
mkdir -p "$build/fuzz-corpus" "$build/fuzz-findings" "$build/fuzz-logs"

run_target() {
  local executable=$1 name=${1##*/fuzz_}
  local seeds=fuzz/corpus/$name work=$build/fuzz-corpus/$name
  mkdir -p "$work"
  [ -d "$seeds" ] || seeds=
  # -timeout: one input may take a few tenths of a second (the palette
  # mapping of a picture of many colours lists the cells it touches); thirty
  # seconds of one input is a hang.
  local status=0
  "$executable" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$name-" \
    "$work" $seeds >"$build/fuzz-logs/$name.log" 2>&1 || status=$?
  echo "$status" >"$build/fuzz-logs/$name.status"
}

for executable in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_target "$executable" &
done
wait

failed=0
for executable in "${targets[@]}"; do
  name=${executable##*/fuzz_}
  log=$build/fuzz-logs/$name.log
  status=FINDING
  [ "$(cat "$build/fuzz-logs/$name.status")" = 0 ] && status=ok
  [ "$status" = ok ] || failed=1
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  printf '%-20s %-8s %10s runs  %s\n' "$name" "$status" "${runs:-?}" "${coverage:-}"
  if [ "$status" != ok ]; then
    grep -E 'ERROR|broken invariant|runtime error|SUMMARY|Test unit written' "$log" | head -20
  fi
done
exit "$failed"
