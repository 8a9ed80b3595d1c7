#!/usr/bin/env bash
# Size (Options), Save Configure under a new name, then start qvr with that name.
source "$(dirname "$0")/lib.sh"

e2e_start 80 25
# Second menu, Utilities, Size (Options): five Options.
e2e_open_utilities 'qvr; echo "exit=$?"'
e2e_keys o
e2e_wait 'Enter Number of Desired Options'
e2e_keys Down; e2e_text 5; e2e_keys Enter
e2e_wait '<h> \(☻\) Hot Key \[F10\]'
e2e_expect '<5> Opt-5'
e2e_expect ! 'Opt-6'

# Utilities, Save Configure, a new name.
e2e_keys u
e2e_wait 'UTILITIES'
e2e_keys s
e2e_wait 'Save Current Configure'
e2e_keys Down; e2e_text NEWMENU; e2e_keys Enter
e2e_wait 'Save Configure as \[C:.*NEWMENU\.qvc\]'
e2e_keys c
e2e_wait '<h> \(☻\) Hot Key \[F10\]'
e2e_keys Escape
e2e_wait '<s> \(☻\) Second Menu'
e2e_quit

work=$E2E_DIR/work
for f in NEWMENU.qvc NEWMENU.qvh NEWMENU.qvx; do
  [ -f "$work/$f" ] || { echo "FAIL: $f was not written"; ls -la "$work"; exit 1; }
done
head -c 14 "$work/NEWMENU.qvc" | od -c | grep -q '!   !   q   v   c   -   v   2   .   0   !   !  \\r  \\n' || {
  echo "FAIL: NEWMENU.qvc does not start with the version line and CR LF"; head -3 "$work/NEWMENU.qvc" | od -c; exit 1; }
[ "$(sed -n 2p "$work/NEWMENU.qvc" | tr -d '\r')" = 5 ] || { echo "FAIL: the saved OptionCount is not 5"; exit 1; }

# Give the saved Configure its own title, then start qvr with its name.
sed -i 's/^Menu Name\r$/My Tools\r/' "$work/NEWMENU.qvc"
e2e_text 'clear; qvr NEWMENU; echo "exit=$?"'; e2e_keys Enter
e2e_wait 'Press Return'
e2e_keys Enter
e2e_wait 'My Tools'
e2e_expect '<5> Opt-5'
e2e_expect ! 'Opt-6'
e2e_keys s
e2e_wait '<h> \(☻\) Hot Key \[F10\]'
e2e_keys f
e2e_wait '<s> \(☻\) Second Menu'
e2e_quit

# From another directory, the Configure is found where its Help File is found along PATH.
mkdir -p "$E2E_DIR/elsewhere"
e2e_text "clear; cd '$E2E_DIR/elsewhere'; PATH=\"$work:\$PATH\" qvr newmenu; echo \"exit=\$?\""; e2e_keys Enter
e2e_wait 'Press Return'
e2e_keys Enter
e2e_wait 'My Tools'
e2e_keys s
e2e_wait '<u> \(☻\) Utilities'
e2e_keys u
e2e_wait "Save Configure \[C:.*work\\\\newmenu\.qvc\]"
e2e_keys r
e2e_wait '<h> \(☻\) Hot Key'
e2e_keys Escape
e2e_wait '<s> \(☻\) Second Menu'
e2e_quit
e2e_pass
