#!/usr/bin/env bash
# Builds the programs (no tests) and starts the editor in a window, in the
# directory this was run from: that is where its file browser starts and
# where SAVE writes.
set -euo pipefail
here=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" run
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$root/build" programs
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  build=$root/build
  cat <<MSG

No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so no window can open.
Run the programs headless instead, driven by a script of input steps:

  printf 'wait 18\nsnap /tmp/title.png\nkey Enter\nkey F9\n' > /tmp/steps.txt
  $build/celorama --script /tmp/steps.txt       # the editor: title box to a PNG, then F9
  printf 'wait 36\nkey Esc\n' > /tmp/keys.txt
  $build/celoview --script /tmp/keys.txt /r=1 $build/sample.fli

or start a virtual display first:  xvfb-run -a $0
MSG
  exit 1
fi
cd "$here"
exec "$root/build/celorama" "$@"
