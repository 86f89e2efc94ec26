#!/usr/bin/env bash
# Installs the Debian packages that are missing:
#   deps.sh run    what building and running the programs needs
#   deps.sh web    what building and testing the player in the browser needs
#   deps.sh        all of it, with what the tests and benchmarks need
set -euo pipefail

# Building and running the programs, and packing them (cpack -G DEB reads
# the programs' libraries with dpkg-shlibdeps and file).
run_packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libx11-dev libpng-dev libgif-dev libwebp-dev dpkg-dev file)
# The tests, the sanitized build with its fuzzers, the window tests, the
# outside checkers (the install test's desktop-file-validate and groff too),
# strace for the order of the flushes, lintian for the package, and the benchmarks.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev ffmpeg imagemagick xvfb xauth xdotool
               clang libclang-rt-14-dev python3 desktop-file-utils groff-base shared-mime-info strace lintian)

# The player in the browser (scripts/web.sh): Debian's emscripten, the
# chromium its tests drive, and npm for the tests' node packages (a node
# that brings its own npm needs no other).
web_packages=(emscripten chromium python3)
command -v npm >/dev/null || web_packages+=(npm)

case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  web) packages=("${web_packages[@]}") ;;
  *) packages=("${run_packages[@]}" "${test_packages[@]}" "${web_packages[@]}") ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
