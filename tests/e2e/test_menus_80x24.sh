#!/usr/bin/env bash
# At 80x24, the most common default size: the menus show and work; a box at
# the bottom shows whole (the display leaves out the model's clear first row),
# a box at the top too (it leaves out the last).
source "$(dirname "$0")/lib.sh"

e2e_start 80 24
e2e_text 'echo before-qvr'; e2e_keys Enter
e2e_wait '^before-qvr'
e2e_text 'qvr; echo "exit=$?"'; e2e_keys Enter

e2e_wait 'Press Return \(NON-TSR MODE\)'
e2e_expect ! 'video must be'
line=$(e2e_line_of 'Press Return')
[ "$line" -eq 12 ] || { echo "FAIL: start-up row on line $line, not 12" >&2; exit 1; }

e2e_keys Enter
e2e_wait '<s> \(☻\) Second Menu'
for i in 1 2 3 4 5 6 7 8 9; do e2e_expect "<$i> Opt-$i"; done
e2e_keys s
e2e_wait '<h> \(☻\) Hot Key \[F10\]'
e2e_keys f
e2e_wait '<s> \(☻\) Second Menu'
e2e_keys 3
e2e_wait 'Cho3-9'
e2e_keys r
e2e_wait '<s> \(☻\) Second Menu'

# Bottom left: the bottom frame on the model's last row, the terminal's last line.
e2e_keys C-Right; e2e_keys C-Right
e2e_wait_line '╚' 23
e2e_expect 'Menu Name'
e2e_expect '<1> Opt-1'
# Top left: the top frame on the first line.
e2e_keys C-Right; e2e_keys C-Right; e2e_keys C-Right
e2e_wait_line 'Menu Name' 0
e2e_expect '<s> \(☻\) Second Menu'

e2e_quit
e2e_expect '^before-qvr'
e2e_expect ! 'Menu Name'
e2e_pass
