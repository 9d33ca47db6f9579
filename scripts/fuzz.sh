#!/usr/bin/env bash
# Fuzzes the picture readers (BMP, JPEG, GIF, PNG, WebP, HEIF, TIFF, JPEG XL) with libFuzzer under AddressSanitizer and
# UBSan, starting from a seed corpus of the test fixtures and of earlier findings.
#   scripts/fuzz.sh short   each reader for FUZZ_SECONDS (default 20) seconds: the test suite's run
#   scripts/fuzz.sh long    each reader for FUZZ_SECONDS (default 600) seconds, by hand
# A finding stops the run with a failure; its input is left in build-fuzz/findings/. Keep it as
# a fixture in tests/platform/picture/fixtures/ (the tests load every file there) and fix the
# reader.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-short}
case "$mode" in
  short) seconds=${FUZZ_SECONDS:-20} ;;
  long) seconds=${FUZZ_SECONDS:-600} ;;
  *) echo "usage: $0 short|long" >&2; exit 2 ;;
esac

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DJUXTAPLEX_FUZZ=ON -DJUXTAPLEX_WITH_QT=OFF -DJUXTAPLEX_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j 2 --target write_seeds fuzz_bmp fuzz_jpeg fuzz_gif fuzz_png fuzz_webp fuzz_heif fuzz_tiff fuzz_jxl

seeds=build-fuzz/seeds
rm -rf "$seeds"
build-fuzz/bin/write_seeds "$seeds"
findings=build-fuzz/findings
mkdir -p "$findings"

status=0
for format in bmp jpeg gif png webp heif tiff jxl; do
  corpus=build-fuzz/corpus/$format
  mkdir -p "$corpus"
  # Earlier findings of every format are seeds for every reader.
  extra=()
  if [ -d tests/platform/picture/fixtures ]; then extra=(tests/platform/picture/fixtures); fi
  echo "Fuzzing the $format reader for $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
      build-fuzz/bin/fuzz_$format "$corpus" "$seeds/$format" "${extra[@]}" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=65536 \
      -artifact_prefix="$findings/$format-" -print_final_stats=1 >"build-fuzz/$format.log" 2>&1; then
    echo "The $format reader failed under the fuzzer; see build-fuzz/$format.log and $findings/" >&2
    tail -n 40 "build-fuzz/$format.log" >&2
    status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::new_units_added" "build-fuzz/$format.log" || true
  fi
done
exit $status
