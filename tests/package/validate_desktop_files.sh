#!/usr/bin/env bash
# The menu entry and the software centre's description pass the desktop's own validators.
#   validate_desktop_files.sh <desktop entry> <metainfo file>
set -euo pipefail
desktop=$1
metainfo=$2
desktop-file-validate "$desktop"
# --no-net: the addresses are the maker's, which a build machine need not reach.
appstreamcli validate --no-net "$metainfo"
# The entry passes its files on (for "Open With") and names every picture type the reader takes.
grep -qx 'Exec=juxtaplex %F' "$desktop"
for type in image/bmp image/jpeg image/gif image/png image/webp image/heif image/heic image/avif \
  image/tiff; do
  grep -q "^MimeType=.*$type;" "$desktop" || { echo "MimeType lacks $type" >&2; exit 1; }
done
# The description's launchable is the entry that gets installed.
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo"
echo "desktop entry and metainfo are valid"
