#!/usr/bin/env bash
# Times whole runs of juxtaplex-join against ImageMagick and libvips on the same work and prints
# a Markdown table: median wall time, CPU time and peak memory of RUNS runs (default 3), and our
# wall time as a fraction of each peer's (below 1: we are faster).
#
#   bench/peers.sh            uses build/bin/juxtaplex-join (built when missing)
#   RUNS=5 bench/peers.sh
#   WORKLOADS="jpeg hundred" bench/peers.sh     only some workloads (default: all seven)
#   JUXTAPLEX_JOIN=/usr/bin/juxtaplex-join bench/peers.sh
#
# Installs imagemagick, libvips-tools and time when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}
workloads=${WORKLOADS:-jpeg bmp png reduced hundred sixty tall}
wants() { [[ " $workloads " == *" $1 "* ]]; }
tool=${JUXTAPLEX_JOIN:-$PWD/build/bin/juxtaplex-join}

need=()
for p in imagemagick libvips-tools time; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}" >&2
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${need[@]}" >&2
fi
if [ ! -x "$tool" ]; then
  echo "Building juxtaplex-join" >&2
  cmake -S . -B build -G Ninja >/dev/null
  ninja -C build -j2 juxtaplex-join >&2
fi
# Debian's own ImageMagick, whatever else on the PATH answers to its name.
if [ -x /usr/bin/magick ]; then im=(/usr/bin/magick); elif [ -x /usr/bin/convert ]; then
  im=(/usr/bin/convert); else im=(convert); fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# ImageMagick's packaged policy caps pictures at 16384 pixels a side; the screenshot workload
# is 32000 pixels tall, so it gets a policy of its own with room for the work.
mkdir -p "$work/policy"
cat >"$work/policy/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="area" value="4GP"/>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
XML
export MAGICK_CONFIGURE_PATH="$work/policy"

# Inputs: six 3000 x 2000 photographs (smooth plasma with fine detail) and forty 1280 x 800
# screenshots (flat panels, rows of "words").
echo "Making inputs" >&2
in="$work/in"
mkdir -p "$in"
photos=()
for i in 1 2 3 4 5 6; do
  "${im[@]}" -seed "$i" -size 750x500 plasma:fractal -resize '3000x2000!' \
    -attenuate 0.4 +noise Gaussian -quality 92 "$in/photo$i.jpg"
  photos+=("$in/photo$i.jpg")
done
# One hundred 3840 x 2400 photographs: ten drawn, each copied ten times under its own name.
big=()
if wants hundred || wants sixty || wants tall; then
  for i in $(seq 0 9); do
    "${im[@]}" -seed "$((i + 10))" -size 960x600 plasma:fractal -resize '3840x2400!' \
      -attenuate 0.4 +noise Gaussian -quality 92 "$in/big0-$i.jpg"
  done
  for i in $(seq 0 99); do
    [ -e "$in/big$((i / 10))-$((i % 10)).jpg" ] ||
      cp "$in/big0-$((i % 10)).jpg" "$in/big$((i / 10))-$((i % 10)).jpg"
    big+=("$in/big$((i / 10))-$((i % 10)).jpg")
  done
fi
shots=()
for i in $(seq -w 1 40); do
  draw="fill #2b5797 rectangle 0,0 1279,36 fill #ffffff rectangle 16,52 $((900 + 8 * 10#$i)),780"
  draw+=" fill #e1e1e1 rectangle 940,52 1263,780 fill #222222"
  for row in $(seq 0 30); do
    y=$((64 + row * 22)); x=28
    for word in 1 2 3 4 5 6 7 8 9; do
      w=$(((RANDOM % 60) + 18))
      draw+=" rectangle $x,$y $((x + w)),$((y + 9))"
      x=$((x + w + 10))
    done
  done
  "${im[@]}" -size 1280x800 xc:'#f3f3f3' -draw "$draw" "$in/shot$i.png"
  shots+=("$in/shot$i.png")
done

# measure NAME CMD...: median "wall cpu peakMiB" of $runs runs (output discarded each time).
measure() {
  local out="$work/out"
  local samples=()
  for _ in $(seq "$runs"); do
    rm -rf "$out"
    mkdir -p "$out"
    if ! (cd "$out" && /usr/bin/time -f '%e %U %S %M' -o "$work/t" "$@" >/dev/null 2>"$work/err"); then
      echo "failed: $* ($(tail -1 "$work/err"))" >&2
      echo "- - -"
      return
    fi
    samples+=("$(awk '{printf "%.2f %.2f %.0f\n", $1, $2 + $3, $4 / 1024}' "$work/t")")
  done
  printf '%s\n' "${samples[@]}" | awk '
    { w[NR] = $1; c[NR] = $2; m[NR] = $3 }
    function median(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return a[int((n + 1) / 2)]
    }
    END { printf "%s %s %s\n", median(w, NR), median(c, NR), median(m, NR) }'
}

# vips has no resize inside arrayjoin: each photo is reduced first into a raw PPM (arrayjoin of
# vips-format files crashes in the packaged version), then joined.
vips_reduced() {
  local list=()
  for f in "${photos[@]}"; do
    vips resize "$f" "$PWD/$(basename "$f" .jpg).ppm" 0.25
    list+=("$PWD/$(basename "$f" .jpg).ppm")
  done
  vips arrayjoin "${list[*]}" "joined.jpg[Q=85]" --across 1
}
# The sixty photographs side by side cut into JPEG parts as juxtaplex-join cuts them (four
# photographs a part stay below 16384 pixels): vips joins each part with arrayjoin.
vips_parts() {
  local n=0 part=()
  for f in "$@"; do
    part+=("$f")
    if [ ${#part[@]} -eq 4 ]; then
      n=$((n + 1))
      vips arrayjoin "${part[*]}" "joined-$n.jpg[Q=85]" --across 4
      part=()
    fi
  done
}
export -f vips_reduced vips_parts
export work

declare -A result
run_workload() {  # key, then ours / imagemagick / vips commands as strings ("" leaves a tool out)
  local key=$1
  wants "$key" || return 0
  result[$key,ours]=$(measure bash -c "$2")
  if [ -n "$3" ]; then result[$key,im]=$(measure bash -c "$3"); else result[$key,im]="- - -"; fi
  result[$key,vips]=$(measure bash -c "$4")
}

p6="${photos[*]}"
p5="${photos[*]:0:5}"
s40="${shots[*]}"
b100="${big[*]}"
b60="${big[*]:0:60}"
b24="${big[*]:0:24}"
echo "Timing ($runs runs each)" >&2
run_workload jpeg "'$tool' -q -v $p6" \
  "${im[*]} $p6 -append -quality 85 joined.jpg" \
  "vips arrayjoin '$p6' 'joined.jpg[Q=85]' --across 1"
run_workload bmp "'$tool' -q -f bmp $p5" \
  "${im[*]} $p5 +append BMP3:joined.bmp" \
  "vips arrayjoin '$p5' joined.bmp --across 5"
run_workload png "'$tool' -q -v $s40" \
  "${im[*]} $s40 -append joined.png" \
  "vips arrayjoin '$s40' joined.png --across 1"
run_workload reduced "'$tool' -q -v -r 25 $p6" \
  "${im[*]} $p6 -resize 25% -append -quality 85 joined.jpg" \
  "photos=($p6); vips_reduced"
# ImageMagick is left out of the two large workloads: it holds the whole 3840 x 240000 picture
# at 16 bits a channel (7 GiB) and spills to disk, taking many minutes.
run_workload hundred "'$tool' -q -v -f png $b100" \
  "" \
  "vips arrayjoin '$b100' joined.png --across 1"
run_workload sixty "'$tool' -q $b60" \
  "" \
  "vips_parts $b60"

# ImageMagick is left out here too: the 3840 x 57600 picture at 16 bits a channel is 1.7 GiB.
run_workload tall "'$tool' -q -v $b24" \
  "" \
  "vips arrayjoin '$b24' 'joined.jpg[Q=85]' --across 1"

ratio() {  # ours peer -> ours / peer
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f\n", a / b }'
}
echo
echo "| Workload | Tool | Wall s | CPU s | Peak MiB | Our wall ÷ theirs |"
echo "|---|---|---:|---:|---:|---:|"
for key in jpeg bmp png reduced hundred sixty tall; do
  wants "$key" || continue
  case $key in
    jpeg) name="6 JPEGs 3000×2000, vertical → JPEG q85" ;;
    bmp) name="5 JPEGs 3000×2000, horizontal → BMP" ;;
    png) name="40 PNG screenshots 1280×800, vertical → PNG" ;;
    reduced) name="6 JPEGs at 25 %, vertical → JPEG q85" ;;
    hundred) name="100 JPEGs 3840×2400, vertical → PNG (3840×240000)" ;;
    sixty) name="60 JPEGs 3840×2400, horizontal → 15 JPEG parts" ;;
    tall) name="24 JPEGs 3840×2400, vertical → JPEG (3840×57600)" ;;
  esac
  read -r ow oc om <<<"${result[$key,ours]}"
  read -r iw ic imem <<<"${result[$key,im]}"
  read -r vw vc vm <<<"${result[$key,vips]}"
  echo "| $name | juxtaplex-join | $ow | $oc | $om | |"
  [ "$iw" != "-" ] && echo "| | ImageMagick | $iw | $ic | $imem | $(ratio "$ow" "$iw") |"
  echo "| | libvips | $vw | $vc | $vm | $(ratio "$ow" "$vw") |"
done
