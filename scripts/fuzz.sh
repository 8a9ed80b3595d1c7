#!/usr/bin/env bash
# Builds the fuzz targets with clang and the sanitizers, and runs each from the
# seeds in examples/ and fuzz/seeds/ for a fixed number of inputs with a fixed
# seed, so a run is the same run every time (FUZZ_SCALE multiplies the counts;
# FUZZ_SECONDS caps each target's time). The targets run side by side, as many
# at once as there are cores, the longest first; each is still one process with
# its own seed, count and corpus, as when they ran one by one. A finding ends the
# script with status 1 and leaves the input that caused it in build-asan/findings/.
# `fuzz.sh build` only builds them, `fuzz.sh run` only runs them. They are
# built in the sanitizer build, build-asan, beside its test programs: the rooms
# are compiled once for both. `fuzz.sh build all` builds the test programs too
# (scripts/test.sh does, beside the normal suite).
set -euo pipefail
case "${1:-all}" in
  all | build | run) what=${1:-all} ;;
  *) echo "usage: fuzz.sh [build [all] | run]" >&2; exit 2 ;;
esac
targets=fuzz_targets_all
[ "$what" = build ] && [ "${2:-}" = all ] && targets=all
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build="$top/build-asan"
"$top/scripts/build-dirs.sh" "$build"
seconds=${FUZZ_SECONDS:-120}
scale=${FUZZ_SCALE:-1}
# Inputs per target: the slow ones drive the menus, a terminal decoder or a
# synced file write per input.
declare -A runs=([fuzz_configure]=1500 [fuzz_key_decoder]=6000 [fuzz_hotkey]=6000 [fuzz_help_index]=8000 [fuzz_help_lookup]=4000
                 [fuzz_readline]=30000 [fuzz_mark_lines]=100000 [fuzz_codes]=200000 [fuzz_printer]=200000 [fuzz_screen]=20000)
if [ "$what" != run ]; then
  # A sanitizer build GCC made (before clang made it) is begun afresh: CMake
  # would otherwise configure it once more with GCC, and fail, before it
  # dropped the cache for the new compiler.
  if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++$' "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
  cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DQVR_TESTS=ON -DQVR_SANITIZE=ON -DQVR_FUZZ=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" --target "$targets"
  echo "== the sanitizer build ($targets): $SECONDS s"
fi
[ "$what" = build ] && exit 0
runs_from=$SECONDS
mkdir -p "$build/findings"
# The longest runs first (about a minute each on one core), then the rest.
order=(fuzz_screen fuzz_configure fuzz_key_decoder fuzz_hotkey fuzz_codes fuzz_mark_lines fuzz_help_index
       fuzz_readline fuzz_printer fuzz_help_lookup)
targets=()
for name in "${order[@]}"; do
  if [ -f "$build/fuzz/$name" ] && [ -x "$build/fuzz/$name" ]; then targets+=("$build/fuzz/$name"); fi
done
# (Programs only: the build leaves a directory, fuzz_configure.dir, beside them.)
for target in "$build"/fuzz/fuzz_*; do
  if [ -f "$target" ] && [ -x "$target" ] && [[ " ${order[*]} " != *" $(basename "$target") "* ]]; then targets+=("$target"); fi
done

# One target's run: its output in build-asan/NAME.log, its outcome in NAME.status.
fuzz_one() {
  local target=$1 name corpus n seeds
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  rm -rf "$corpus" && mkdir -p "$corpus"
  seeds=("$top/examples")
  [ -d "$top/fuzz/seeds/$name" ] && seeds+=("$top/fuzz/seeds/$name")
  n=$(( ${runs[$name]:-10000} * scale ))
  echo "$n" >"$build/$name.inputs"
  if ASAN_OPTIONS=detect_leaks=0 "$target" -seed=1 -runs="$n" -max_total_time="$seconds" -max_len=65536 \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$name-" "$corpus" "${seeds[@]}" \
      >"$build/$name.log" 2>&1; then
    echo 0 >"$build/$name.status"
  else
    echo 1 >"$build/$name.status"
  fi
}

at_once=$(nproc)
for target in "${targets[@]}"; do
  rm -f "$build/$(basename "$target").status"
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  fuzz_one "$target" &
done
wait

status=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  echo "== $name: $(cat "$build/$name.inputs") inputs"
  if [ "$(cat "$build/$name.status" 2>/dev/null)" != 0 ]; then
    echo "$name: FINDING (see $build/$name.log and $build/findings/)"
    tail -40 "$build/$name.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build/$name.log" | tr '\n' ' '
    echo
    # The time cap ends a run early on a slow or busy machine: say so, since
    # the run is then not the fixed one.
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log")
    if [ -n "$executed" ] && [ "$executed" -lt "$(cat "$build/$name.inputs")" ]; then
      echo "$name: stopped by its $seconds s cap after $executed of its $(cat "$build/$name.inputs") inputs"
    fi
  fi
done
echo "== the fuzz runs: $((SECONDS - runs_from)) s"
exit $status
