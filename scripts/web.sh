#!/usr/bin/env bash
# celoview in the browser: installs what it needs, builds into build-web/
# and serves the page on 127.0.0.1.
#   scripts/web.sh            build, then serve build-web/page/ (the address is printed)
#   scripts/web.sh build      build only
#   scripts/web.sh test       build, then run the browser and node tests (tests/web/)
#   PORT=8080 scripts/web.sh  serve on that port (default 8036)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
mode=${1:-serve}

bash scripts/deps.sh web

out=$top/build-web
mkdir -p "$out/obj/page" "$out/obj/node" "$out/page" "$out/node"
# Debian's emscripten runs its tools with the system's node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The same sources as celoview: the FLI library, the player and the layer
# without a window; the canvas backend and the page's calls in src/web/.
fli_sources=(src/fli/*.cpp)
player_sources=($(ls src/player/*.cpp | grep -v /main.cpp))
# The layer as celo_platform_base has it (every file but the SDL2 window),
# its PNG writer, which needs libpng, replaced by one of stored blocks.
platform_sources=($(ls src/platform/*.cpp | grep -v -e /sdl_backend.cpp -e /png.cpp) src/web/png_stored.cpp
                  src/web/wasm_files.cpp)
common=(-std=c++20 -O3 -Isrc -Wall -Wextra -Wno-unused-parameter -fno-exceptions -fno-rtti)

# One object per source, side by side, each rebuilt when its source or a
# header of src/ is newer than it.
export OUT=$out CFLAGS="${common[*]}"
objects() {  # kind, sources...: prints the objects
  local kind=$1; shift
  printf '%s\n' "$@" | xargs -P "${WEB_JOBS:-6}" -I{} bash -c '
    o="$OUT/obj/'"$kind"'/$(echo "$1" | tr / _).o"
    if [ ! -e "$o" ] || [ "$1" -nt "$o" ] || [ -n "$(find src -name "*.h" -newer "$o" | head -1)" ]; then
      emcc $CFLAGS -c "$1" -o "$o" || exit 255
    fi
    echo "$o"' sh {}
}

echo "=== web build (build-web/) ==="
objects page "${fli_sources[@]}" "${player_sources[@]}" "${platform_sources[@]}" \
  src/web/canvas_backend.cpp src/web/web_player.cpp >"$out/obj/page.list"
mapfile -t page_objects <"$out/obj/page.list"
# The page's module: an ES module that any page imports, the wasm beside it.
# The player's loops wait through the browser's event loop (Asyncify); only
# the calls on the way from the page's call to the canvas backend's waits
# (for input, for the next frame, for the display's beat) can be suspended,
# which keeps the wasm small.
asyncify_only='["celo_play","celoview_main*","XPlayer*","Player*","*play_pass*","*ProcessKey*","*GetKey*",'
asyncify_only+='"kb_hit*","kb_read*","*poll_input*","*idle_wait*","fli_clock_wait*","*wait_events*",'
asyncify_only+='"wait_retrace*","fli_next_frame*","xfli_next_frame*","*xfli_read_display_frame*","*::sleep*"]'
emcc "${common[@]}" "${page_objects[@]}" -o "$out/page/celoview.js" \
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=CeloView -sENVIRONMENT=web \
  -sASYNCIFY=1 -sASYNCIFY_ONLY="$asyncify_only" \
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16MB -sEXIT_RUNTIME=0 -sINVOKE_RUN=0 \
  -sEXPORTED_RUNTIME_METHODS='["ccall","FS"]' -sEXPORTED_FUNCTIONS='["_malloc","_free"]'
cp web/index.html web/celo-player.js web/page.js web/page.css "$out/page/"

# The player itself for node: "node build-web/node/celoview.js --script S FILE"
# runs headless as the native celoview does, on the machine's files.
objects node "${fli_sources[@]}" "${player_sources[@]}" "${platform_sources[@]}" src/player/main.cpp \
  >"$out/obj/node.list"
mapfile -t node_objects <"$out/obj/node.list"
emcc "${common[@]}" "${node_objects[@]}" -o "$out/node/celoview.js" \
  -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16MB -sEXIT_RUNTIME=1 \
  --pre-js web/node-env.js

# The decoding benchmark's wasm side (bench/web/), for node.
mkdir -p "$out/bench" "$out/obj/bench"
objects bench "${fli_sources[@]}" "${platform_sources[@]}" bench/web/decode_bench.cpp >"$out/obj/bench.list"
mapfile -t bench_objects <"$out/obj/bench.list"
emcc "${common[@]}" "${bench_objects[@]}" -o "$out/bench/decode_bench.js" \
  -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16MB -sEXIT_RUNTIME=1 \
  --pre-js web/node-env.js

wasm=$(stat -c %s "$out/page/celoview.wasm"); glue=$(stat -c %s "$out/page/celoview.js")
gz=$(cat "$out/page/celoview.wasm" "$out/page/celoview.js" | gzip -9 | wc -c)
echo "page module: wasm $wasm + glue $glue = $((wasm + glue)) bytes (goal < 409600), gzipped $gz (goal < 153600)"

case $mode in
  build) ;;
  test)
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
    # The tests play fixtures that the native build makes, against its flitool and celoview.
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCELO_TESTS=ON >/dev/null
    ninja -C build flitool celoview make_web_fixtures sample >/dev/null
    exec node --test tests/web/
    ;;
  serve)
    port=${PORT:-8036}
    echo "celoview in the browser: http://127.0.0.1:$port/"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$out/page"
    ;;
  *) echo "usage: scripts/web.sh [build|test|serve]" >&2; exit 2 ;;
esac
