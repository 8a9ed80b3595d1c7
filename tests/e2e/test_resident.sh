#!/usr/bin/env bash
# The resident mode as a person meets it: qvr /r hosts bash, F10 pops the
# First menu up over whatever runs and Esc gives the screen back exactly; the
# program underneath never sees the Hot Key; a second copy inside is told one
# is loaded; the unload; the shell's exit ends qvr with its status.
source "$(dirname "$0")/lib.sh"

# Waits until the pane (with colours) equals a file.
wait_screen_equals() {
  local want=$1 deadline=$((SECONDS + $E2E_TIMEOUT))
  while ! diff -q "$want" <(e2e_screen -e) >/dev/null; do
    if ((SECONDS >= deadline)); then
      echo "FAIL: the screen did not come back as it was:" >&2
      diff "$want" <(e2e_screen -e) | sed 's/^/  | /' >&2
      exit 1
    fi
    sleep 0.05
  done
}

# Pops the menu up and closes it with Esc; the screen must be what it was, colours included.
popup_and_back() {
  e2e_screen -e > "$E2E_DIR/before"
  e2e_keys F10
  e2e_wait '═Menu Name═'
  e2e_keys Escape
  wait_screen_equals "$E2E_DIR/before"
}

e2e_start 80 25
e2e_text 'stty -g > ../stty.before; qvr /r; echo "exit=$?"'; e2e_keys Enter
e2e_wait 'Press return  \(TSR MODE Hot key--> F10\)'
e2e_keys Enter
e2e_wait_gone 'TSR MODE'
e2e_wait '^e2e\$ ?$'
e2e_text 'echo "inside:${QVR_RESIDENT:+yes}"'; e2e_keys Enter
e2e_wait '^inside:yes'

# --- over bash, with colours ----------------------------------------------------------
e2e_text "printf '\\033[1;31mred\\033[0m \\033[44mon blue\\033[0m\\n'; seq 1 5"; e2e_keys Enter
e2e_wait '^5$'
popup_and_back
# The shell reads keys as before.
e2e_text 'echo still here'; e2e_keys Enter
e2e_wait '^still here'

# --- the program underneath never sees the Hot Key; every other key as the terminal sent it
e2e_text 'cat -v'; e2e_keys Enter
e2e_wait '\$ cat -v$'
e2e_keys F10
e2e_wait '═Menu Name═'
e2e_keys Escape
e2e_wait_gone 'Menu Name'
e2e_keys F1 a C-Left Enter
e2e_wait '^\^\[OPa\^\[\[1;5D$'
e2e_expect ! '\[21~'
e2e_keys C-c
e2e_wait '^e2e\$ ?$'

# --- over full-screen programs: less and vim --------------------------------------------
e2e_text 'seq 1 100 | less'; e2e_keys Enter
e2e_wait '^24$'
popup_and_back
e2e_keys q
e2e_wait '^e2e\$ ?$'
e2e_text 'vim -u NONE -N -c "set laststatus=2" -c "syntax off" demo.txt'; e2e_keys Enter
e2e_wait '"demo.txt" \[New\]'
e2e_keys i; e2e_text 'typed in vim'; e2e_keys Escape
e2e_wait '^typed in vim'
e2e_wait_gone '-- INSERT --'
popup_and_back
# vim never saw F10: nothing was inserted, and its buffer is as typed.
e2e_text ':wq'; e2e_keys Enter
e2e_wait '^e2e\$ ?$'
[ "$(cat "$E2E_DIR/work/demo.txt")" = "typed in vim" ] || { echo "FAIL: vim wrote: $(od -c "$E2E_DIR/work/demo.txt")"; exit 1; }

# --- a second copy inside: told one is loaded, status 0, the first untouched -----------
e2e_text 'clear; qvr /r; echo "second=$?"'; e2e_keys Enter
e2e_wait 'Press Return \(Already loaded\)'
e2e_keys Enter
e2e_wait '^second=0'
popup_and_back

# --- Actions 16 and 17 are refused inside the pop-up -------------------------------------
e2e_configure cmds 'Run|16|0|echo sixteen|' 'RunQuit|17|0|echo seventeen|'
e2e_text 'clear; exit 5'; e2e_keys Enter
e2e_wait '^exit=5$'
e2e_text 'clear; qvr cmds /r; echo "exit=$?"'; e2e_keys Enter
e2e_wait 'TSR MODE'
e2e_keys Enter
e2e_wait '^e2e\$ ?$'
e2e_keys F10
e2e_wait 'E2E Menu'
e2e_keys 1
e2e_wait '<2> RunQuit'
e2e_keys 2
e2e_wait 'No Available in TSR Mode'
e2e_keys Enter
e2e_wait_gone 'No Available'
e2e_keys Escape
e2e_wait_gone 'E2E Menu'
e2e_expect ! 'seventeen'

# --- unload: the Hot Key then reaches the child, and qvr /r installs again inside -------
e2e_keys F10
e2e_wait 'E2E Menu'
e2e_keys u
e2e_wait 'Will quit Qovantrile'
e2e_keys q
e2e_wait '<R> Removed from memory'
e2e_keys r
e2e_wait_gone 'Removed from memory'
e2e_text 'cat -v'; e2e_keys Enter
e2e_wait '\$ cat -v$'
e2e_keys F10 Enter
e2e_wait '^\^\[\[21~$'
e2e_keys C-c
e2e_text 'clear; qvr /r; echo "again=$?"'; e2e_keys Enter
e2e_wait 'Press return  \(TSR MODE'
e2e_keys Enter
e2e_wait '^e2e\$ ?$'
e2e_keys F10
e2e_wait '═Menu Name═'
e2e_keys Escape
e2e_wait_gone 'Menu Name'
e2e_text 'exit 0'; e2e_keys Enter
e2e_wait '^again=0$'

# --- the shell's exit ends qvr with its status, the terminal as it was ------------------
e2e_text 'exit 3'; e2e_keys Enter
e2e_wait '^exit=3$'
e2e_text '[ "$(stty -g)" = "$(cat ../stty.before)" ] && echo "back as it was"'; e2e_keys Enter
e2e_wait '^back as it was'

e2e_pass
