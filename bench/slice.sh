#!/usr/bin/env bash
# Times slicing a long chapter: 40 JPEG pages of 1000 x 5000 pixels (200 megapixels), joined top
# to bottom and cut into pieces of about 5000 rows in blank bands, written as JPEG and as PNG.
# Prints the median wall time, CPU time and peak memory of RUNS runs (default 3) of each, and
# the plain join of the same pages for comparison.
#
#   bench/slice.sh                 uses build/bin/juxtaplex-join and build/bin/jx_slice_chapter
#   RUNS=5 PAGES=150 bench/slice.sh
#   SMARTSTITCH=~/SmartStitch/SmartStitchConsole.py bench/slice.sh
#                                  also times SmartStitch's console on the same pages, at its
#                                  default settings (sensitivity 90, JPEG quality 100); it needs
#                                  Debian's python3-pil, python3-numpy and python3-natsort
#                                  (PYTHON=/usr/bin/python3 where another python3 comes first)
#   TASKSET="taskset -c 0,1" bench/slice.sh    holds every run to two cores
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}
pages=${PAGES:-40}
tool=${JUXTAPLEX_JOIN:-$PWD/build/bin/juxtaplex-join}
maker=$PWD/build/bin/jx_slice_chapter
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pages" "$work/out"
"$maker" "$work/pages" "$pages"

measure() {  # label, then the command; OUT: the folder it writes into
  local label=$1 out=${OUT:-$work/out}
  shift
  local walls=() cpus=() peaks=()
  for _ in $(seq "$runs"); do
    rm -rf "$work/out"/* "$out"
    mkdir -p "$out"
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" ${TASKSET:-} "$@" >/dev/null
    read -r wall user sys peak <"$work/time"
    walls+=("$wall")
    cpus+=("$(echo "$user + $sys" | bc)")
    peaks+=("$peak")
  done
  median() { printf '%s\n' "$@" | sort -g | sed -n "$(((${#@} + 1) / 2))p"; }
  printf '| %s | %s s | %s s | %.1f MiB | %s |\n' "$label" "$(median "${walls[@]}")" \
    "$(median "${cpus[@]}")" "$(echo "$(median "${peaks[@]}") / 1024" | bc -l)" \
    "$(find "$out" -type f | wc -l) files"
}

echo "| run ($pages pages, $(${TASKSET:-} nproc) cores) | wall | CPU | peak memory | written |"
echo "|---|---|---|---|---|"
measure "plain join, JPEG" "$tool" -q -v -f jpg -o "$work/out" "$work"/pages/*.jpg
measure "sliced at 5000, JPEG" "$tool" -q -v --slice 5000 -f jpg -o "$work/out" \
  "$work"/pages/*.jpg
measure "sliced at 5000, PNG" "$tool" -q -v --slice 5000 -f png -o "$work/out" \
  "$work"/pages/*.jpg
measure "dry run of the slicing" "$tool" -q -v --slice 5000 -f jpg --dry-run -o "$work/out" \
  "$work"/pages/*.jpg
if [[ -n ${SMARTSTITCH:-} ]]; then
  # It writes beside its input folder, into "<input> [stitched]".
  OUT="$work/pages [stitched]" measure "SmartStitch, sliced at 5000, JPEG" \
    "${PYTHON:-python3}" "$SMARTSTITCH" -i "$work/pages" -sh 5000 -t .jpg
  OUT="$work/pages [stitched]" measure "SmartStitch, sliced at 5000, PNG" \
    "${PYTHON:-python3}" "$SMARTSTITCH" -i "$work/pages" -sh 5000 -t .png
fi
