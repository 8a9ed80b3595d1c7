#!/usr/bin/env bash
# A terminal of 79 columns: the message, exit status 1, the terminal usable afterwards.
source "$(dirname "$0")/lib.sh"

e2e_start 79 25
e2e_text 'qvr; echo "exit=$?"'; e2e_keys Enter
e2e_wait '^exit=1'
e2e_expect '^video must be in 80 column txt mode: terminal 79x25, needs 80x24 or larger$'
e2e_text 'echo still-usable'; e2e_keys Enter
e2e_wait '^still-usable'
e2e_pass
