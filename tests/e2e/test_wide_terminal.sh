#!/usr/bin/env bash
# In a 120x40 terminal the 80x25 screen is centred; in a 200x60 one a
# command's output stands in that same place, under the menus.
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

# 200x60: the screen at column 60, line 17. The command's output (24 lines of
# 79 digits) starts at its top left corner, and the pause marker's box stands
# over its bottom right (columns 77 to 79, rows 22 to 24), as at 80x25.
e2e_tmux resize-window -t "$E2E_SESSION" -x 200 -y 60
e2e_configure wide 'Rows|16|0|seq -f %079g 24|'
# (tmux hands a pane its new size a moment after the resize.)
e2e_text 'until [ "$(stty size)" = "60 200" ]; do sleep 0.05; done; clear'; e2e_keys Enter
e2e_open_choices 'qvr wide; echo "exit=$?"' '<1> Rows'
e2e_keys 1
e2e_wait '☻'
e2e_wait_line '0{78}1( |$)' 17
e2e_wait_col '0{78}1( |$)' 60
e2e_wait_col '0{77}22( |$)' 60
[ "$(e2e_line_of '0{77}22( |$)')" -eq $((17 + 21)) ] || { echo "FAIL: the output's 22nd line not on line 38"; e2e_screen; exit 1; }
e2e_wait_col '☻' $((60 + 78))
[ "$(e2e_line_of '☻')" -eq $((17 + 23)) ] || { echo "FAIL: the pause marker not on line 40"; e2e_screen; exit 1; }
# Nothing of the output outside the screen's place.
e2e_expect ! '^ {0,59}0'
e2e_keys Enter
e2e_wait 'E2E Menu'
e2e_wait_col '0{78}1( |$)' 60
e2e_quit
e2e_pass
