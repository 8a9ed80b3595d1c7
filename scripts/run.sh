#!/usr/bin/env bash
# Builds qvr and runs it with the given arguments: scripts/run.sh [NAME] [/r]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVR_TESTS=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target qvr >/dev/null
exec "$top/build/qvr" "$@"
