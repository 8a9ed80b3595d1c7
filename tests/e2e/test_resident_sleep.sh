#!/usr/bin/env bash
# The resident host as a person meets it around the Hot Key and at rest:
# keys sent with the Hot Key are the pop-up's; a terminal's answer that
# reads like the Hot Key is the program's; a menu over a shell that has died
# waits for keys without spinning and ends as before after Esc; and an idle
# host sleeps, making no system call at all.
source "$(dirname "$0")/lib.sh"

# The system calls a process makes over SECONDS seconds (strace, following
# its threads); 77 when it cannot be traced here.
syscalls_over() {
  local pid=$1 seconds=$2 out=$E2E_DIR/strace.out
  command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
  timeout -s INT "$seconds" strace -c -f -qq -o "$out" -p "$pid" 2>/dev/null || true
  [ -s "$out" ] || { echo 0; return; }
  awk '$NF == "total" { print $(NF - 1) ~ /^[0-9]+$/ ? $(NF - 1) : $(NF - 2); found = 1 } END { if (!found) print 0 }' "$out"
}

# The voluntary context switches of all of a process's threads, and
# "awake" while one of them is not asleep: a thread that was woken and waits
# for a processor (a loaded machine) has not switched yet either.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^State:/ && $2 != "S" { awake = 1 } /^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 (awake ? " awake" : "") }'; }

# Waits until a process stops waking up: every thread asleep, and two
# readings a fifth of a second apart equal (bounded).
wait_asleep() {
  local pid=$1 deadline=$((SECONDS + $E2E_TIMEOUT)) a b
  a=$(switches "$pid")
  while :; do
    sleep 0.2
    b=$(switches "$pid")
    [ "$a" = "$b" ] && [[ $b != *awake ]] && return 0
    ((SECONDS < deadline)) || { echo "FAIL: $2: qvr never went to sleep ($a, $b context switches)" >&2; exit 1; }
    a=$b
  done
}

e2e_start 80 25
e2e_text 'qvr /r; echo "exit=$?"'; e2e_keys Enter
e2e_wait 'Press return  \(TSR MODE Hot key--> F10\)'
e2e_keys Enter
e2e_wait '^e2e\$ ?$'
qvr=$(e2e_qvr_pid)

# --- idle: no wake-up, no system call ----------------------------------------------
wait_asleep "$qvr" "at the prompt"
calls=$(syscalls_over "$qvr" 3)
[ "$calls" = 0 ] || { echo "FAIL: an idle qvr /r made $calls system calls in 3 s:"; cat "$E2E_DIR/strace.out"; exit 1; }
# Asleep again after a pop-up.
e2e_keys F10
e2e_wait '═Menu Name═'
e2e_keys Escape
e2e_wait_gone 'Menu Name'
wait_asleep "$qvr" "after a pop-up"

# --- keys sent with the Hot Key in one write are the pop-up's ----------------------------
e2e_text 'cat -v'; e2e_keys Enter
e2e_wait '\$ cat -v$'
e2e_keys F10 s
e2e_wait '<u> \(☻\) Utilities'
e2e_keys Escape
e2e_wait_gone 'Utilities'
e2e_keys Escape
e2e_wait_gone 'Menu Name'
e2e_keys F10 Escape
e2e_keys z Enter
e2e_wait '^z$'
e2e_expect ! '\^\[|^s$'
e2e_keys C-c
e2e_wait '^e2e\$ ?$'
e2e_text 'exit 0'; e2e_keys Enter
e2e_wait '^exit=0$'

# --- a cursor report at row 1 column 2 is ESC [ 1 ; 2 R, as Shift-F3 is -----------------
e2e_configure cfg 'Echo|16|0|echo|'
e2e_text 'clear; qvr cfg /r L 3; echo "exit=$?"'; e2e_keys Enter
# The bare prompt of the shell before is on the screen until clear has run.
e2e_wait_gone '^exit=0$'
e2e_wait '^e2e\$ ?$'
e2e_text "clear; stty raw -echo min 0 time 50; printf '\\033[1;2H\\033[6n'; a=\$(dd bs=6 count=1 2>/dev/null | od -An -c | tr -d ' '); stty sane; echo \"got:\$a\""
e2e_keys Enter
# The answer's line, not the command line that holds got: too.
e2e_wait '^ ?got:'
e2e_expect ' got:033\[1;2R$'
e2e_expect ! 'E2E Menu'
# The key itself is the Hot Key still.
e2e_keys S-F3
e2e_wait '═E2E Menu═'
e2e_keys Escape
e2e_wait_gone 'E2E Menu'

# --- the shell dies while the menu is up --------------------------------------------------
qvr=$(e2e_qvr_pid)
shell=$(pgrep -P "$qvr")
e2e_keys S-F3
e2e_wait '═E2E Menu═'
kill -KILL "$shell"
deadline=$((SECONDS + 10))
until [ "$(ps -o stat= -p "$shell" 2>/dev/null | cut -c1)" = Z ]; do
  ((SECONDS < deadline)) || { echo "FAIL: the shell did not die"; exit 1; }
  sleep 0.05
done
wait_asleep "$qvr" "in a menu over a shell that died"
calls=$(syscalls_over "$qvr" 1)
[ "$calls" -lt 20 ] || { echo "FAIL: the menu over a dead shell made $calls system calls in 1 s:"; cat "$E2E_DIR/strace.out"; exit 1; }
e2e_expect '═E2E Menu═'
e2e_keys Escape
e2e_wait 'exit=137$'

e2e_pass
