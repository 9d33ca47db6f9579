#!/usr/bin/env bash
# Our JPEG reading and writing next to libjpeg-turbo's own djpeg and cjpeg on the same
# 3000 x 2000 picture: the figures of the README's "Picture services" table.
# Needs a built tree (build/bin/jx_picture_bench) and libjpeg-turbo-progs.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${RUNS:-10}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

echo "== our reader and writer (Google Benchmark, median of 5)"
JX_PICTURE_BENCH_DIR=$dir build/bin/jx_picture_bench \
  --benchmark_filter='BM_LoadJpeg|BM_WriteJpeg85|BM_LoadPng|BM_LoadBmp' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E "_median|^Benchmark"

# Average wall and CPU (user + system) milliseconds per run over $runs runs of a command.
per_run_ms() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time (for _ in $(seq "$runs"); do "$@" >/dev/null; done) ; } 2>&1 )
  echo "$t" | awk -v n="$runs" '{ printf "%.1f ms wall, %.1f ms CPU", $1 * 1000 / n, ($2 + $3) * 1000 / n }'
}

# The same tools on an 8 x 8 picture: what starting a process costs, to take off the above.
{ printf 'P6\n8 8\n255\n'; head -c 192 /dev/zero; } >"$dir/tiny.ppm"
cjpeg -outfile "$dir/tiny.jpg" "$dir/tiny.ppm"

echo "== libjpeg-turbo's tools (average of $runs runs)"
echo "djpeg photo.jpg:                      $(per_run_ms djpeg -outfile /dev/null "$dir/photo.jpg")"
echo "djpeg tiny.jpg (process start):       $(per_run_ms djpeg -outfile /dev/null "$dir/tiny.jpg")"
echo "cjpeg -quality 85 photo.ppm:          $(per_run_ms cjpeg -quality 85 -outfile /dev/null "$dir/photo.ppm")"
echo "cjpeg -quality 85 tiny.ppm (start):   $(per_run_ms cjpeg -quality 85 -outfile /dev/null "$dir/tiny.ppm")"
