#!/usr/bin/env bash
# Builds the programs and starts the main one in a window. Until the editor
# is there, that is the player showing the sample animation the build makes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat <<MSG

No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so no window can open.
Run the player headless instead, driven by a script of keys and waits:

  printf 'wait 36\nkey Esc\n' > /tmp/keys.txt
  build/celoview --script /tmp/keys.txt /r=1 build/sample.fli

or start a virtual display first:  xvfb-run -a scripts/run.sh
MSG
  exit 1
fi
exec build/celoview "$@" build/sample.fli
