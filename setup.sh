#!/usr/bin/env bash
# Sets Juxtaplex up on a Debian 12 machine and then starts it or runs its tests.
#   ./setup.sh start   install what is missing, build the programs only, start the window
#   ./setup.sh test    install what is missing, build everything, run the whole suite (twice:
#                      normal and sanitizers)
#   ./setup.sh build   install what is missing and build everything (tests and benchmarks too)
#   ./setup.sh package install what is missing, build the programs only, and make the Debian
#                      package (build/package)
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-build}
jobs=$(nproc 2>/dev/null || echo 2)

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs libgif-dev libpng-dev zlib1g-dev
  libwebp-dev libheif-dev libdav1d-dev libtiff-dev liblcms2-dev webp libheif-examples libtiff-tools
  libjxl-dev libjxl-tools libavif-dev libavif-bin libvips-tools libbrotli-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  python3 python3-pil zsh fish parallel
  libharfbuzz-dev libfreetype-dev libfontconfig-dev libfribidi-dev libharfbuzz-bin
  fonts-dejavu-core fonts-noto-core fonts-droid-fallback
  fonts-liberation xvfb xauth x11-apps
  dpkg-dev file desktop-file-utils appstream
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# build_normal [shipped]: everything, or with "shipped" only what is installed (no tests, no
# benchmarks), which is much quicker to build.
build_normal() {
  local all=ON
  [ "${1:-}" = shipped ] && all=OFF
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DJUXTAPLEX_TESTS=$all -DJUXTAPLEX_BENCH=$all >/dev/null
  cmake --build build -j "$jobs"
}

build_sanitized() {
  # The Qt-free code (everything but the window) under AddressSanitizer and UBSan.
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJUXTAPLEX_WITH_QT=OFF \
    -DJUXTAPLEX_SANITIZE=ON -DJUXTAPLEX_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
}

install_missing
case "$mode" in
  build)
    build_normal
    echo "Built. Start the window with: build/bin/juxtaplex   (or ./setup.sh start)"
    echo "Command line: build/bin/juxtaplex-join --help"
    ;;
  start)
    build_normal shipped
    exec build/bin/juxtaplex
    ;;
  package)
    build_normal shipped
    cpack --config build/CPackConfig.cmake
    echo "Install it with: sudo apt install ./$(ls build/package/juxtaplex_*.deb | head -n 1)"
    ;;
  test)
    build_normal
    ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
    build_sanitized
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900
    if [ -x scripts/fuzz.sh ]; then scripts/fuzz.sh short; fi
    echo "All tests passed."
    ;;
  *)
    echo "usage: $0 start|test|build|package" >&2
    exit 2
    ;;
esac
