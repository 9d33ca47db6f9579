#!/usr/bin/env bash
# Opens the real window under a virtual X server with a window manager (openbox) and checks that
# it lies whole on the screen, at a scale and screen size of choice, then that it grows to
# 1200 x 900; screenshots of both go to OUT_DIR for looking at.
#   scripts/window_check.sh [scale [WxH [out dir]]]   e.g. scripts/window_check.sh 2 1600x1000
# Needs a build (./setup.sh build), Xvfb, openbox, xdotool and xwininfo.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${JUXTAPLEX_BUILD:-build}
scale=${1:-1}
screen=${2:-1280x1024}
out=${3:-$build/window-check}
mkdir -p "$out"
tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

display=70
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "${screen}x24" -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display" HOME="$tmp" XDG_CONFIG_HOME="$tmp/config" QT_QPA_PLATFORM=xcb
openbox >"$tmp/openbox.log" 2>&1 &
pids+=($!)
sleep 1
QT_SCALE_FACTOR=$scale "$build/bin/juxtaplex" --new-window >"$tmp/app.log" 2>&1 &
pids+=($!)
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Juxtaplex$' 2>/dev/null | tail -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the window did not open" >&2; exit 1; }
sleep 1.5  # placed again once its frame is known

# The frame, title bar included: the parent the window manager put around the window.
frame=$(xwininfo -id "$window" -children | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
  /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'; }
read -r fx fy fw fh <<<"$(geometry "$frame")"
sw=${screen%x*}
sh=${screen#*x}
"$build/src/window/jx-screenshot" screen "$out/opened-scale$scale.png"
echo "frame at $fx,$fy size ${fw}x$fh on a ${sw}x$sh screen (scale $scale)"
if [ "$fx" -lt 0 ] || [ "$fy" -lt 0 ] || [ $((fx + fw)) -gt "$sw" ] || [ $((fy + fh)) -gt "$sh" ]; then
  echo "the window is not whole on the screen" >&2
  exit 1
fi

xdotool windowsize "$window" 1200 900
sleep 1
read -r _ _ ww wh <<<"$(geometry "$window")"
"$build/src/window/jx-screenshot" screen "$out/resized-scale$scale.png"
echo "resized to ${ww}x$wh"
[ "$ww" -ge 1072 ] || { echo "the window did not grow" >&2; exit 1; }
echo "screenshots in $out"
