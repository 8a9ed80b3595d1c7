#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests and the end-to-end tests
# in tmux, once in a normal build and once with the address and undefined-
# behaviour sanitizers, then each fuzz target for a fixed count of inputs.
# QVR_QUICK=1 runs the normal build's suite only. Each phase says how long it
# took, and the run ends with them all.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build-dirs.sh" "$top/build-test" "$top/build-asan"

phases=()
started=$SECONDS
beside_what= beside_while= beside_log= beside_pid=
# timed WHAT COMMAND...: runs the command and says how long it took (with -q
# first, only in the list at the end: the command says it itself).
timed() {
  local say=1
  [ "$1" = -q ] && say= && shift
  local what=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  phases+=("$what: $((SECONDS - start)) s")
  [ -z "$say" ] || echo "== $what: $((SECONDS - start)) s"
  return $status
}
summary() {
  # A build still going on beside is waited for, not left behind.
  if [ -n "$beside_pid" ]; then
    echo "== waiting for $beside_what, beside"
    wait "$beside_pid" || true
  fi
  echo "== times"
  printf '  %s\n' "${phases[@]}" "in all: $((SECONDS - started)) s"
}
trap summary EXIT

# The next build goes on beside a suite, at the lowest priority: it takes
# only the cores the suite's tests leave idle (most of them wait on a
# terminal, a timer or a child) and gives them back as soon as a test wants
# one. Its output goes to LOG, shown if it fails.
# beside WHAT WHILE LOG COMMAND...; then awaited.
beside() {
  beside_what=$1 beside_while=$2 beside_log=$3
  shift 3
  mkdir -p "$(dirname "$beside_log")"
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    start=$SECONDS status=0
    "$@" || status=$?
    echo "$((SECONDS - start))" >"$beside_log.seconds"
    exit $status
  ) >"$beside_log" 2>&1 &
  beside_pid=$!
}
awaited() {
  local status=0 took
  wait "$beside_pid" || status=$?
  beside_pid=
  took=$(cat "$beside_log.seconds" 2>/dev/null || echo "?")
  phases+=("$beside_what: $took s (beside $beside_while)")
  echo "== $beside_what: $took s (beside $beside_while; its output: $beside_log)"
  if [ $status != 0 ]; then
    tail -60 "$beside_log"
    echo "== $beside_what failed"
  fi
  return $status
}

build() {
  local dir=$1
  shift
  # (Run under `||`, where set -e does not stop a function: hence the &&.)
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DQVR_TESTS=ON "$@" &&
    cmake --build "$dir" -j"$(nproc)"
}
tests() {
  local dir=$1 status=0
  # Twice as many tests at once as cores: most of them spend much of their
  # time waiting on a terminal, a tick or a child (on two cores: 98 s where
  # one a core took 130).
  (cd "$dir" && ctest --output-on-failure -j"$((2 * $(nproc)))" --timeout 300) || status=$?
  # ctest says only "Skipped": each skipped test and its reason.
  "$top/scripts/skipped.sh" "$dir"
  return $status
}

timed "the normal build" build "$top/build-test"
if [ "${QVR_QUICK:-0}" = 1 ]; then
  timed "the normal suite" tests "$top/build-test"
  exit 0
fi
# The sanitizer build holds the fuzz targets too (scripts/fuzz.sh configures it).
beside "the sanitizer build" "the normal suite" "$top/build-asan/build.log" "$top/scripts/fuzz.sh" build all
timed "the normal suite" tests "$top/build-test"
echo "== the same suite under the sanitizers"
awaited
# The fuzz targets run beside the sanitizer suite, as the builds do beside a
# suite; their time cap is wider there, so the same inputs get done while the
# suite has the cores.
beside "the fuzz runs" "the sanitizer suite" "$top/build-asan/fuzz.log" \
  env FUZZ_SECONDS="${FUZZ_SECONDS:-300}" "$top/scripts/fuzz.sh" run
ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  timed "the sanitizer suite" tests "$top/build-asan"
echo "== fuzz targets"
fuzz_status=0
awaited || fuzz_status=$?
grep -E '^(== fuzz_|stat::|fuzz_)' "$top/build-asan/fuzz.log" || true
exit $fuzz_status
