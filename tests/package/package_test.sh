#!/usr/bin/env bash
# Builds the Debian package from the build folder, unpacks it into a temporary folder (not
# installed) and runs both programs from there: the tree must work wherever it lands.
#   package_test.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A package folder of this run's own, so parallel runs do not meet.
cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$tmp"/out/juxtaplex_*.deb)
echo "built $(basename "$deb")"

# The dependencies come from dpkg-shlibdeps: the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6network6 libjpeg62-turbo libpng16-16 libgif7; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

root=$tmp/root/somewhere/else
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/juxtaplex usr/bin/juxtaplex-join \
  usr/share/applications/example.tarnwell.Juxtaplex.desktop \
  usr/share/metainfo/example.tarnwell.Juxtaplex.metainfo.xml \
  usr/share/man/man1/juxtaplex.1.gz usr/share/man/man1/juxtaplex-join.1.gz \
  usr/share/doc/juxtaplex/manual.html usr/share/doc/juxtaplex/window-samples.png \
  usr/share/doc/juxtaplex/output-dialog.png usr/share/doc/juxtaplex/done.png \
  usr/share/doc/juxtaplex/copyright \
  usr/share/juxtaplex/HAND-M.CUR usr/share/juxtaplex/Samples/Sunset.jpg \
  usr/share/bash-completion/completions/juxtaplex-join \
  usr/share/zsh/vendor-completions/_juxtaplex-join \
  usr/share/fish/vendor_completions.d/juxtaplex-join.fish; do
  [ -e "$root/$f" ] || fail "the package lacks $f"
done
for size in 16 22 24 32 48 64 128 256; do
  [ -e "$root/usr/share/icons/hicolor/${size}x${size}/apps/juxtaplex.png" ] ||
    fail "no ${size}x${size} icon"
done
# The installed menu entry and description are the valid ones.
"$(dirname "$0")/validate_desktop_files.sh" \
  "$root/usr/share/applications/example.tarnwell.Juxtaplex.desktop" \
  "$root/usr/share/metainfo/example.tarnwell.Juxtaplex.metainfo.xml" \
  "$root/usr/share/doc/juxtaplex" >/dev/null ||
  fail "the installed desktop files do not validate"
# The manual's pictures are the ones it shows.
grep -q 'src="window-samples.png"' "$root/usr/share/doc/juxtaplex/manual.html"
grep -q 'src="output-dialog.png"' "$root/usr/share/doc/juxtaplex/manual.html"
# The copyright file, in Debian's machine-readable form.
head -n 1 "$root/usr/share/doc/juxtaplex/copyright" |
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -q '^License: GPL-3.0-or-later' "$root/usr/share/doc/juxtaplex/copyright" ||
  fail "the copyright file names no licence"

# The command-line tool: its version, and a small join of two packaged samples.
"$root/usr/bin/juxtaplex-join" --version | grep -q '1\.' || fail "juxtaplex-join --version"
mkdir "$tmp/joined"
"$root/usr/bin/juxtaplex-join" -q -o "$tmp/joined" "$root/usr/share/juxtaplex/Samples/Tiles.png" \
  "$root/usr/share/juxtaplex/Samples/Sunset.jpg" || fail "juxtaplex-join"
[ -s "$tmp/joined/joined.png" ] || fail "no joined.png"

# The window finds its samples from its own place.
"$root/usr/bin/juxtaplex" --help >"$tmp/help.txt"
grep -qx "Sample pictures and pointers: $root/usr/share/juxtaplex" "$tmp/help.txt" ||
  { cat "$tmp/help.txt" >&2; fail "the window looks for its files elsewhere"; }

# The window starts from the unpacked tree; a second start hands its file over and ends.
export XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/config QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$root/usr/bin/juxtaplex" >"$tmp/window.log" 2>&1 &
pids+=($!)
for _ in $(seq 150); do [ -S "$XDG_RUNTIME_DIR/juxtaplex.socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/juxtaplex.socket" ] || { cat "$tmp/window.log" >&2; fail "no window"; }
timeout 20 "$root/usr/bin/juxtaplex" "$root/usr/share/juxtaplex/Samples/Sunset.jpg" ||
  fail "the second start did not hand over"
kill -0 "${pids[0]}" || fail "the window ended"
echo "the unpacked package runs"
