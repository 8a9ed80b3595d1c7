#!/usr/bin/env bash
# The keys handed to bash through its function: typed once and only once, and
# nothing a command run from the menus writes is ever typed.
source "$(dirname "$0")/lib.sh"

open_choices() { e2e_open_choices "$1" '<6> CtlO'; }

# From the Choice menu: runs the Choice of the given key, an Action 16
# command, and goes back past its pause marker.
run_command_choice() {
  e2e_keys "$1"
  e2e_wait '☻'
  e2e_keys Enter
  e2e_wait 'E2E Menu'
}

# The number of screen lines matching a pattern.
count_lines() { e2e_screen | grep -cE -- "$1" || true; }

e2e_start 80 25
mkdir -p "$E2E_DIR/tmp"
e2e_configure act \
  'Type|15|0|echo typed|' \
  'Run|15|0|echo ran-42{RETURN}|' \
  'Env|16|0|env >c.txt|' \
  'Print|1|0|printed|' \
  'Plant|16|0|sh plant.sh|' \
  $'CtlO|15|0|echo ctl-o\x0f|'
# A command that finds the keys file without being told and writes a line into it.
cat > "$E2E_DIR/work/plant.sh" <<'SH'
for f in "$TMPDIR"/qvr.*/qvr-keys.*; do
  [ -f "$f" ] || continue
  printf 'echo planted-%s\r' 1 > "$f"
  echo "$f" >> planted.txt
done
SH
# A file holding the terminal's status request: showing it makes the terminal answer ESC [ 0 n.
printf 'status request \033[5n here\n' > "$E2E_DIR/work/asks.txt"
e2e_text "export TMPDIR='$E2E_DIR/tmp'; source '$E2E_SOURCE_DIR/shell/qvr.bash'; clear"; e2e_keys Enter
e2e_wait '^e2e\$ *$'

# --- one hand-over types the keys once; a later answer types nothing ----------
open_choices 'qvr act'
e2e_keys 1
e2e_wait '^e2e\$ echo typed *$'
e2e_keys C-e C-u
e2e_text 'clear; cat asks.txt; echo "cat=$?"'; e2e_keys Enter
e2e_wait 'cat=0 *$'
# The answer came back while cat ran and waits for readline; a marker typed
# after it must stand alone on the line.
e2e_expect_empty_line
e2e_expect ! 'echo typed'

# --- keys that run their line run it once ----------------------------------------
e2e_text 'clear'; e2e_keys Enter
open_choices 'qvr act'
e2e_keys 2
e2e_wait '^ran-42 *$'
e2e_text 'cat asks.txt; echo "cat=$?"'; e2e_keys Enter
e2e_wait 'cat=0 *$'
e2e_expect_empty_line
[ "$(count_lines '^ran-42')" = 1 ] || { echo "FAIL: the keys ran their line again"; e2e_screen; exit 1; }

# --- a control byte in a code (here Ctrl-O) runs the line too, as the comment says ---
e2e_text 'clear'; e2e_keys Enter
open_choices 'qvr act'
e2e_keys 6
e2e_wait '^ctl-o *$'
e2e_keys C-u

# --- no hand-over setting reaches a command or a print command -------------------
# The print command takes its bytes before it writes its environment: one that
# never reads them may end before they are written, and the print then fails.
open_choices "clear; QVR_PRINTER='|cat >/dev/null; env >p.txt' qvr act; echo \"exit=\$?\""
run_command_choice 3
e2e_keys 1; e2e_wait '<6> CtlO'
e2e_keys 4
e2e_wait 'E2E Menu'
e2e_quit
for f in c.txt p.txt; do
  # Written (so the check below can fail) ...
  grep -q '^TMPDIR=' "$E2E_DIR/work/$f" || { echo "FAIL: $f was not written"; exit 1; }
  # ... and without the hand-over setting.
  if grep -q 'QVR_KEYS_FILE' "$E2E_DIR/work/$f"; then echo "FAIL: $f holds QVR_KEYS_FILE"; cat "$E2E_DIR/work/$f"; exit 1; fi
done

# --- a line a command planted in the keys file is not typed, after a plain quit
# or when qvr is killed ---------------------------------------------------------
for end in quit kill; do
  open_choices 'clear; qvr act; echo "exit=$?"'
  rm -f "$E2E_DIR/work/planted.txt"
  run_command_choice 5
  # The command did find the keys file (else nothing below could fail).
  [ -s "$E2E_DIR/work/planted.txt" ] || { echo "FAIL: the command found no keys file to plant in"; exit 1; }
  if [ $end = quit ]; then
    e2e_quit
  else
    kill -TERM "$(e2e_qvr_pid)"
    e2e_wait "^exit=$((128 + 15))"
  fi
  e2e_expect_empty_line
  e2e_expect ! 'planted-1'
done

# --- a file of the user's named in the setting by hand is left as it is ----------
printf 'my notes\n' > "$E2E_DIR/work/notes.txt"
open_choices "clear; QVR_KEYS_FILE=\$PWD/notes.txt command qvr act; echo \"exit=\$?\""
e2e_keys 1
e2e_wait '^exit=0'
e2e_screen -J | grep -qE 'notes\.txt\], which is no file of the shell functions' ||
  { echo "FAIL: no word of the refused keys file; the screen was:"; e2e_screen -J | sed 's/^/  | /'; exit 1; }
[ "$(cat "$E2E_DIR/work/notes.txt")" = 'my notes' ] || { echo "FAIL: notes.txt became $(od -c "$E2E_DIR/work/notes.txt")"; exit 1; }
e2e_pass
