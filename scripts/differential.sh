#!/usr/bin/env bash
# The long run of the resident host's differential test: many more seeded
# streams than the suite's fixed ones, each through qvr /r with pop-ups and
# against a plain tmux pane (tests/e2e/differential.sh). Runs in shards at
# once, each in a tmux server of its own; prints how many streams and pop-ups
# were tried and the seeds that failed (a failing seed is kept as a case of
# the suite, or as a named case in tests/e2e/differential.sh).
# A stream can still fail where tmux, the judge, parts from the terminals the
# screen underneath follows (there the pop-up does leave a trace in tmux):
# tmux keeps a wrap waiting as a cursor beyond the last column, so a
# backspace, a move left (CUB) or an erase (ECH, EL) right there acts from
# beyond it (the last glyph stays; the move ends a column further right,
# which shows once the cursor comes back from the screen underneath, as
# after a save of the child's), and a line feed or a move up or down (CUU,
# CUD, VPA) keeps the wait, after which a backspace or erase acts from
# beyond it too and the next glyph wraps at once (seeds 2121, 2156, 2157,
# 2258, 2521, 2959, 3132, 3528, 4155, 4582 and 5252 of the suite's kinds); a
# backspace in the first column goes back onto a row that wrapped (seeds
# 2015, 2032 and 2978); a wrap that scrolls blanks the new row in the
# default background; a mark with no glyph to join is joined to the cell
# before the cursor; a line inserted or deleted (IL, DL) with the cursor
# outside the scroll region moves the rows from the cursor down, where
# terminals do nothing (insdel pieces). tmux carries out no soft reset
# (CSI ! p), nor does libvterm 0.1.4, where xterm does one; a region set in
# origin mode sends tmux's cursor to the screen's top left, not the
# region's; and tmux takes no 1048: the streams hold none of these. Bisect
# a failing stream (DIFF_KEEP, then differential.sh parts DIR) before taking
# it for a fault.
#   DIFF_FIRST (default 1000), DIFF_STREAMS (default 200), DIFF_SHARDS (4);
#   DIFF_WITHOUT as the suite's fixed seeds have it unless given (empty: every
#   kind of piece); DIFF_KEEP=DIR keeps the failing streams' parts.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build="$top/build-test"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQVR_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target qvr qvr_stream_gen >/dev/null
first=${DIFF_FIRST:-1000}
streams=${DIFF_STREAMS:-200}
shards=${DIFF_SHARDS:-4}
if [ -z "${DIFF_WITHOUT+set}" ]; then
  DIFF_WITHOUT=$(sed -nE 's/.*ENVIRONMENT "DIFF_WITHOUT=([^"]*)".*/\1/p' "$top/tests/CMakeLists.txt")
fi
export DIFF_WITHOUT
logs=$(mktemp -d)
per=$(((streams + shards - 1) / shards))
for ((s = 0; s < shards; s++)); do
  from=$((first + s * per))
  to=$((from + per - 1))
  ((to < first + streams)) || to=$((first + streams - 1))
  ((from <= to)) || continue
  bash "$top/tests/e2e/differential.sh" "$build/qvr" "$build/tests/qvr_stream_gen" seeds "$from" "$to" \
    >"$logs/shard-$s.log" 2>&1 &
done
status=0
wait || status=1
passed=0 popups=0 failed=""
for f in "$logs"/shard-*.log; do
  line=$(grep -E '^differential: ' "$f" || echo "differential: 0 streams passed, 0 pop-ups, failed: (shard stopped)")
  passed=$((passed + $(sed -E 's/^differential: ([0-9]+) streams.*/\1/' <<<"$line")))
  popups=$((popups + $(sed -E 's/.* ([0-9]+) pop-ups.*/\1/' <<<"$line")))
  f_seeds=$(sed -E 's/.*failed: //' <<<"$line")
  [ "$f_seeds" = none ] || failed+=" $f_seeds"
  grep -E '^FAIL|^  \|' "$f" | head -60 || true
done
echo "differential long run: seeds $first..$((first + streams - 1)) without [${DIFF_WITHOUT}]:" \
  "$streams streams tried, $passed passed, $popups pop-ups, failed:${failed:- none}"
rm -rf "$logs"
[ -z "$failed" ] && [ $status = 0 ]
