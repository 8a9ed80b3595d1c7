#!/usr/bin/env bash
# The check of the tests' programs fails, naming the program and where it is
# called, when a test calls one that the package list lacks: here less and
# vim typed into a shell, as the resident test does, with a list that has
# neither.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for p in less vim; do
  command -v "$p" >/dev/null || { echo "SKIP: $p is not installed here, so no package holds it to compare"; exit 77; }
done
cat > "$dir/test_fixture.sh" <<'SH'
helper() { e2e_keys Enter; }
e2e_text 'seq 1 100 | less'; helper
e2e_text "vim -u NONE demo.txt"; e2e_keys Enter
SH
"$here/../../scripts/install-deps.sh" --list | grep -vxE 'less|vim' > "$dir/list"
status=0
out=$(bash "$here/test_commands.sh" "$dir" "$dir/list" 2>&1) || status=$?
[ "$status" = 1 ] || { echo "FAIL: status $status, not 1: $out"; exit 1; }
grep -q '^FAIL: test_fixture.sh:2 calls less (.*from less)' <<<"$out" || { echo "FAIL: less not named: $out"; exit 1; }
grep -q '^FAIL: test_fixture.sh:3 calls vim (.*from vim)' <<<"$out" || { echo "FAIL: vim not named: $out"; exit 1; }
# seq is the base system's, helper the script's own: neither is named.
! grep -qE 'calls (seq|helper|e2e_)' <<<"$out" || { echo "FAIL: named what needs no package: $out"; exit 1; }
# With them listed it passes.
"$here/../../scripts/install-deps.sh" --list > "$dir/list"
bash "$here/test_commands.sh" "$dir" "$dir/list" >/dev/null || { echo "FAIL: the full list fails"; exit 1; }
echo "PASS: test_commands_fault.sh"
