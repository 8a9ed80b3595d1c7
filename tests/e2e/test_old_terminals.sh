#!/usr/bin/env bash
# Old terminal types: vt100 (terminfo strings with delays in them, no
# alternate screen) draws clean boxes and leaves a clear screen; dumb (no
# cursor addressing) is refused with one line before anything is drawn.
source "$(dirname "$0")/lib.sh"

e2e_start 80 25
e2e_text 'TERM=vt100 qvr; echo "exit=$?"'; e2e_keys Enter
e2e_wait 'Press Return \(NON-TSR MODE\)'
e2e_expect ! '\$<'
# The frame is whole: its top and bottom rows end in their corners.
e2e_expect '╔═+Qovantrile v4\.0═+╗'
e2e_expect '╚═+Qovantrile v4\.0═+╝'
e2e_keys Enter
e2e_wait '<q> \(☻\) Quit'
e2e_expect ! '\$<'
e2e_expect '╚═+Qovantrile v4\.0═+╝'
e2e_quit 0
# Without an alternate screen what was drawn is cleared.
e2e_expect ! 'Menu Name|Qovantrile'

e2e_text 'clear; echo before-dumb; TERM=dumb qvr; echo "exit=$?"'; e2e_keys Enter
e2e_wait '^exit=1'
e2e_expect '^before-dumb'
e2e_expect '^qvr: the terminal \(TERM=dumb\) cannot move its cursor'
e2e_expect ! 'Qovantrile|Will quit'
e2e_pass
