#!/usr/bin/env bash
# Choice actions in the foreground run: a shell command over the screen
# underneath, keys typed into bash, a box kept on the terminal.
source "$(dirname "$0")/lib.sh"

open_choices() { e2e_open_choices "$1" '<6> Bye'; }

e2e_start 80 25
e2e_configure act \
  'Hello|16|1|echo hello |' \
  'Rows|16|0|seq -f %079g 24|' \
  'Keep|6|0|kept note|' \
  'Type|15|0|echo typed|{LEFT}{LEFT}' \
  'Print|1|0|A~065B~~C|' \
  'Bye|17|0|echo seventeen|' \
  'Away|16|0|setsid sleep 391|.25&sleep .5'

# --- Action 16 with Code-2 asked -------------------------------------------
open_choices 'qvr act; echo "exit=$?"'
e2e_keys 1
e2e_wait '\{1\\1\} Tests\\Hello │ Input:'
e2e_text world; e2e_keys Enter
e2e_wait '^hello world'
# The pause marker: ☻ in the middle of the box at columns 77 to 79, rows 22 to 24.
e2e_wait_col '☻' 78
[ "$(e2e_line_of '☻')" -eq 23 ] || { echo "FAIL: marker not on row 23"; e2e_screen; exit 1; }
e2e_keys Enter
e2e_wait 'E2E Menu'
e2e_expect '^hello world'
e2e_expect ! '☻ *$'

# --- the menus open over a command's output and restore it as they close ----
e2e_keys 1
e2e_wait '<6> Bye'
e2e_keys 2
e2e_wait '0{60}22 *$'
e2e_keys Enter
e2e_wait 'E2E Menu'
# The First menu covers the middle of row 12 ...
e2e_expect ! '^0{76}12 *$'
# ... and moving it to the right edge gives the row back where it stood.
e2e_keys C-Right
e2e_wait '^0{50}'
e2e_expect '^0{54}'
e2e_keys C-Left
e2e_wait 'E2E Menu'

# --- Action 6 in the foreground: the box stays on the terminal afterwards ----
e2e_keys 1
e2e_wait '<6> Bye'
e2e_keys 3
e2e_wait 'kept note'
e2e_keys Enter
e2e_wait '^exit=0'
e2e_expect 'kept note'
e2e_expect 'Keep'

# --- Action 1: the bytes reach the printer set in QVR_PRINTER -----------------
e2e_text "clear; QVR_PRINTER='$E2E_DIR/printed' qvr act; echo \"exit=\$?\""; e2e_keys Enter
e2e_wait 'Press Return'
e2e_keys Enter
e2e_wait 'E2E Menu'
e2e_keys 1
e2e_wait '<5> Print'
e2e_keys 5
e2e_wait 'E2E Menu'
[ "$(cat "$E2E_DIR/printed")" = 'AA~C' ] || { echo "FAIL: printed $(od -c "$E2E_DIR/printed")"; exit 1; }

# --- Action 17: the command runs, the program ends, its output stays ---------
e2e_keys 1
e2e_wait '<6> Bye'
e2e_keys 6
e2e_wait '^exit=0'
e2e_expect '^seventeen'
e2e_expect ! 'E2E Menu'

# --- Action 16: a process the command put in a session of its own ends with it ---
open_choices 'clear; qvr act; echo "exit=$?"'
e2e_keys 7
e2e_wait '☻'
e2e_keys Enter
e2e_wait 'E2E Menu'
e2e_quit
# The sleep is known by a length no other test's sleep has.
deadline=$((SECONDS + 10))
while orphan=$(pgrep -u "$(id -u)" -f '^sleep 391\.25$'); do
  ((SECONDS < deadline)) || { kill -9 $orphan; echo "FAIL: the process in a session of its own outlived qvr"; exit 1; }
  sleep 0.05
done

# --- Action 15 through the bash function -------------------------------------
e2e_text "clear; source '$E2E_SOURCE_DIR/shell/qvr.bash'"; e2e_keys Enter
open_choices 'qvr act'
e2e_keys 4
# The keys stand on bash's command line, unexecuted, the cursor moved back
# two places by the special keys.
e2e_wait '^e2e\$ echo typed *$'
e2e_expect ! '^typed'
e2e_text 'X'
e2e_wait '^e2e\$ echo typXed *$'
e2e_keys C-e C-u

# --- Action 15 without the function: typed into the terminal's input --------
open_choices 'unset -f qvr; clear; qvr act'
e2e_keys 4
if [ "$(cat /proc/sys/dev/tty/legacy_tiocsti 2>/dev/null || echo 1)" = 1 ]; then
  # Typed into the input queue, not echoed before the prompt.
  e2e_wait '^e2e\$ echo typed *$'
  e2e_text 'X'
  e2e_wait '^e2e\$ echo typXed *$'
  e2e_keys C-e C-u
else
  e2e_wait "keys could not be typed into the shell"
fi
e2e_pass
