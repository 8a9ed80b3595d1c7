#!/usr/bin/env bash
# A signal in every state gives the terminal back: in a menu, in a prompt, in
# the code editor, while a command runs, and in the resident mode hosting the
# shell with and without a pop-up, for an interrupt, a termination, a hang-up
# and a crash. The hosted shell ends with the host, and the modes it set
# (the alternate screen, mouse reports, insert mode) and the host's record
# go with it. Afterwards the shell's line echoes and edits, the cursor
# shows, the main screen is back, keypad, mouse and insert modes are off, and
# every keyboard mode the program turned on was turned off again.
source "$(dirname "$0")/lib.sh"

e2e_start 80 25
e2e_configure sig 'Wait|16|0|sh wait.sh|'
raw="$E2E_DIR/raw"
work=$E2E_DIR/work
# The command says its process group (its own), by which the test knows its
# processes from any other test's.
cat > "$work/wait.sh" <<'SH'
echo $$ > cmd.pgid
exec sleep 300
SH

# qvr runs under sh, which reports how it ended (an interactive bash would
# drop the rest of the line after a child that died of SIGINT).
qvr_pid() {
  local sh
  sh=$(pgrep -n -P "$(e2e_tmux display -p -t "$E2E_SESSION" '#{pane_pid}')" -x sh)
  pgrep -n -P "$sh" -x qvr
}

enter_state() {
  case $1 in
    menu) e2e_wait 'E2E Menu' ;;
    prompt) e2e_keys c; e2e_wait 'Master Screen'; e2e_keys m; e2e_wait 'CONFIGURE #3'; e2e_keys 1
            e2e_wait 'Enter Name for Main Menu' ;;
    editor) e2e_keys c; e2e_wait 'Master Screen'; e2e_keys m; e2e_wait 'CONFIGURE #3'; e2e_keys 5
            e2e_wait 'Turn special keys' ;;
    command) e2e_keys 1; e2e_wait '<1> Wait'; e2e_keys 1
             local deadline=$((SECONDS + 10))
             until [ -s "$work/cmd.pgid" ] && [ "$(e2e_live_in_group "$(cat "$work/cmd.pgid")")" -gt 0 ]; do
               ((SECONDS < deadline)) || { echo "FAIL: the command did not start" >&2; exit 1; }
               sleep 0.05
             done
             pgid=$(cat "$work/cmd.pgid") ;;
    host) e2e_wait_gone 'TSR MODE'; e2e_wait '^e2e\$ ?$'
          hosted=$(pgrep -P "$(qvr_pid)")
          e2e_text 'echo "record=$QVR_RESIDENT"'; e2e_keys Enter
          e2e_wait '^record=/'
          record=$(e2e_screen | grep -o '^record=/.*' | tail -1 | cut -d= -f2)
          [ -e "$record" ] || { echo "FAIL: no record at $record" >&2; exit 1; }
          e2e_text "printf '\\033[?1049h\\033[?1000h\\033[4h'"; e2e_keys Enter
          e2e_wait_gone '^record=' ;;
    popup) enter_state host; e2e_keys F10; e2e_wait '═E2E Menu═' ;;
    # Over a shell on the main screen the pop-up is on the alternate one.
    popupmain) e2e_wait_gone 'TSR MODE'; e2e_wait '^e2e\$ ?$'
               hosted=$(pgrep -P "$(qvr_pid)")
               e2e_keys F10; e2e_wait '═E2E Menu═' ;;
  esac
}

expect_terminal_back() {
  local what=$1 flags
  flags=$(e2e_tmux display -p -t "$E2E_SESSION" \
    '#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag} #{mouse_any_flag} #{insert_flag}')
  [ "$flags" = "0 1 0 0 0 0" ] ||
    { echo "FAIL: $what: alternate, cursor, keypad, cursor keys, mouse, insert = $flags" >&2; exit 1; }
  e2e_text 'stty -a | tr " " "\n" | grep -xE "echo|icanon|isig|opost" | tr "\n" " "; echo "=tty"'
  e2e_keys Enter
  e2e_wait '=tty$'
  local modes
  modes=$(e2e_screen | grep '=tty$' | tail -1)
  for m in echo icanon isig opost; do
    grep -qw -- "$m" <<<"$modes" || { echo "FAIL: $what: the terminal lacks $m: $modes" >&2; exit 1; }
  done
  # Keyboard modes pushed are popped: the kitty protocol and modifyOtherKeys.
  local pushes pops
  pushes=$({ grep -ao $'\e\\[>[0-9]*u' "$raw" || true; } | wc -l)
  pops=$({ grep -ao $'\e\\[<[0-9]*u' "$raw" || true; } | wc -l)
  [ "$pushes" -le "$pops" ] || { echo "FAIL: $what: kitty keyboard mode left pushed" >&2; exit 1; }
  if grep -aq $'\e\\[>4;[12]m' "$raw"; then
    tail -c 4096 "$raw" | grep -aq $'\e\\[>4;\\?0\\?m' ||
      { echo "FAIL: $what: modifyOtherKeys left on" >&2; exit 1; }
  fi
}

for state in menu prompt editor command host popup popupmain; do
  switch=
  case $state in host|popup|popupmain) switch=' /r' ;; esac
  for sig in INT TERM HUP SEGV; do
    e2e_text 'clear'; e2e_keys Enter
    : > "$raw"
    e2e_tmux pipe-pane -t "$E2E_SESSION" -o "cat >> $raw"
    e2e_text "sh -c 'qvr sig$switch; echo \"exit=\$?\"'"; e2e_keys Enter
    e2e_wait 'Press [Rr]eturn'
    e2e_keys Enter
    hosted= pgid= record=
    rm -f "$work/cmd.pgid"
    enter_state "$state"
    kill -s "$sig" "$(qvr_pid)"
    # The hosted shell's prompt may stand before it (the line it was on).
    e2e_wait 'exit=[0-9]+'
    status=$(e2e_screen | grep -oE 'exit=[0-9]+' | tail -1)
    want=$((128 + $(kill -l "$sig")))
    [ "$status" = "exit=$want" ] || { echo "FAIL: $state/$sig: $status, not exit=$want" >&2; exit 1; }
    e2e_tmux pipe-pane -t "$E2E_SESSION"
    expect_terminal_back "$state/$sig"
    # The hosted shell has its terminal hung up: it ends with the host.
    if [ -n "$hosted" ]; then
      deadline=$((SECONDS + 10))
      while kill -0 "$hosted" 2>/dev/null; do
        ((SECONDS < deadline)) || { echo "FAIL: $state/$sig: the hosted shell outlived qvr" >&2; exit 1; }
        sleep 0.05
      done
    fi
    # Nor does its record.
    if [ -n "$record" ] && [ -e "$(dirname "$record")" ]; then
      echo "FAIL: $state/$sig: the record's directory $(dirname "$record") is left" >&2; exit 1
    fi
    # No process of the command outlives the program.
    [ -z "$pgid" ] || e2e_wait_group_gone "$pgid" "$state/$sig: the command outlived qvr"
  done
done
e2e_pass
