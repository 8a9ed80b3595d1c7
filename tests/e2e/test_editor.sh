#!/usr/bin/env bash
# The Configure editor as a person uses it: the Master Screen from configure
# mode, the Action, Code-1 typed with special keys (Shift-Backspace as the
# kitty keyboard protocol reports it, and Ctrl-Backspace, which stands for it,
# as tmux reports it and as a terminal without modifier reporting sends it),
# the Choice renamed, then saved under a new name and started again.
source "$(dirname "$0")/lib.sh"

e2e_start 80 25
e2e_run_qvr

e2e_keys c
e2e_wait 'Switch to configure mode'

# Step by Step: the Option names in yellow on green, then the Choice names of
# an Option, moved with GOTO ("12": the last character counts) and Previous.
e2e_keys s
e2e_wait '\{\} Option Names for \{Menu Name\}'
e2e_wait '<s> \(☻\) Next Step'
e2e_screen -e | grep -F $'\e[93m\e[42m' | grep -qF '{} Option Names for {Menu Name}' || {
  echo "FAIL: the Option names are not yellow on green"; e2e_screen -e | cat -v; exit 1; }
e2e_screen -e | grep -qF $'\e[5m\e[97m\e[41m{CONFIGURE #1}' || {
  echo "FAIL: the footer {CONFIGURE #1} does not blink"; e2e_screen -e | cat -v; exit 1; }
e2e_keys s
e2e_wait '\{1\} Choice Name for \{Opt-1\}'
e2e_keys g
e2e_wait 'Enter Option \{ex:1\}'
e2e_text 2; e2e_keys Enter
e2e_wait '\{2\} Choice Name for \{Opt-2\}'
e2e_wait '<s> \(☻\) Next Step'
e2e_keys p
e2e_wait '\{1\} Choice Name for \{Opt-1\}'
e2e_keys Escape
e2e_wait '\{\} Option Names for \{Menu Name\}'
e2e_keys Escape
e2e_wait 'Switch to configure mode'

e2e_keys m
e2e_wait '\{1\\1\} Settings for \{Opt-1\\Cho1-1\}'
e2e_wait '<r> \(☻\) Return'
# Light cyan on brown, the screen's tag blinking white on red in the footer.
e2e_screen -e | grep -F $'\e[96m\e[43m' | grep -qF '{1\1} Settings for {Opt-1\Cho1-1}' || {
  echo "FAIL: the Master Screen is not light cyan on brown"; e2e_screen -e | cat -v; exit 1; }
e2e_screen -e | grep -qF $'\e[5m\e[97m\e[41m{CONFIGURE #3}' || {
  echo "FAIL: the footer {CONFIGURE #3} does not blink"; e2e_screen -e | cat -v; exit 1; }

# The Action: Keystrokes to Keyboard Buffer.
e2e_keys a
e2e_wait '<i> \(☻\) Code as DOS Command \(quit\)'
e2e_keys g
e2e_wait 'Action \[Keystrokes to Keyboard Buffer\]'

# Code-1: "ls", special keys on (Shift-Backspace as the kitty keyboard
# protocol reports it), Enter recorded, special keys off (Ctrl-Backspace, the
# substitute for Shift-Backspace), Enter.
e2e_keys 5
e2e_wait 'Turn special keys ON'
e2e_wait '\{CONFIGURE #3e\}'
e2e_wait '\[0/0\]'
e2e_text ls
e2e_wait '\[2/2\]'
e2e_keys -H 1b 5b 31 32 37 3b 32 75
e2e_wait 'Turn special keys OFF'
e2e_keys Enter
e2e_wait 'ls\{RETURN\}'
e2e_wait '\[3/3\]'
e2e_keys C-BSpace
e2e_wait 'Turn special keys ON '
e2e_expect '\[3/3\]'
# The byte a terminal without modifier reporting sends for Ctrl-Backspace
# (^H where Backspace sends ^?) does the same: on, and off again.
e2e_keys -H 08
e2e_wait 'Turn special keys OFF'
e2e_keys -H 08
e2e_wait 'Turn special keys ON '
e2e_expect '\[3/3\]'
e2e_keys Enter
e2e_wait 'Enter Code-1 \[ls♪\]'

# The Choice renamed; its key kept by an empty answer.
e2e_keys 3
e2e_wait 'Choice Name for \{Opt-1\\Cho1-1\}'
e2e_keys Down; e2e_text Listing; e2e_keys Enter
e2e_wait 'Select key \{Opt-1\\Listing\}'
e2e_keys Down Enter
e2e_wait 'Choice Name/<Key> \[<1> Listing\]'
e2e_keys r
e2e_wait 'Switch to configure mode'
e2e_keys r
e2e_wait '<s> \(☻\) Second Menu'

# Saved under a new name.
e2e_keys s
e2e_wait '<u> \(☻\) Utilities'
e2e_keys u
e2e_wait 'UTILITIES'
e2e_keys s
e2e_wait 'Save Current Configure'
e2e_keys Down; e2e_text EDITED; e2e_keys Enter
e2e_wait 'Save Configure as \[C:.*EDITED\.qvc\]'
e2e_keys c
e2e_wait '<h> \(☻\) Hot Key \[F10\]'
e2e_keys f
e2e_wait '<s> \(☻\) Second Menu'
e2e_quit

work=$E2E_DIR/work
[ -f "$work/EDITED.qvc" ] || { echo "FAIL: EDITED.qvc was not written"; ls -la "$work"; exit 1; }
grep -q $'^ls{RETURN}\r$' "$work/EDITED.qvc" || {
  echo "FAIL: the saved file lacks Code-1's text form"; cat -A "$work/EDITED.qvc" | head -30; exit 1; }
grep -q $'^Listing\r$' "$work/EDITED.qvc" || { echo "FAIL: the saved file lacks the new name"; exit 1; }

# Started again with that name: the renamed Choice is there.
e2e_run_qvr 'clear; qvr EDITED'
e2e_keys 1
e2e_wait '<1> Listing'
e2e_expect '<2> Cho1-2'
e2e_keys Escape
e2e_wait '<s> \(☻\) Second Menu'
e2e_quit
e2e_pass
