#!/usr/bin/env bash
# Builds qvr and runs it with the given arguments: scripts/run.sh [NAME] [/r]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" build
"$top/scripts/build-dirs.sh" "$top/build"
echo "Building qvr in $top/build ..."
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVR_TESTS=OFF >/dev/null
# The build's own progress lines, so a first build is not a silent wait.
log="$top/build/build.log"
status=0
cmake --build "$top/build" -j"$(nproc)" --target qvr 2>&1 | tee "$log" |
  { grep --line-buffered -E '^\[ *[0-9]+%\]' || true; } || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "qvr: the build failed (above)" >&2
  exit 1
fi
exec "$top/build/qvr" "$@"
