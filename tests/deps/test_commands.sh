#!/usr/bin/env bash
# Every program an end-to-end test calls comes from a package that
# scripts/install-deps.sh installs, or one of theirs depends on, or one that
# every Debian system has (Essential, or of priority required). A test must
# not pass only because the machine it was written on had the program.
# It looks at the programs this machine has: a word of the tests that names
# none is no command here (it is in a message), and a missing program the
# tests call fails those tests themselves.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
# The tests to look at and the list of packages may be given (the check of
# this check gives them); by default the end-to-end tests and install-deps'.
e2e=${1:-$top/tests/e2e}
list=${2:-}

# The packages install-deps gives, with all they depend on, and the base system.
allowed=$(
  { if [ -n "$list" ]; then cat "$list"; else "$top/scripts/install-deps.sh" --list; fi | sed 's/^/+ /'
    dpkg-query -W -f='${db:Status-Abbrev}\t${Package}\t${Essential}\t${Priority}\t${Pre-Depends}, ${Depends}\n'
  } | awk -F'\t' '
    /^\+ / { want[substr($0, 3)] = 1; next }
    $1 !~ /^ii/ { next }
    { if ($3 == "yes" || $4 == "required") want[$2] = 1
      n = split($5, d, /[,|]/)
      for (i = 1; i <= n; i++) { x = d[i]; sub(/^ +/, "", x); sub(/[ :(].*/, "", x); if (x != "") deps[$2] = deps[$2] " " x } }
    END {
      for (p in want) queue[++q] = p
      while (q > 0) {
        p = queue[q--]; if (p in seen) continue; seen[p] = 1
        n = split(deps[p], d, " "); for (i = 1; i <= n; i++) if (!(d[i] in seen)) queue[++q] = d[i]
      }
      for (p in seen) print p
    }')

# The test scripts' own functions, and the program under test.
own=" qvr $(sed -nE 's/^[ \t]*([A-Za-z_][A-Za-z0-9_]*)\(\).*/\1/p' "$e2e"/*.sh | tr '\n' ' ') "

path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
declare -A where=() prog=()
while read -r at word; do
  [ -z "${where[$word]:-}" ] || continue
  [[ "$own" != *" $word "* ]] || continue
  case $(type -t "$word" || true) in builtin | keyword) continue ;; esac
  p=$(PATH=$path command -v "$word" 2>/dev/null) || continue
  [[ $p == /* ]] || continue
  where[$word]=${at%:} prog[$word]=$p
done < <(awk -f "$top/tests/deps/commands.awk" "$e2e"/*.sh | sed "s|^$e2e/||")

# The package that holds each program, under any of its names (the merged
# /usr, a link such as an alternative), asked of dpkg at once.
declare -A names=() owner=()
for word in "${!prog[@]}"; do
  for p in "${prog[$word]}" "$(readlink -f "${prog[$word]}")"; do
    for q in "$p" "${p#/usr}" "/usr$p"; do names[$q]=1; done
  done
done
while IFS= read -r line; do
  owner[${line#*: }]=${line%%[:,]*}
done < <(dpkg -S "${!names[@]}" 2>/dev/null | grep -E '^[^ ]+(, [^ ]+)*: /' || true)

status=0 checked=0
for word in "${!prog[@]}"; do
  pkg=""
  for p in "${prog[$word]}" "$(readlink -f "${prog[$word]}")"; do
    for q in "$p" "${p#/usr}" "/usr$p"; do
      [ -z "${owner[$q]:-}" ] || { pkg=${owner[$q]}; break 2; }
    done
  done
  checked=$((checked + 1))
  if [ -z "$pkg" ]; then
    echo "FAIL: ${where[$word]} calls $word (${prog[$word]}), which no package holds" >&2
    status=1
  elif ! grep -qxF "$pkg" <<<"$allowed"; then
    echo "FAIL: ${where[$word]} calls $word (${prog[$word]}, from $pkg), which scripts/install-deps.sh does not install" >&2
    status=1
  fi
done
[ "$checked" -gt 0 ] || { echo "FAIL: found no command in the tests" >&2; exit 1; }
[ "$status" = 0 ] && echo "PASS: the $checked programs the end-to-end tests call are all installed by scripts/install-deps.sh"
exit $status
