#!/usr/bin/env bash
# The house, checked from the includes: lists, room by room, the rooms each
# one's includes reach, and fails on an include that runs up (to a room the
# including room does not stand on, directly or through the rooms below it),
# on a directory of src/ that is no room, and on rooms that stand on each
# other. The rooms and what each stands on are read from the qv_room lines of
# CMakeLists.txt, so the build and this check hold one house.
#
#   scripts/layers.sh [TOP]      (default: the checkout this script is in)
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"

rooms=$(grep -E '^qv_room\(' CMakeLists.txt | sed -E 's/^qv_room\(//; s/\).*$//')
[ -n "$rooms" ] || { echo "layers: no qv_room lines in $top/CMakeLists.txt" >&2; exit 2; }

# Every directory of src/ that holds code, and the file each include is in.
dirs=$(find src -mindepth 2 -type f \( -name '*.cpp' -o -name '*.h' \) -printf '%h\n' | sed 's|^src/||' | sort -u)
includes=$(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
             $(find src -mindepth 2 -type f \( -name '*.cpp' -o -name '*.h' \) | sort) || true)

awk -v rooms="$rooms" -v dirs="$dirs" -v includes="$includes" '
function below(r, b,   i, n, parts) {  # true when r stands on b, directly or not
  if (seen[r, b] != "") return seen[r, b]
  seen[r, b] = 0
  n = split(on[r], parts, " ")
  for (i = 1; i <= n; i++)
    if (parts[i] == b || below(parts[i], b)) { seen[r, b] = 1; break }
  return seen[r, b]
}
BEGIN {
  bad = 0
  n = split(rooms, lines, "\n")
  for (i = 1; i <= n; i++) {
    k = split(lines[i], w, " ")
    room = w[1]; order[++count] = room; roomOf[w[2]] = room; dirOf[room] = w[2]; on[room] = ""
    for (j = 3; j <= k; j++) if (w[j] != "ON") on[room] = on[room] " " w[j]
  }
  for (i = 1; i <= count; i++) {
    r = order[i]
    k = split(on[r], w, " ")
    for (j = 1; j <= k; j++) {
      if (!(w[j] in dirOf)) { printf "layers: %s stands on %s, which is no room\n", r, w[j]; bad = 1 }
      else if (below(w[j], r)) { printf "layers: %s and %s stand on each other\n", r, w[j]; bad = 1 }
    }
  }
  n = split(dirs, d, "\n")
  for (i = 1; i <= n; i++)
    if (d[i] != "" && !(d[i] in roomOf)) { printf "layers: src/%s is in no room (add a qv_room line)\n", d[i]; bad = 1 }
  n = split(includes, inc, "\n")
  for (i = 1; i <= n; i++) {
    if (inc[i] == "") continue
    # file:line:  #include "dir/name.h"
    file = inc[i]; sub(/:.*/, "", file)
    line = inc[i]; sub(/^[^:]*:/, "", line); where = line; sub(/:.*/, "", where)
    target = line; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
    from = file; sub(/^src\//, "", from); sub(/\/[^\/]*$/, "", from)
    to = target; if (to !~ /\//) to = from; else sub(/\/[^\/]*$/, "", to)
    r = roomOf[from]; t = roomOf[to]
    if (t == "") { printf "%s:%s: includes %s, which is in no room\n", file, where, target; bad = 1; continue }
    if (t == r) continue
    reach[r, t] = 1
    if (!below(r, t)) {
      printf "%s:%s: includes %s: %s does not stand on %s (the include runs up)\n", file, where, target, r, t
      bad = 1
    }
  }
  for (i = 1; i <= count; i++) {
    r = order[i]; list = ""
    for (j = 1; j <= count; j++) if ((r, order[j]) in reach) list = list " " order[j]
    printf "%-12s src/%-20s stands on:%s\n", r, dirOf[r], (on[r] == "" ? " nothing" : on[r])
    printf "%-12s %-24s includes:%s\n", "", "", (list == "" ? " none" : list)
  }
  if (bad) { print "layers: an include or a room runs up the house (above)"; exit 1 }
  print "layers: every include runs down"
}'
