#!/usr/bin/env bash
# Mutation testing: makes the changes listed in a file one at a time, rebuilds,
# runs the tests of the subsystem changed (stopping at the first failure) and
# says whether the suite noticed (killed) or not (survived). A developer's
# tool, run by hand: it takes up to a minute a change, far too slow for CI.
#
#   scripts/mutate.sh [LIST] [BUILD_DIR]     (defaults: tests/mutants.txt, build-test)
#
# The list holds one change a line, three fields separated by tabs: the file,
# the text as it stands (it must occur exactly once in the file) and the text
# that replaces it; a fourth field, if any, says what the change means.
# "\t", "\n" and "\\" in the texts stand for a tab, a line end and a
# backslash; lines starting with # and blank lines are skipped. The build dir must be configured with
# -DQVR_TESTS=ON. The tests run are chosen by the changed file's directory
# (ctest labels); the thousand-pop-up load test is left out for its length.
# A test that fails runs once more, so that only a change that fails it
# twice counts as noticed: a test that fails now and then under load would
# otherwise pass off a surviving change as killed.
#
# Each changed file is put back as it was after its run, and also when the
# script is interrupted or fails; the files of the list must have no
# uncommitted changes when it starts. Results go to standard output and to
# BUILD_DIR/mutants.log: KILLED (with the first test that failed), SURVIVED,
# NOBUILD (the change does not compile: not counted), BADLINE (the text was
# not found exactly once: not counted).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
list=${1:-$top/tests/mutants.txt}
build=${2:-$top/build-test}
jobs=${QVR_MUTATE_JOBS:-8}
log=$build/mutants.log
[ -f "$list" ] || { echo "no list: $list" >&2; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "not a configured build dir: $build" >&2; exit 2; }

# The files of the list must be as committed: restoring is then a copy back.
files=$(grep -v '^#' "$list" | grep -v '^[[:space:]]*$' | cut -f1 | sort -u)
for f in $files; do
  if ! git -C "$top" diff --quiet HEAD -- "$f"; then
    echo "$f has uncommitted changes; commit or stash them first" >&2
    exit 2
  fi
done

saved=""    # the file currently changed, and its copy
backup=$(mktemp)
restore() {
  if [ -n "$saved" ]; then
    cat "$backup" >"$top/$saved"  # a new mtime: the next build compiles it again
    saved=""
  fi
}
trap 'restore; rm -f "$backup"' EXIT
trap 'echo "interrupted: $top put back" >&2; exit 130' INT TERM HUP

# The ctest labels of the tests that can notice a change in this file: every
# unit test program (a subsystem's change often shows in another's tests: the
# saver's tests read the help index), the end-to-end tests of its part, and
# for the resident host the load tests.
labels_for() {
  local unit='test_platform|test_screen|test_model|test_files|test_help|test_editor|test_menus|test_resident'
  case $1 in
    src/help/*) echo "$unit|e2e_test_help|e2e_test_help_attack|e2e_test_help_edit" ;;
    src/editor/configure_files.cpp | src/files/*) echo "$unit|e2e_test_save_load|e2e_test_save_attack|e2e_test_setup|e2e_test_messages|e2e_test_fatal|e2e_test_wide_terminal" ;;
    src/editor/*) echo "$unit|e2e_test_editor|e2e_test_setup|e2e_test_small_terminal" ;;
    src/resident/*) echo "$unit|e2e_test_resident|e2e_test_resident_keys|e2e_test_resident_output|e2e_test_signals|e2e_test_messages|e2e_test_fatal|e2e_test_setup|e2e_test_keys_handover|e2e_test_demo" ;;
    src/platform/host/*) echo "$unit|test_load|e2e_test_resident|e2e_test_resident_keys|e2e_test_resident_output|e2e_test_actions|e2e_test_slow_work|e2e_test_signals|e2e_test_every_signal|e2e_test_zsh_keys|e2e_test_keys_handover" ;;
    src/platform/replacement_file.cpp) echo "$unit|e2e_test_save_load|e2e_test_save_attack|e2e_test_help_edit" ;;
    *) echo "$unit" ;;
  esac
}

apply() {  # apply N: makes change N; prints its file and what it means, or why not
  python3 - "$list" "$1" "$top" <<'PY'
import sys
lst, n, top = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def unescape(t):
    out, i = [], 0
    while i < len(t):
        if t[i] == '\\' and i + 1 < len(t) and t[i + 1] in 'nt\\':
            out.append({'n': '\n', 't': '\t', '\\': '\\'}[t[i + 1]]); i += 2
        else:
            out.append(t[i]); i += 1
    return ''.join(out)
rows = [l.rstrip('\n').split('\t') for l in open(lst, encoding='latin-1')
        if l.strip() and not l.startswith('#')]
if n == 0:
    print(len(rows)); sys.exit(0)
f, a, b = rows[n - 1][0], unescape(rows[n - 1][1]), unescape(rows[n - 1][2])
what = rows[n - 1][3] if len(rows[n - 1]) > 3 else a + ' -> ' + b
path = top + '/' + f
s = open(path, encoding='latin-1').read()
print(f)
print(what)
if s.count(a) != 1:
    print('found %d times' % s.count(a)); sys.exit(1)
open(path, 'w', encoding='latin-1').write(s.replace(a, b, 1))
PY
}

: >"$log"
report() { echo "$*" | tee -a "$log"; }
killed=0 survived=0 nobuild=0 bad=0
total=$(apply 0)
for n in $(seq 1 "$total"); do
  file=$(grep -v '^#' "$list" | grep -v '^[[:space:]]*$' | sed -n "${n}p" | cut -f1)
  cp "$top/$file" "$backup"
  saved=$file
  if ! out=$(apply "$n"); then
    restore
    report "BADLINE  #$n $(printf '%s' "$out" | tr '\n' ' ')"
    bad=$((bad + 1))
    continue
  fi
  what=$(printf '%s\n' "$out" | sed -n 2p)
  desc="#$n $file: $what"
  labels=$(labels_for "$file")
  # Only the programs those tests run are built again.
  targets="qvr $(printf '%s\n' "${labels//|/$'\n'}" | grep -v '^e2e' | tr '\n' ' ')"
  if ! cmake --build "$build" -j"$jobs" --target $targets >"$build/mutant-build.log" 2>&1 </dev/null; then
    report "NOBUILD  $desc"
    nobuild=$((nobuild + 1))
  else
    out=$(cd "$build" && ctest -j"$jobs" --timeout 120 --stop-on-failure --repeat until-pass:2 -L "^($labels)\$" \
      -E 'ResidentLoad.AThousandPopUps' 2>&1 </dev/null)
    if [ $? -eq 0 ]; then
      report "SURVIVED $desc"
      survived=$((survived + 1))
    else
      first=$(printf '%s\n' "$out" | grep -m1 -E '\*\*\*(Failed|Timeout|Exception)|Failed  ' | sed -e 's/^ *[0-9/]* *Test *#[0-9]*: //' -e 's/ *\.\.\..*//' -e 's/ *# GetParam.*//')
      report "KILLED   $desc  [by ${first:-?}]"
      killed=$((killed + 1))
    fi
  fi
  restore
done

# The build dir made from the tree as it is again.
cmake --build "$build" -j"$jobs" >"$build/mutant-build.log" 2>&1
counted=$((killed + survived))
report "killed $killed of $counted ($((counted ? 100 * killed / counted : 0))%), survived $survived; not built $nobuild, bad lines $bad"
[ "$survived" -eq 0 ]
