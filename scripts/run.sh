#!/usr/bin/env bash
# Builds the programs (no tests), installs them for this user into
# ~/.local (so that celorama, celoview and flitool are commands), and starts
# the editor in a window, in the directory this was run from: that is where
# its file browser starts and where SAVE writes.
#   CELO_BUILD_DIR  the build folder (default: build/ at the top of the tree);
#                   one that is configured already is built as it is
set -euo pipefail
here=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CELO_BUILD_DIR:-$root/build}
bash "$root/scripts/deps.sh" run
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$build" programs

# The programs as commands: into ~/.local/bin, their data, desktop entries,
# icon and manual pages under ~/.local/share, where the desktop and man
# look for them.
prefix=${HOME:-}/.local
bin=$build
if [ -n "${HOME:-}" ] && cmake --install "$build" --prefix "$prefix" >/dev/null; then
  bin=$prefix/bin
  echo "Installed celorama, celoview and flitool into $prefix/bin (their data, desktop entries, icon"
  echo "and manual pages under $prefix/share); run this again after a change to install it anew."
  case ":$PATH:" in
    *":$prefix/bin:"*) ;;
    *) echo "$prefix/bin is not on your PATH yet (Debian adds it at your next login); until then:"
       echo "  export PATH=\"$prefix/bin:\$PATH\"" ;;
  esac
else
  echo "Could not install into $prefix: the programs are in $build (for example $build/celoview FILE)."
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if command -v xvfb-run >/dev/null; then
    virtual="xvfb-run -a $0"
  else
    virtual="sudo apt-get install xvfb xauth   (Debian's packages of xvfb-run), then: xvfb-run -a $0"
  fi
  cat <<MSG

No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so no window can open.
Run the programs headless instead, driven by a script of input steps:

  printf 'wait 18\nsnap /tmp/title.png\nkey Enter\nkey F9\n' > /tmp/steps.txt
  $bin/celorama --script /tmp/steps.txt       # the editor: title box to a PNG, then F9
  printf 'wait 36\nkey Esc\n' > /tmp/keys.txt
  $bin/celoview --script /tmp/keys.txt /r=1 $build/sample.fli

or start a virtual display first:
  $virtual
MSG
  exit 1
fi
cd "$here"
exec "$build/celorama" "$@"
