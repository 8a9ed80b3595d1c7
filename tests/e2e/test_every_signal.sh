#!/usr/bin/env bash
# Every signal that ends qvr gives the terminal back as it found it (the
# terminal's modes by stty -g, the alternate screen, the cursor, the keypad),
# and no process of a command run from the menus outlives qvr, whatever way it ends.
source "$(dirname "$0")/lib.sh"

# What tmux knows of the terminal's state besides its modes.
term_state() {
  e2e_tmux display -p -t "$E2E_SESSION" \
    'alt=#{alternate_on} cursor=#{cursor_flag} keypad=#{keypad_flag} cursorkeys=#{keypad_cursor_flag} insert=#{insert_flag} wrap=#{wrap_flag} mouse=#{mouse_any_flag}'
}

# The qvr started by the plain sh that the test's bash runs (bash itself would
# put the terminal's modes back after a job killed by a signal, hiding a fault).
qvr_under_sh() {
  local sh
  sh=$(pgrep -P "$(e2e_tmux display -p -t "$E2E_SESSION" '#{pane_pid}')" -x sh) && pgrep -P "$sh" -x qvr
}

e2e_start 80 25
e2e_configure act 'Hold|16|0|sh hold.sh|' 'Leave|16|0|sh leave.sh|'
work=$E2E_DIR/work
# A command that ignores the hang-up and says which process group is its own.
cat > "$work/hold.sh" <<'SH'
echo $$ > cmd.pgid
trap '' HUP
echo holding
exec sleep 250
SH
# A command that ends at once and leaves a job behind that ignores the hang-up and SIGTERM.
cat > "$work/leave.sh" <<'SH'
echo $$ > cmd.pgid
(trap '' HUP TERM; exec sleep 250) &
echo left
SH

# --- the terminal after each signal -----------------------------------------------
signals=(TERM HUP INT QUIT USR1 USR2 ALRM VTALRM PROF XCPU XFSZ PIPE TRAP SYS PWR STKFLT SEGV ABRT BUS FPE ILL)
terms=(tmux-256color vt100)
for term in "${terms[@]}"; do
  for sig in "${signals[@]}"; do
    rm -f "$work/before" "$work/after"
    # The shell would end the list after a child killed by SIGINT unless it handles it itself.
    e2e_text "clear; sh -c 'trap : INT; ulimit -c 0; stty -g > before; echo ready; read x; TERM=$term qvr act; echo \"exit=\$?\"; stty -g > after; echo done; read y'"
    e2e_keys Enter
    e2e_wait '^ready'
    before=$(term_state)
    e2e_keys Enter
    e2e_wait 'Press Return'
    e2e_keys Enter
    e2e_wait 'E2E Menu'
    [ "$(term_state)" != "$before" ] || { echo "FAIL: qvr did not take the terminal over ($term, SIG$sig)"; exit 1; }
    kill -s "$sig" "$(qvr_under_sh)"
    e2e_wait "^exit=$((128 + $(kill -l "$sig")))"
    e2e_wait '^done'
    after=$(term_state)
    [ "$after" = "$before" ] || { echo "FAIL: $term, SIG$sig left the terminal as [$after], not [$before]"; exit 1; }
    [ "$(cat "$work/after")" = "$(cat "$work/before")" ] ||
      { echo "FAIL: $term, SIG$sig left the modes $(cat "$work/after"), not $(cat "$work/before")"; exit 1; }
    e2e_keys Enter
    e2e_wait '^e2e\$ *$'
  done
done

# --- no process of the command is left -------------------------------------------
# Starts the Choice of the given key under qvr and waits for the screen text;
# the command has then said its process group.
start_command() {
  rm -f "$work/cmd.pgid"
  e2e_open_choices 'clear; qvr act; echo "exit=$?"' '<2> Leave'
  e2e_keys "$1"
  e2e_wait "$2"
  [ -s "$work/cmd.pgid" ] || { echo "FAIL: the command did not say its group"; exit 1; }
  pgid=$(cat "$work/cmd.pgid")
}

for sig in TERM HUP USR1; do
  start_command 1 '^holding'
  [ "$(e2e_live_in_group "$pgid")" -gt 0 ] || { echo "FAIL: the command is not running"; exit 1; }
  kill -s "$sig" "$(e2e_qvr_pid)"
  e2e_wait "^exit=$((128 + $(kill -l "$sig")))"
  e2e_wait_group_gone "$pgid" "qvr killed by SIG$sig"
done

# A job the command left behind ends with the command, also when it ignores SIGTERM.
start_command 2 '☻'
e2e_wait_group_gone "$pgid" "a job left behind by the command"
e2e_keys Enter
e2e_wait 'E2E Menu'
e2e_quit

# The terminal goes away under qvr while the command runs.
e2e_tmux new-window -t "$E2E_SESSION" \
  "env -i HOME=$E2E_DIR/home TERM=tmux-256color PATH=/usr/bin:/bin SHELL=/bin/bash LANG=C.UTF-8 bash --rcfile $E2E_DIR/home/.bashrc -i"
e2e_wait '^e2e\$ *$'
start_command 1 '^holding'
[ "$(e2e_live_in_group "$pgid")" -gt 0 ] || { echo "FAIL: the command is not running"; exit 1; }
e2e_tmux kill-window -t "$E2E_SESSION:1"
e2e_wait_group_gone "$pgid" "the terminal hung up"
e2e_pass
