#!/usr/bin/env bash
# The terminal made smaller (and larger again) while the menu is up over the
# hosted shell (its width kept): no cell of the menu goes into the terminal's scrollback, and
# none is left on the screen once the menu has closed.
source "$(dirname "$0")/lib.sh"

# Rows holding a box cell: in the scrollback alone, or anywhere.
box_rows_history() { e2e_screen -S - -E -1 | grep -c '[╔╚║═]' || true; }
box_rows_anywhere() { e2e_screen -S - | grep -c '[╔╚║═]' || true; }

# Makes the pane COLSxROWS and waits until qvr has told the hosted shell's
# terminal (so it has taken the new size in).
resize_to() {
  e2e_tmux resize-window -t "$E2E_SESSION" -x "${1%x*}" -y "${1#*x}"
  local deadline=$((SECONDS + $E2E_TIMEOUT))
  until [ "$(stty -F "$hosted_tty" size 2>/dev/null)" = "${1#*x} ${1%x*}" ]; do
    ((SECONDS < deadline)) || { echo "FAIL: the hosted shell never got $1"; exit 1; }
    sleep 0.05
  done
}

e2e_start 80 25
e2e_text 'qvr /r; echo "exit=$?"'; e2e_keys Enter
e2e_wait 'Press return  \(TSR MODE'
e2e_keys Enter
e2e_wait '^e2e\$ ?$'
hosted_tty=$(readlink "/proc/$(pgrep -P "$(e2e_qvr_pid)")/fd/0")
# Each case: the sizes the pane takes in turn while the menu is up.
for sizes in "80x15" "80x20 80x12" "80x30 80x18 80x25"; do
  e2e_text 'clear; seq 1 60'; e2e_keys Enter
  e2e_wait '^60$'
  e2e_tmux clear-history -t "$E2E_SESSION"
  e2e_keys F10
  e2e_wait '═Menu Name═'
  for size in $sizes; do
    resize_to "$size"
    # The menu drawn again for the size, wherever its title row shows.
    [ "${size#*x}" -lt 24 ] || e2e_wait '═Menu Name═'
    n=$(box_rows_history)
    [ "$n" = 0 ] || { echo "FAIL: at $size ($sizes) $n rows of the menu are in the scrollback:"; e2e_screen -S - -E -1 | tail -30; exit 1; }
  done
  e2e_keys Escape
  e2e_wait_gone '[╔╚║]'
  resize_to 80x25
  n=$(box_rows_anywhere)
  [ "$n" = 0 ] || { echo "FAIL: after $sizes $n rows with menu cells are left:"; e2e_screen -S - | tail -40; exit 1; }
done
e2e_text 'exit 0'; e2e_keys Enter
e2e_wait 'exit=0$'
e2e_pass
