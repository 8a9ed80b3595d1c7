#!/usr/bin/env bash
# Builds qvr and the benchmarks optimised, installs the peers they are measured
# against, and runs every benchmark: tables of figures and ratios on standard
# output. Options go to the benchmark program:
#   scripts/bench.sh                         # 100 MB of output per run, 3 runs
#   scripts/bench.sh --size 5M --runs 1      # a quick look
#   scripts/bench.sh --only menus,startup    # some of throughput,keys,memory,menus,startup,help,parse,idle,popup
#   scripts/bench.sh --profile               # also where qvr's time goes (perf), on 20 MB
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" build

# The peers and the profilers. One that cannot be installed is reported as
# missing by the benchmark, not faked.
peers=(tmux screen dvtm bsdutils dialog linux-perf valgrind)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update || true
  for p in "${missing[@]}"; do
    $sudo apt-get install -y --no-install-recommends "$p" || echo "bench: $p could not be installed" >&2
  done
fi

build="$top/build-bench"
"$top/scripts/build-dirs.sh" "$build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVR_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target qvr qvbench parse >/dev/null

profile=0
args=()
for a in "$@"; do
  if [ "$a" = "--profile" ]; then profile=1; else args+=("$a"); fi
done

"$build/qvbench" --qvr "$build/qvr" "${args[@]}"

# The screen underneath alone, with no terminal and no relay: the bound on a
# host whose throughput is its model's.
only=""
for ((i = 0; i < ${#args[@]}; i++)); do [ "${args[$i]}" = "--only" ] && only=${args[$((i + 1))]:-}; done
if [ -z "$only" ] || [[ ",$only," == *",parse,"* ]]; then
  echo
  echo "## The screen underneath alone (MB/s; 50 MB of word lines, median of 3)"
  echo
  "$build/parse"
fi

if [ "$profile" = 1 ] && command -v perf >/dev/null; then
  # qvr's own share of a throughput run: the foreground host under perf.
  out=$(mktemp -d)
  perf record -q -g -o "$out/perf.data" -- "$build/qvbench" --qvr "$build/qvr" --size 20M --runs 1 \
    --only throughput --hosts 'qvr (Action 17)' >/dev/null 2>&1 || true
  echo "## Where qvr's time goes (perf, 20 MB through Action 17)"
  echo
  perf report -q -g none -i "$out/perf.data" --comm qvr --no-children --sort dso,symbol --stdio 2>/dev/null |
    grep -E '^ +[0-9]' | head -25
  rm -rf "$out"
fi
