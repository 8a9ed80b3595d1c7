#!/usr/bin/env bash
# Help in the real terminal: Left arrow on a row of the system's own shows its
# record from qv.qvh beside the program, with the view footer and the Exact
# Help switch; Left arrow on an Option of the demo shows the demo's own help.
source "$(dirname "$0")/lib.sh"

e2e_start 80 25

# A fresh start: the Utilities menu through the Second menu.
e2e_open_utilities 'qvr; echo "exit=$?"'
# The bar starts on the last row; Home and Down put it on Save Configure.
e2e_keys Home Down Left
e2e_wait 'HELP on \{SAVE CONFIGURE\}'
e2e_expect '\{Save Configure\}'
e2e_expect 'Saves your menu into the Configure file'
e2e_expect 'i=INDEX │ f=FIND │ t=TOP │ ─►=AGAIN │ ◄─=NEXT │ x=\(OFF\)'
e2e_keys x
e2e_wait 'x=\(ON\)'
e2e_expect 'HELP on \{SAVE CONFIGURE\}'
# Left arrow on the end mark: the next topic of the index.
e2e_keys Left
e2e_wait 'HELP on \{LOAD CONFIGURE\}'
# Esc closes the viewer; a help request ends the Utilities menu.
e2e_keys Escape
e2e_wait_gone 'HELP on'
e2e_wait '<h> \(☻\) Hot Key'
# The Exact Help row names the state the viewer left.
e2e_keys u
e2e_wait 'Exact Help \(ON\)'
e2e_keys r
e2e_wait '<h> \(☻\) Hot Key'
e2e_keys Escape
e2e_wait '<s> \(☻\) Second Menu'
e2e_quit

# The demo: its first Option's record from demo.qvh beside demo.qvc.
e2e_text "clear; cd '$E2E_SOURCE_DIR' && qvr examples/demo; echo \"exit=\$?\""; e2e_keys Enter
e2e_wait 'Press Return'
e2e_keys Enter
e2e_wait '═Demo Menu═'
e2e_keys Home Left
e2e_wait 'HELP on \{GIT\}'
e2e_expect '\{Git\}'
e2e_expect 'Everyday git commands for the repository'
e2e_keys Escape
e2e_wait_gone 'HELP on'
e2e_wait '<s> \(☻\) Second Menu'
e2e_quit
e2e_pass
