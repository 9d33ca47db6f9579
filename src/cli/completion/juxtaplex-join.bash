# bash completion for juxtaplex-join                                -*- shell-script -*-

_juxtaplex_join() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  local pictures='@(bmp|dib|jpg|jpeg|jpe|jfif|gif|png|webp|heic|heif|hif|avif|tif|tiff|BMP|DIB|JPG|JPEG|JPE|JFIF|GIF|PNG|WEBP|HEIC|HEIF|HIF|AVIF|TIF|TIFF)'

  case $prev in
    --align) mapfile -t COMPREPLY < <(compgen -W 'start centre center end' -- "$cur"); return ;;
    --fit) mapfile -t COMPREPLY < <(compgen -W 'none largest smallest' -- "$cur"); return ;;
    -f|--format) mapfile -t COMPREPLY < <(compgen -W 'jpg png gif webp tiff bmp' -- "$cur"); return ;;
    --background)
      mapfile -t COMPREPLY < <(compgen -W 'transparent white black gray silver red green blue yellow' -- "$cur")
      return ;;
    -o|--output-folder) mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return ;;
    -O|--output|-l|--list) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
    -r|--reduce|--quality|--gap|--margin|--wrap|--max-size|--per-file|--threads) return ;;
    --colour-space|--color-space) mapfile -t COMPREPLY < <(compgen -W 'auto srgb none' -- "$cur"); return ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--horizontal --vertical --reduce --output-folder
      --output --format --quality --lossless --align --gap --margin --background --fit --wrap
      --max-size --per-file --list --stitch --colour-space --color-space --dry-run --dry-run=json --threads --quiet --help --version
      -H -v -r -o -O -f -l -s -q -h -V' -- "$cur")
    return
  fi
  # Pictures and the folders that lead to them.
  local IFS=$'\n'
  mapfile -t COMPREPLY < <(compgen -d -- "$cur"; shopt -s extglob; compgen -f -X "!*.$pictures" -- "$cur")
  compopt -o filenames 2>/dev/null
}
complete -F _juxtaplex_join juxtaplex-join
