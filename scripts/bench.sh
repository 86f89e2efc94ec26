#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs them all; it stops at the first
# that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELO_BENCH=ON -DCELO_TESTS=OFF >/dev/null
ninja -C build-bench
echo "=== FLI library ==="
build-bench/bench/fli/fli_bench
echo "=== the fill ==="
build-bench/bench/paint/fill_bench
echo "=== the palette editor's red slider across its range ==="
build-bench/bench/palette/palette_bench
echo "=== the FRAME panel's effects and the transforms ==="
build-bench/bench/image/image_bench
echo "=== the undo history and the onion skin ==="
build-bench/bench/history/history_bench
echo "=== frame navigation, splicing and saving ==="
build-bench/bench/navigation/navigation_bench
echo "=== LOAD and SAVE of a large animation against cp ==="
build-bench/bench/files/files_bench
echo "=== the object panel ==="
build-bench/bench/objects/objects_bench
echo "=== GENERATE in the middle of long animations ==="
build-bench/bench/multi/multi_bench
echo "=== celoview against ffmpeg ==="
ninja -C build-bench bench_player
echo "=== flitool make against flitool recode ==="
ninja -C build-bench bench_make
echo "=== flitool frames, info and check against ffmpeg, read and copy, the file's size ==="
ninja -C build-bench bench_flitool
echo "=== flitool export to GIF against ffmpeg ==="
ninja -C build-bench bench_export
echo "=== celoview in the browser against the native build (after scripts/web.sh build) ==="
if [ -e build-web/bench/decode_bench.wasm ] && [ -d tests/web/node_modules/puppeteer-core ]; then
  ninja -C build-bench bench_web
else
  echo "skipped: run scripts/web.sh build and (cd tests/web && npm ci) first"
fi
