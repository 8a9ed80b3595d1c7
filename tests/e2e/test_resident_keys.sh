#!/usr/bin/env bash
# Keystroke Choices of the demo Configure typed into the hosted bash, and a
# Hot Key from the command line (Alt-F5: no start-up box, F10 then reaches
# the program underneath).
source "$(dirname "$0")/lib.sh"

e2e_start 80 25
cp "$E2E_SOURCE_DIR/examples/demo.qvc" "$E2E_SOURCE_DIR/examples/demo.qvh" "$E2E_SOURCE_DIR/examples/demo.qvx" "$E2E_DIR/work/"

e2e_text 'qvr demo /r; echo "exit=$?"'; e2e_keys Enter
e2e_wait 'Press return  \(TSR MODE Hot key--> F10\)'
e2e_keys Enter
e2e_wait '^e2e\$ ?$'

# Type > Grep: "grep -rn ''" with the cursor moved left into the quotes.
e2e_keys F10
e2e_wait 'Demo Menu'
e2e_keys t
e2e_wait '<3> Grep'
e2e_keys 3
e2e_wait_gone 'Demo Menu'
e2e_wait "^e2e\\$ grep -rn ''$"
# The cursor stands between the quotes: what is typed now goes there.
e2e_text 'needle'
e2e_wait "^e2e\\$ grep -rn 'needle'$"
e2e_keys C-u C-k
# Type > Home: "cd ~{RETURN}": the command runs.
e2e_text 'clear'; e2e_keys Enter
e2e_wait_gone 'grep'
e2e_keys F10
e2e_wait 'Demo Menu'
e2e_keys t
e2e_wait '<1> Home'
e2e_keys 1
e2e_wait_gone 'Demo Menu'
e2e_wait '^e2e\$ cd ~$'
e2e_text 'echo "at:$PWD"'; e2e_keys Enter
e2e_wait "^at:$E2E_DIR/home\$"
# Help > About: a help page over the shell; the First menu after it, and Esc
# gives back the screen as it was.
e2e_text 'cd ../work; clear; ls -la'; e2e_keys Enter
e2e_wait 'demo\.qvx'
e2e_screen -e > "$E2E_DIR/before"
e2e_keys F10
e2e_wait 'Demo Menu'
e2e_keys e
e2e_wait '<1> About'
e2e_keys 1
e2e_wait 'HELP on \{ABOUT\}'
e2e_keys Escape
e2e_wait_gone 'HELP on'
e2e_wait '═Demo Menu═'
e2e_keys Escape
e2e_wait_gone 'Demo Menu'
diff "$E2E_DIR/before" <(e2e_screen -e) || { echo "FAIL: the screen after help differs"; exit 1; }
e2e_text 'exit 0'; e2e_keys Enter
e2e_wait '^exit=0$'

# --- a Hot Key from the command line: Alt-F5, no box ------------------------------------
e2e_text 'clear; qvr demo /r A 5; echo "exit=$?"'; e2e_keys Enter
e2e_wait '^e2e\$ ?$'
e2e_expect ! 'TSR MODE'
e2e_keys M-F5
e2e_wait 'Demo Menu'
e2e_keys Escape
e2e_wait_gone 'Demo Menu'
e2e_text 'cat -v'; e2e_keys Enter
e2e_wait '\$ cat -v$'
e2e_keys F10 F5 Enter
e2e_wait '^\^\[\[21~\^\[\[15~$'
e2e_keys C-c
e2e_text 'exit 0'; e2e_keys Enter
e2e_wait '^exit=0$'

e2e_pass
