#!/usr/bin/env bash
# Starts the real program under a virtual X server, takes a picture of the screen and exits.
#   scripts/screenshot.sh [out.png [FILE...]]  the window as it opens (default: build/window.png),
#                                              with FILEs given on its command line
#   scripts/screenshot.sh --samples [out.png]  the window with the sample files added
#   scripts/screenshot.sh --joining [out.png]  the same in the middle of joining them
#   scripts/screenshot.sh --preview [out.png]  the preview window of the samples in a grid
#                                              (docs/pictures/preview.png is made so)
# (the last three draw off screen with scripted dialogs)
# Needs a build (./setup.sh build) and Xvfb. The settings go to a temporary folder, so your own
# settings are not touched.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${JUXTAPLEX_BUILD:-build}
tool=$build/src/window/jx-screenshot

if [ "${1:-}" = "--samples" ] || [ "${1:-}" = "--joining" ] || [ "${1:-}" = "--preview" ]; then
  mode=${1#--}
  out=${2:-$build/window-$mode.png}
  QT_QPA_PLATFORM=offscreen "$tool" "$mode" "$(cd "$build/bin" && pwd)" "$out"
  echo "$out"
  exit 0
fi

out=${1:-$build/window.png}
[ $# -gt 0 ] && shift
tmp=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

export DISPLAY=":$display" XDG_CONFIG_HOME="$tmp/config" QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME"
# A window of its own, also when Juxtaplex is open on the desktop (which would take the start
# over otherwise).
"$build/bin/juxtaplex" --new-window "$@" >"$tmp/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 100); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Juxtaplex"' && break
  sleep 0.1
done
sleep 1  # let it paint
"$tool" screen "$out"
echo "$out"
