#!/usr/bin/env bash
# The shell completions of juxtaplex-join: bash and fish are asked for real completions in a
# folder of pictures and other files; zsh's file is checked for its syntax.
#   completion_test.sh <folder of the completion files>
set -euo pipefail
dir=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$tmp"
touch a.png b.JPG c.tiff notes.txt
mkdir shots

# bash: what the completion function offers for a command line (the last word being completed).
bash_offers() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMPREPLY=()
           _juxtaplex_join; printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
    _ "$dir/juxtaplex-join.bash" juxtaplex-join "$@"
}
expect() {
  local shell=$1 got=$2 want=$3
  [ "$got" = "$want" ] || fail "$shell: wanted '$want', got '$got'"
}
expect bash "$(bash_offers --al)" "--align --align-rows "
expect bash "$(bash_offers --thr)" "--threads "
expect bash "$(bash_offers --align c)" "center centre "
expect bash "$(bash_offers --fit '')" "largest none smallest "
expect bash "$(bash_offers -f w)" "webp "
expect bash "$(bash_offers --output '')" "a.png b.JPG c.tiff notes.txt shots "
expect bash "$(bash_offers '')" "a.png b.JPG c.tiff shots "

if command -v fish >/dev/null; then
  fish_offers() {
    fish -c "source '$dir/juxtaplex-join.fish'; complete -C '$1'" | cut -f1 | sort | tr '\n' ' '
  }
  expect fish "$(fish_offers 'juxtaplex-join --al')" "--align --align-rows "
  expect fish "$(fish_offers 'juxtaplex-join --thr')" "--threads "
  expect fish "$(fish_offers 'juxtaplex-join --fit ')" "largest none smallest "
  expect fish "$(fish_offers 'juxtaplex-join ')" "a.png b.JPG c.tiff shots/ "
  expect fish "$(fish_offers 'juxtaplex-join -O ')" "a.png b.JPG c.tiff notes.txt shots/ "
else
  fail "fish is not installed"
fi
command -v zsh >/dev/null || fail "zsh is not installed"
zsh -n "$dir/_juxtaplex-join" || fail "zsh: the completion does not parse"
echo "completions offer what they should"
