#!/usr/bin/env bash
# A person runs qvr at 80x25, walks the menus, moves the boxes and quits.
source "$(dirname "$0")/lib.sh"

e2e_start 80 25
e2e_text 'echo before-qvr'; e2e_keys Enter
e2e_wait '^before-qvr'
e2e_text 'qvr; echo "exit=$?"'; e2e_keys Enter

# The start-up box, centred, holding the foreground status line.
e2e_wait 'Qovantrile v4\.0'
e2e_expect 'Press Return \(NON-TSR MODE\)'
line=$(e2e_line_of 'Press Return')
[ "$line" -eq 12 ] || { echo "FAIL: start-up row on line $line, not 12" >&2; exit 1; }

e2e_keys Enter
e2e_wait 'Menu Name'
for i in 1 2 3 4 5 6 7 8 9; do e2e_expect "<$i> Opt-$i"; done
e2e_expect '<c> \(☻\) Configure'
e2e_expect '<q> \(☻\) Quit'
e2e_expect '<u> \(☻\) Unload'
e2e_expect '<s> \(☻\) Second Menu'

# Colours: the rows yellow on blue, the bar (last row) black on cyan.
e2e_screen -e | grep -F 'Opt-1' | grep -q $'\e\\[[0-9;]*\\(93\\|33;1\\|1;33\\)' || {
  echo "FAIL: the First menu's rows are not yellow"; e2e_screen -e | grep -F Opt-1 | cat -v; exit 1; }
e2e_screen -e | grep -F 'Second Menu' | grep -q $'\e\\[[0-9;]*46' || {
  echo "FAIL: the bar on the last row is not on cyan"; e2e_screen -e | grep -F 'Second Menu' | cat -v; exit 1; }

# The Second menu and back.
e2e_keys s
e2e_wait '<h> \(☻\) Hot Key \[F10\]'
e2e_expect '<f> \(☻\) First Menu'
e2e_keys f
e2e_wait '<s> \(☻\) Second Menu'

# The Choice menu of Opt-3.
e2e_keys 3
e2e_wait 'Cho3-9'
for i in 1 2 3 4 5 6 7 8 9; do e2e_expect "<$i> Cho3-$i"; done
e2e_expect '<r> Return'
e2e_keys r
e2e_wait '<s> \(☻\) Second Menu'

# Ctrl-Right moves the boxes to the right edge; Ctrl-Left brings them back.
e2e_keys C-Right
e2e_wait_col '╗' 79
e2e_keys C-Left
e2e_wait_col '╗' 52
e2e_expect 'Menu Name'

# Esc asks; r returns; Esc again and q ends with status 0 and the shell as before.
e2e_keys Escape
e2e_wait 'Will quit Qovantrile\.'
e2e_keys r
e2e_wait '<s> \(☻\) Second Menu'
e2e_quit
e2e_expect '^before-qvr'
e2e_expect ! 'Menu Name'
e2e_pass
