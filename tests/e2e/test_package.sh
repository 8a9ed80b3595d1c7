#!/usr/bin/env bash
# The Debian package of this build, unpacked into a scratch root: the
# installed qvr runs from PATH through its link, runs the demo from the
# installed examples wherever it is started, names its installed shell
# functions, and shows help from its own Help File beside its real self.
source "$(dirname "$0")/lib.sh"

build=$(dirname "$QVR")
[ -f "$build/CPackConfig.cmake" ] || { echo "FAIL: no CPackConfig.cmake in $build" >&2; exit 1; }
(cd "$E2E_DIR" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$E2E_DIR/pkg" >"$E2E_DIR/cpack.log" 2>&1) ||
  { cat "$E2E_DIR/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb=$(ls "$E2E_DIR"/pkg/qovantrile_*.deb)
root="$E2E_DIR/root"
dpkg-deb -x "$deb" "$root"

depends=$(dpkg-deb -f "$deb" Depends)
# The terminal libraries are linked in: the program runs on the libvterm it was built with.
if readelf -d "$root/usr/lib/qovantrile/qvr" | grep -E 'NEEDED.*(libvterm|libtermkey|libunibilium)'; then
  echo "FAIL: qvr loads a terminal library at run time" >&2
  exit 1
fi
# Every shared library the program needs comes from a package it depends on.
for lib in $(readelf -d "$root/usr/lib/qovantrile/qvr" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  # A sanitizer build carries the sanitizers' runtimes; no release does.
  case "$lib" in libasan.so* | libubsan.so* | liblsan.so* | libtsan.so*) continue ;; esac
  # Where the loader finds it (ldd, on a normal user's PATH, as ldconfig is not).
  path=$(ldd "$root/usr/lib/qovantrile/qvr" | awk -v l="$lib" '
    p == "" && $1 == l && $2 == "=>" { p = $3 }
    p == "" && substr($1, length($1) - length(l)) == "/" l { p = $1 }  # the loader, by its path
    END { print p }')
  [ -n "$path" ] || { echo "FAIL: $lib not found" >&2; exit 1; }
  pkg=$({ dpkg -S "$path" "$(readlink -f "$path")" 2>/dev/null || true; } | sed -n '1s/:.*//p')
  [ -n "$pkg" ] || { echo "FAIL: no package holds $lib" >&2; exit 1; }
  # Names compared whole and as they are (libstdc++6 holds regex characters).
  tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$pkg" ||
    { echo "FAIL: Depends lacks $pkg (for $lib): $depends" >&2; exit 1; }
done
for f in usr/lib/qovantrile/qvr usr/lib/qovantrile/qv.qvh usr/lib/qovantrile/qv.qvx usr/share/qovantrile/examples/demo.qvc \
         usr/share/qovantrile/examples/demo.qvh usr/share/qovantrile/examples/demo.qvx usr/share/qovantrile/shell/qvr.bash \
         usr/share/qovantrile/shell/qvr.zsh usr/share/man/man1/qvr.1; do
  [ -f "$root/$f" ] || { echo "FAIL: $f not in the package" >&2; exit 1; }
done
[ "$(readlink "$root/usr/bin/qvr")" = ../lib/qovantrile/qvr ] ||
  { echo "FAIL: usr/bin/qvr is not the link to the program" >&2; exit 1; }

# The installed program, and only it, on PATH.
QVR="$root/usr/bin/qvr"
e2e_start 80 25
# Its help names the shell functions where they are installed.
usage=$("$QVR" --help)
for f in qvr.bash qvr.zsh; do
  grep -qF "source $root/usr/share/qovantrile/shell/$f" <<<"$usage" ||
    { echo "FAIL: qvr --help does not name the installed $f:"; echo "$usage"; exit 1; } >&2
done
# The demo from the installed examples, run from a directory that has none.
e2e_text "ls; echo \"found=\$(type -p qvr)\""; e2e_keys Enter
e2e_wait "^found=$root/usr/bin/qvr"
e2e_text 'qvr demo; echo "exit=$?"'; e2e_keys Enter
e2e_wait 'Press Return'
e2e_keys Enter
e2e_wait 'Demo Menu'
# The installed program's own help, from qv.qvh beside its real self: the
# bar starts on the last row.
e2e_keys Left
e2e_wait 'HELP on \{SECOND MENU\}'
e2e_expect 'Opens the Second menu'
e2e_keys Escape
e2e_wait_gone 'HELP on'
e2e_quit 0
e2e_pass
