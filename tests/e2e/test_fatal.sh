#!/usr/bin/env bash
# The fatal ways out: a file that is not a Configure, and a terminal made too
# small while the menus run. Each ends with status 1 and the terminal usable.
source "$(dirname "$0")/lib.sh"

e2e_start 80 25
printf 'not a configure\r\n9\r\n' > "$E2E_DIR/work/bad.qvc"
e2e_text 'qvr bad; echo "exit=$?"'; e2e_keys Enter
e2e_wait '\[bad\.qvc\] Not a Ver 2\.0 Configure'
e2e_expect ! 'Press Return'
e2e_keys Enter
e2e_wait '^exit=1'
e2e_text 'echo usable'; e2e_keys Enter
e2e_wait '^usable'

# Shrunk below 80 columns while a menu waits: the next box ends the program.
e2e_text 'clear; qvr; echo "exit=$?"'; e2e_keys Enter
e2e_wait 'Press Return'
e2e_keys Enter
e2e_wait 'Menu Name'
e2e_tmux resize-window -t "$E2E_SESSION" -x 70 -y 25
e2e_keys s
e2e_wait '^exit=1'
e2e_expect 'video must be in 80 column txt mode'
e2e_text 'echo usable-again'; e2e_keys Enter
e2e_wait '^usable-again'
e2e_pass
