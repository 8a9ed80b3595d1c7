#!/usr/bin/env bash
# qvr /r stopped while the menu is up over the shell's main screen (kill
# -TSTP: the terminal is given back to the shell that started it) and brought
# back with fg: the menu shows on the alternate screen again, and once it
# closes no cell of it is on the screen or in the scrollback.
source "$(dirname "$0")/lib.sh"

menu_cells='Menu Name|[╔╚║═]'
alt_on() { [ "$(e2e_tmux display -p -t "$E2E_SESSION" '#{alternate_on}')" = "$1" ]; }
wait_alt() {
  local deadline=$((SECONDS + $E2E_TIMEOUT))
  until alt_on "$1"; do
    ((SECONDS < deadline)) || { echo "FAIL: the alternate screen never became $1" >&2; e2e_screen >&2; exit 1; }
    sleep 0.05
  done
}

e2e_start 100 30
# Alone on its command line: a stop ends the line's list, and fg resumes qvr alone.
e2e_text 'qvr /r'; e2e_keys Enter
e2e_wait 'Press return  \(TSR MODE'
e2e_keys Enter
e2e_wait '^e2e\$ ?$'
e2e_text 'seq 1 40'; e2e_keys Enter
e2e_wait '^40$'
e2e_keys F10
e2e_wait '═Menu Name═'
wait_alt 1
kill -TSTP "$(e2e_qvr_pid)"
e2e_wait 'Stopped'
wait_alt 0
e2e_text 'fg'; e2e_keys Enter
e2e_wait '═Menu Name═'
wait_alt 1
e2e_keys Escape
e2e_wait_gone 'Menu Name'
wait_alt 0
if e2e_screen -S - | grep -Eq "$menu_cells"; then
  echo "FAIL: menu cells are left after the stop and fg:" >&2
  e2e_screen -S - | grep -En "$menu_cells" | head -20 >&2
  exit 1
fi
e2e_text 'exit 0'; e2e_keys Enter
deadline=$((SECONDS + $E2E_TIMEOUT))
while [ -n "$(e2e_qvr_pid)" ]; do
  ((SECONDS < deadline)) || { echo "FAIL: qvr did not end with its shell" >&2; exit 1; }
  sleep 0.05
done
e2e_pass
