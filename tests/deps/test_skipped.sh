#!/usr/bin/env bash
# scripts/skipped.sh names each skipped test of a ctest log with its reason:
# a unit test's (after GoogleTest's "Skipped" line) and an end-to-end test's
# ("SKIP: ..."), and no test that passed or failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/Testing/Temporary"
cat > "$dir/Testing/Temporary/LastTest.log" <<'LOG'
1/4 Testing: Files/Unreadable.IsNamed/NoRead  # GetParam() = NoRead
Output:
----------------------------------------------------------
[ RUN      ] Files/Unreadable.IsNamed/NoRead
/src/tests/files/test_dialogs.cpp:135: Skipped
root reads it anyway
[  SKIPPED ] Files/Unreadable.IsNamed/NoRead (23 ms)
<end of output>
Test Pass Reason:
Skip regular expression found in output. Regex=[\[  SKIPPED \]]
2/4 Testing: Plain.Passes
Output:
----------------------------------------------------------
SKIP: words in a passing test's output are not its reason
PASS: passes.sh
<end of output>
Test Passed.
3/4 Testing: e2e_test_latin1
Output:
----------------------------------------------------------
SKIP: the locale en_US.ISO-8859-1 is not there
<end of output>
Test Passed.
4/4 Testing: Plain.Fails
Output:
----------------------------------------------------------
/src/x.cpp:1: Failure
<end of output>
Test Failed.
LOG
got=$(bash "$here/../../scripts/skipped.sh" "$dir")
want='2 skipped, and why:
  Files/Unreadable.IsNamed/NoRead: root reads it anyway
  e2e_test_latin1: the locale en_US.ISO-8859-1 is not there'
[ "$got" = "$want" ] || { echo "FAIL: got:"; echo "$got"; exit 1; }
echo "PASS: test_skipped.sh"
