#!/usr/bin/env bash
# Lists the tests of a build directory's last ctest run that were skipped,
# each with the reason it gave (ctest's own summary shows only "Skipped"):
#   scripts/skipped.sh BUILD_DIR
# A unit test gives it after GoogleTest's "Skipped" line, an end-to-end test
# (which ends with status 77) in its last line, starting "SKIP: ".
set -euo pipefail
log=${1:?usage: skipped.sh BUILD_DIR}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  function done_() { if (name != "" && skipped) { n++; line[n] = "  " name ": " (reason == "" ? "(no reason given)" : reason) } }
  /^[0-9]+\/[0-9]+ Testing: / { done_(); name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); sub(/  # GetParam.*/, "", name)
                                 skipped = 0; reason = ""; next }
  want_reason { reason = $0; want_reason = 0; next }
  /: Skipped$/ { want_reason = 1; next }
  /^<end of output>$/ { if (last ~ /^SKIP: /) { skipped = 1; reason = substr(last, 7) } }
  { last = $0 }
  /^Test Pass Reason:$/ { getline; if ($0 ~ /^Skip/) skipped = 1; next }
  END {
    done_()
    if (n > 0) { print n " skipped, and why:"; for (i = 1; i <= n; i++) print line[i] }
  }' "$log"
