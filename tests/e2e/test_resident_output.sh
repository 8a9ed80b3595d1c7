#!/usr/bin/env bash
# What the hosted shell prints: held while a pop-up is up and not a byte
# lost, in the terminal's own scrollback before and after a pop-up, and a
# terminal too small for the menus, where the Hot Key is used up without one.
source "$(dirname "$0")/lib.sh"

e2e_start 80 25
e2e_tmux set-option -g history-limit 5000 >/dev/null
e2e_text 'qvr /r; echo "exit=$?"'; e2e_keys Enter
e2e_wait 'TSR MODE'
e2e_keys Enter
e2e_wait '^e2e\$ ?$'

# --- native scrollback: 300 lines, in order, once each, before and after a pop-up -----
e2e_text "clear; seq -f 'line %03g' 1 300"; e2e_keys Enter
e2e_wait '^line 300$'
scrollback() { e2e_tmux capture-pane -p -t "$E2E_SESSION" -S -300 | grep -E '^line [0-9]{3}$'; }
check_scrollback() {
  if ! diff <(seq -f 'line %03g' 1 300) <(scrollback) >/dev/null; then
    echo "FAIL: the terminal's scrollback $1:" >&2
    diff <(seq -f 'line %03g' 1 300) <(scrollback) | head -20 >&2
    exit 1
  fi
}
check_scrollback "before the pop-up"
e2e_keys F10
e2e_wait '═Menu Name═'
e2e_keys Escape
e2e_wait_gone 'Menu Name'
check_scrollback "after the pop-up"

# --- output held while the menu is up: nothing lost, the same end -------------------------
# The command waits for a file the test makes once the menu shows, so it
# prints while the menu is up.
e2e_text "clear; while [ ! -e ../go ]; do sleep 0.05; done; seq 1 30000; echo done"; e2e_keys Enter
e2e_keys F10
e2e_wait '═Menu Name═'
touch "$E2E_DIR/go"
# seq writes until its terminal is full, then waits: the menu stays as it is.
deadline=$((SECONDS + 10))
until [ "$(ps -o stat= -C seq | tr -d ' ')" = S ] || ((SECONDS >= deadline)); do sleep 0.05; done
e2e_expect '═Menu Name═'
e2e_expect ! '^30000$'
e2e_keys Escape
e2e_wait '^done$'
# The screen ends as the same run without a pop-up would: the last numbers, done, the prompt.
want=$( { seq 29978 30000; echo done; echo 'e2e$'; } )
[ "$(e2e_screen | sed 's/ *$//')" = "$want" ] || { echo "FAIL: the end of the output differs:"; e2e_screen; exit 1; }
# And the scrollback holds the numbers in order, none doubled or lost.
numbers=$(e2e_tmux capture-pane -p -t "$E2E_SESSION" -S -4000 | grep -E '^[0-9]+$')
diff <(seq "$(head -1 <<<"$numbers")" 30000) <(cat <<<"$numbers") >/dev/null ||
  { echo "FAIL: numbers doubled or lost in the scrollback"; diff <(seq "$(head -1 <<<"$numbers")" 30000) <(cat <<<"$numbers") | head; exit 1; }

# --- a terminal too small: the Hot Key is used up, no menu, nothing reaches the child -------
e2e_text 'clear'; e2e_keys Enter
e2e_tmux resize-window -t "$E2E_SESSION" -x 70 -y 20
# The shell waits until it is told the new size, then a while (many ticks)
# before cat reads: a menu would be up by then, and F10's bytes would be
# echoed as they wait for cat.
e2e_text 'until [ "$(stty size)" = "20 70" ]; do sleep 0.05; done; echo small; sleep 0.5; echo ticked; cat -v'
e2e_keys Enter
e2e_wait '^small$'
e2e_keys F10
e2e_wait '^ticked$'
e2e_keys x Enter
e2e_wait '^x$'
e2e_expect ! 'Menu Name'
e2e_expect ! '21~'
e2e_keys C-c
# Back at 80x25 (once the shell has been told) the next Hot Key works.
e2e_tmux resize-window -t "$E2E_SESSION" -x 80 -y 25
e2e_text 'until [ "$(stty size)" = "25 80" ]; do sleep 0.05; done; clear; echo sized'; e2e_keys Enter
e2e_wait '^sized$'
e2e_keys F10
e2e_wait '═Menu Name═'
e2e_keys Escape
e2e_wait_gone 'Menu Name'
# --- 80x24: the menus show in the 24 rows and the screen comes back exactly ------------------
e2e_tmux resize-window -t "$E2E_SESSION" -x 80 -y 24
e2e_text 'until [ "$(stty size)" = "24 80" ]; do sleep 0.05; done; clear; seq 1 30'; e2e_keys Enter
e2e_wait '^30$'
e2e_screen -e > "$E2E_DIR/before"
e2e_keys F10
e2e_wait '<s> \(☻\) Second Menu'
e2e_keys Escape
e2e_wait_gone 'Menu Name'
deadline=$((SECONDS + 10))
until diff -q "$E2E_DIR/before" <(e2e_screen -e) >/dev/null; do
  ((SECONDS < deadline)) || { echo "FAIL: 80x24 screen not restored"; diff "$E2E_DIR/before" <(e2e_screen -e); exit 1; }
  sleep 0.05
done

# --- the terminal shrinks while a menu is up: the next box still opens; the shell lives on ----
e2e_tmux resize-window -t "$E2E_SESSION" -x 80 -y 25
e2e_text 'until [ "$(stty size)" = "25 80" ]; do sleep 0.05; done; clear; echo $$ > ../shell.pid; echo wide again'
e2e_keys Enter
e2e_wait '^wide again$'
e2e_keys F10
e2e_wait '═Menu Name═'
e2e_tmux resize-window -t "$E2E_SESSION" -x 70 -y 20
# The shell is held, but its terminal's size tells when qvr has heard of the resize.
deadline=$((SECONDS + 10))
until [ "$(stty -F "/proc/$(cat "$E2E_DIR/shell.pid")/fd/0" size 2>/dev/null)" = "20 70" ]; do
  ((SECONDS < deadline)) || { echo "FAIL: the hosted shell's terminal was not resized"; exit 1; }
  sleep 0.05
done
e2e_keys 1
e2e_wait 'Cho1-1'
e2e_keys Escape
e2e_wait_gone 'Cho1-1'
e2e_keys Escape
e2e_wait_gone 'Menu Name'
e2e_text 'echo "still ${QVR_RESIDENT:+inside}, $(stty size)"'; e2e_keys Enter
e2e_wait '^still inside, 20 70$'

e2e_text 'exit 0'; e2e_keys Enter
e2e_wait '^exit=0$'

e2e_pass
