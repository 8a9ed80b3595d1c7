#!/usr/bin/env bash
# In a 120x40 terminal the 80x25 screen is centred.
source "$(dirname "$0")/lib.sh"

e2e_start 120 40
e2e_text 'qvr; echo "exit=$?"'; e2e_keys Enter
e2e_wait 'Press Return \(NON-TSR MODE\)'
# 80x25 centred in 120x40: offset 20 columns, 7 rows; the start-up row sits on line 12 + 7.
line=$(e2e_line_of 'Press Return')
[ "$line" -eq 19 ] || { echo "FAIL: start-up row on line $line, not 19" >&2; e2e_screen >&2; exit 1; }
e2e_keys Enter
e2e_wait 'Menu Name'
# Ctrl-Right: the right frame in column 79 of the 80x25 area, i.e. terminal column 99.
e2e_keys C-Right
e2e_wait_col '╗' 99
e2e_keys C-Left
e2e_wait_col '╗' 72

# A resize redraws the 80x25 area centred in the new size (offset 10, 2).
e2e_tmux resize-window -t "$E2E_SESSION" -x 100 -y 30
e2e_wait_col '╗' 62
[ "$(e2e_line_of '<s> \(☻\) Second Menu')" -eq $((2 + 18)) ] || { echo "FAIL: not re-centred"; e2e_screen; exit 1; }
e2e_quit
e2e_pass
