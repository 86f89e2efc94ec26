#!/usr/bin/env bash
# Builds the programs and starts the editor in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat <<MSG

No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so no window can open.
Run the programs headless instead, driven by a script of input steps:

  printf 'wait 18\nsnap /tmp/title.png\nkey Enter\nkey F9\n' > /tmp/steps.txt
  build/celorama --script /tmp/steps.txt       # the editor: title box to a PNG, then F9
  printf 'wait 36\nkey Esc\n' > /tmp/keys.txt
  build/celoview --script /tmp/keys.txt /r=1 build/sample.fli

or start a virtual display first:  xvfb-run -a scripts/run.sh
MSG
  exit 1
fi
exec build/celorama "$@"
