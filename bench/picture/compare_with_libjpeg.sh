#!/usr/bin/env bash
# Our JPEG reading and writing next to libjpeg-turbo's own djpeg and cjpeg on the same
# 3000 x 2000 picture: the figures of the README's "Picture services" table.
# Needs a built tree (build/bin/jx_picture_bench) and libjpeg-turbo-progs.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${RUNS:-7}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

echo "== our reader and writer (Google Benchmark, median of 5)"
JX_PICTURE_BENCH_DIR=$dir build/bin/jx_picture_bench \
  --benchmark_filter='BM_LoadJpeg|BM_WriteJpeg85|BM_LoadPng|BM_LoadBmp' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E "_median|^Benchmark"

# Median wall time in milliseconds of a command run $runs times.
median_ms() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

echo "== libjpeg-turbo's tools (wall time, median of $runs, process start included)"
echo "djpeg photo.jpg:              $(median_ms djpeg -outfile /dev/null "$dir/photo.jpg") ms"
echo "cjpeg -quality 85 photo.ppm:  $(median_ms cjpeg -quality 85 -outfile /dev/null "$dir/photo.ppm") ms"
