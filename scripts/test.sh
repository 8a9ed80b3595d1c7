#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests and the end-to-end tests
# in tmux, once in a normal build and once with the address and undefined-
# behaviour sanitizers, then each fuzz target for a fixed count of inputs.
# QVR_QUICK=1 runs the normal build's suite only. Each phase says how long it
# took, and the run ends with them all.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build-dirs.sh" "$top/build-test" "$top/build-asan" "$top/build-fuzz"

phases=()
started=$SECONDS
# timed WHAT COMMAND...: runs the command and says how long it took.
timed() {
  local what=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  phases+=("$what: $((SECONDS - start)) s")
  echo "== $what: $((SECONDS - start)) s"
  return $status
}
summary() {
  echo "== times"
  printf '  %s\n' "${phases[@]}" "in all: $((SECONDS - started)) s"
}
trap summary EXIT

build() {
  local dir=$1
  shift
  # (Run under `||`, where set -e does not stop a function: hence the &&.)
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DQVR_TESTS=ON "$@" &&
    cmake --build "$dir" -j"$(nproc)"
}
tests() {
  local dir=$1 status=0
  (cd "$dir" && ctest --output-on-failure -j"$(nproc)" --timeout 300) || status=$?
  # ctest says only "Skipped": each skipped test and its reason.
  "$top/scripts/skipped.sh" "$dir"
  return $status
}

timed "the normal build" build "$top/build-test"
timed "the normal suite" tests "$top/build-test"
[ "${QVR_QUICK:-0}" = 1 ] && exit 0
echo "== the same suite under the sanitizers"
timed "the sanitizer build" build "$top/build-asan" -DQVR_SANITIZE=ON
ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  timed "the sanitizer suite" tests "$top/build-asan"
echo "== fuzz targets"
timed "the fuzz targets (build and runs)" "$top/scripts/fuzz.sh"
