#!/usr/bin/env bash
# The menu entry and the software centre's description pass the desktop's own validators.
#   validate_desktop_files.sh <desktop entry> <metainfo file> [<folder of the screenshots>]
set -euo pipefail
desktop=$1
metainfo=$2
pictures=${3:-}
desktop-file-validate "$desktop"
# --no-net: the addresses are the maker's, which a build machine need not reach.
appstreamcli validate --no-net "$metainfo"
# The entry passes its files on (for "Open With") and names every picture type the reader takes.
grep -qx 'Exec=juxtaplex %F' "$desktop"
for type in image/bmp image/jpeg image/gif image/png image/webp image/heif image/heic image/avif \
  image/tiff; do
  grep -q "^MimeType=.*$type;" "$desktop" || { echo "MimeType lacks $type" >&2; exit 1; }
done
# The description's launchable is the entry that gets installed, named after the id.
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo"
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
[ "$(basename "$desktop")" = "$id.desktop" ] || {
  echo "the entry $(basename "$desktop") is not named after the id $id" >&2
  exit 1
}
# Every screenshot is a picture the build draws, under an address of its own.
for image in $(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "$metainfo"); do
  case $image in https://*) ;; *) echo "screenshot $image is no web address" >&2; exit 1 ;; esac
  if [ -n "$pictures" ] && [ ! -f "$pictures/$(basename "$image")" ]; then
    echo "screenshot $image is not a picture the build draws" >&2
    exit 1
  fi
done
echo "desktop entry and metainfo are valid"
