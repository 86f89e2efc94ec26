#!/usr/bin/env bash
# Builds everything and runs every test: once in a plain build, once built
# with AddressSanitizer and UBSan (with clang, which also builds the fuzz
# targets and runs each for a short while).
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh || exit 1

jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT  # what matters of them is printed on the way
status=0

run_suite() {  # name, build dir, cmake options...
  local name=$1 dir=$2; shift 2
  echo "=== $name build ==="
  cmake -S . -B "$dir" -G Ninja "$@" >"$logs/$name-cmake.log" 2>&1 || { cat "$logs/$name-cmake.log"; return 1; }
  ninja -C "$dir" >"$logs/$name-build.log" 2>&1 || { tail -50 "$logs/$name-build.log"; return 1; }
  echo "=== $name tests ==="
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error --timeout 600 2>&1 | tee "$logs/$name-ctest.log"
  return "${PIPESTATUS[0]}"
}

# The player in the browser, built into build-web/ with the tests' node
# packages beside it, before the plain build is configured: its suite then
# takes the browser and node tests (label web) and the web benchmark's smoke run.
echo "=== web build ==="
if bash scripts/web.sh build >"$logs/web-build.log" 2>&1 &&
   (cd tests/web && npm ci --no-audit --no-fund --loglevel=error) >>"$logs/web-build.log" 2>&1; then
  grep '^page module' "$logs/web-build.log" || true
else
  tail -50 "$logs/web-build.log"
  status=1
fi

# The sanitized suite runs last, so ctest's own summary of it closes the
# output; the plain suite's result counts through the exit status.
run_suite plain build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCELO_TESTS=ON || status=1
CC=clang CXX=clang++ run_suite sanitized build-san -DCMAKE_BUILD_TYPE=Debug -DCELO_TESTS=ON -DCELO_SANITIZE=ON -DCELO_FUZZ=ON || status=1
[ -e "$logs/plain-ctest.log" ] && [ -e "$logs/sanitized-ctest.log" ] || status=1
exit $status
