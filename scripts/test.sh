#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests and the end-to-end tests
# in tmux, once in a normal build and once with the address and undefined-
# behaviour sanitizers, then each fuzz target for a fixed count of inputs.
# QVR_QUICK=1 runs the normal build's suite only.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build-dirs.sh" "$top/build-test" "$top/build-asan" "$top/build-fuzz"

suite() {
  local build=$1
  shift
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQVR_TESTS=ON "$@"
  cmake --build "$build" -j"$(nproc)"
  local status=0
  (cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 300) || status=$?
  # ctest says only "Skipped": each skipped test and its reason.
  "$top/scripts/skipped.sh" "$build"
  return $status
}

suite "$top/build-test"
[ "${QVR_QUICK:-0}" = 1 ] && exit 0
echo "== the same suite under the sanitizers"
ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  suite "$top/build-asan" -DQVR_SANITIZE=ON
echo "== fuzz targets"
"$top/scripts/fuzz.sh"
