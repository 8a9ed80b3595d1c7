# End-to-end helpers: drive the real qvr in tmux as a person would, and wait
# for screen states (bounded), never for fixed times.
# Usage: source lib.sh; e2e_start COLS ROWS; e2e_type ...; e2e_wait "text"; ...
set -euo pipefail
export LC_ALL=C.UTF-8

QVR=${1:?usage: test_x.sh path/to/qvr}
QVR=$(cd "$(dirname "$QVR")" && pwd)/$(basename "$QVR")
E2E_SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
E2E_SOCKET="qvr-e2e-$$-$RANDOM"
E2E_DIR=$(mktemp -d)
E2E_SESSION=t
E2E_FAILED=0
# A wait for a screen state ends as soon as the state shows; its bound is
# generous, since on a loaded machine (the suite under the sanitizers, more
# tests at once than cores) a program can take seconds to draw.
: "${E2E_TIMEOUT:=30}"

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
  local status=$?
  e2e_tmux kill-server 2>/dev/null || true
  # The shells may still be writing as they go: tried again until they have
  # (5 s at most); the test's verdict stands.
  local tries=0
  until rm -rf "$E2E_DIR" 2>/dev/null || ((++tries >= 100)); do sleep 0.05; done
  exit "$status"
}
trap e2e_cleanup EXIT

# Starts a plain bash in a tmux window of COLS x ROWS, in a fresh directory,
# with qvr's directory on PATH and a prompt that is easy to find. With
# E2E_RUN_AS set to a user name, that user runs the shell (root only).
e2e_start() {
  local cols=$1 rows=$2
  mkdir -p "$E2E_DIR/home" "$E2E_DIR/work"
  cat > "$E2E_DIR/home/.bashrc" <<RC
PS1='e2e\$ '
HISTFILE=/dev/null
export PATH="$(dirname "$QVR"):\$PATH"
cd "$E2E_DIR/work"
RC
  # exec: without E2E_RUN_AS the pane's process is bash itself, whatever the
  # user's login shell (a normal user's /bin/sh would stay in between), so a
  # qvr started at the prompt is the pane's child.
  e2e_tmux new-session -d -s "$E2E_SESSION" -x "$cols" -y "$rows" \
    "exec ${E2E_RUN_AS:+runuser -u $E2E_RUN_AS -- }env -i HOME=$E2E_DIR/home TERM=tmux-256color PATH=/usr/bin:/bin SHELL=/bin/bash LANG=C.UTF-8 bash --rcfile $E2E_DIR/home/.bashrc -i"
  e2e_tmux set-option -g status off >/dev/null
  e2e_tmux set-option -g escape-time 0 >/dev/null
  e2e_wait 'e2e\$'
}

e2e_screen() { e2e_tmux capture-pane -p -t "$E2E_SESSION" "$@"; }

# Sends keys as tmux names them (Enter, Escape, C-Right, F10, ...) or literal text with -l.
e2e_keys() { e2e_tmux send-keys -t "$E2E_SESSION" "$@"; }
e2e_text() { e2e_tmux send-keys -t "$E2E_SESSION" -l "$1"; }

# Waits until the screen matches the extended regular expression, at most
# E2E_TIMEOUT seconds (default 30).
e2e_wait() {
  local pattern=$1 deadline=$((SECONDS + $E2E_TIMEOUT))
  while :; do
    if e2e_screen | grep -Eq -- "$pattern"; then return 0; fi
    if ((SECONDS >= deadline)); then
      echo "FAIL: timed out waiting for /$pattern/; the screen was:" >&2
      e2e_screen | sed 's/^/  | /' >&2
      exit 1
    fi
    sleep 0.05
  done
}

# Waits until the pattern is gone from the screen.
e2e_wait_gone() {
  local pattern=$1 deadline=$((SECONDS + $E2E_TIMEOUT))
  while e2e_screen | grep -Eq -- "$pattern"; do
    if ((SECONDS >= deadline)); then
      echo "FAIL: /$pattern/ still on the screen:" >&2
      e2e_screen | sed 's/^/  | /' >&2
      exit 1
    fi
    sleep 0.05
  done
}

# Asserts at once that the screen holds (or, with !, lacks) a pattern.
e2e_expect() {
  if [ "$1" = "!" ]; then
    if e2e_screen | grep -Eq -- "$2"; then echo "FAIL: unexpected /$2/" >&2; e2e_screen | sed 's/^/  | /' >&2; exit 1; fi
  elif ! e2e_screen | grep -Eq -- "$1"; then
    echo "FAIL: expected /$1/; the screen was:" >&2; e2e_screen | sed 's/^/  | /' >&2; exit 1
  fi
}

# The line of the screen (0-based) that matches a pattern first, and the
# column where the match starts.
e2e_line_of() { e2e_screen | grep -nE -- "$1" | head -n1 | cut -d: -f1 | awk '{print $1-1}'; }
e2e_col_of() {
  local line prefix
  line=$(e2e_screen | grep -E -m1 -- "$1") || { echo -1; return; }
  prefix=$(sed -E "s/($1).*//" <<<"$line")
  echo "${#prefix}"  # characters, not bytes: the screen is UTF-8
}

# Waits until OF (e2e_line_of or e2e_col_of) gives WANT for PATTERN; WHERE words the failure.
e2e_wait_place() {
  local of=$1 where=$2 pattern=$3 want=$4 deadline=$((SECONDS + $E2E_TIMEOUT))
  while [ "$("$of" "$pattern")" != "$want" ]; do
    if ((SECONDS >= deadline)); then
      echo "FAIL: /$pattern/ not $where $want but $("$of" "$pattern"):" >&2
      e2e_screen | sed 's/^/  | /' >&2
      exit 1
    fi
    sleep 0.05
  done
}

# Waits until the first match of a pattern stands on a given line (0-based).
e2e_wait_line() { e2e_wait_place e2e_line_of "on line" "$@"; }

# Waits until the first match of a pattern starts at a given column.
e2e_wait_col() { e2e_wait_place e2e_col_of "at column" "$@"; }

# Quits qvr from the First menu (Esc, then q at the quit confirmation) and
# waits for the "exit=N" line that the test's command line prints after it.
e2e_quit() {
  e2e_keys Escape
  e2e_wait 'Will quit Qovantrile\.'
  e2e_keys q
  e2e_wait "^exit=${1:-0}"
}

# Runs a command line that starts qvr on a Configure of e2e_configure, passes
# the start-up box and opens the Choice menu of its one Option, waiting for
# the given row (the menu's last, so that the whole box is drawn).
e2e_open_choices() {
  e2e_text "$1"; e2e_keys Enter
  e2e_wait 'Press Return'
  e2e_keys Enter
  e2e_wait 'E2E Menu'
  e2e_keys 1
  e2e_wait "$2"
}

# Runs a command line that starts qvr (default: "qvr" alone) and prints
# "exit=N" after it, passes the start-up box and waits for the First menu.
e2e_run_qvr() {
  e2e_text "${1:-qvr}; echo \"exit=\$?\""; e2e_keys Enter
  e2e_wait 'Press Return'
  e2e_keys Enter
  e2e_wait '<s> \(☻\) Second Menu'
}

# Runs a marker command typed at the prompt: its output stands alone only
# when the command line held nothing before it. What the screen shows before
# the prompt proves nothing: a terminal's answer that arrives while no program
# has turned echo off (after cat, before readline takes the terminal) is
# echoed there by the tty driver as ^[[0n, though the line never holds it.
e2e_expect_empty_line() {
  e2e_text 'echo MARK-$((40 + 2))'; e2e_keys Enter
  e2e_wait '^MARK-42 *$'
}

# Runs a command line that starts qvr, passes the start-up box and opens the
# Utilities menu through the Second menu.
e2e_open_utilities() {
  e2e_text "$1"; e2e_keys Enter
  e2e_wait 'Press Return'
  e2e_keys Enter
  e2e_wait '<s> \(☻\) Second Menu'
  e2e_keys s
  e2e_wait '<u> \(☻\) Utilities'
  e2e_keys u
  e2e_wait 'UTILITIES'
}

# qvr m run in directory $1: Re-Index HELP from the Utilities, then the Master
# Screen on its first Choice (Tests\One).
e2e_reindex_then_master_screen() {
  e2e_open_utilities "clear; cd '$1' && qvr m; echo \"exit=\$?\""
  e2e_keys i
  e2e_wait '<h> \(☻\) Hot Key'
  e2e_keys Escape
  e2e_wait '<s> \(☻\) Second Menu'
  e2e_keys c
  e2e_wait 'Switch to configure mode'
  e2e_keys m
  e2e_wait 'Settings for \{Tests\\One\}'
}

# The two users of the attack tests, VICTIM and ATTACKER, and as_attacker to
# run a command as the second. Making users needs root: otherwise the test
# is skipped (status 77).
e2e_two_users() {
  if [ "$(id -u)" != 0 ]; then
    echo "SKIP: $(basename "$0") creates a victim and an attacker user, which needs root"
    exit 77
  fi
  VICTIM=qvr-e2e-victim
  ATTACKER=qvr-e2e-attacker
  local u
  for u in "$VICTIM" "$ATTACKER"; do
    # Made once and kept: two runs at once must not remove each other's user.
    id -u "$u" >/dev/null 2>&1 || useradd -M -U -s /bin/bash "$u" 2>/dev/null || id -u "$u" >/dev/null
  done
  # A build under root's own home (mode 0700) is out of their reach: they
  # run a copy of the program, with its Help File beside it.
  if ! runuser -u "$VICTIM" -- test -x "$QVR"; then
    mkdir -p "$E2E_DIR/program"
    cp "$QVR" "$(dirname "$QVR")"/qv.qv[hx] "$E2E_DIR/program/"
    chmod 0755 "$E2E_DIR" "$E2E_DIR/program"
    QVR=$E2E_DIR/program/qvr
  fi
}
as_attacker() { runuser -u "$ATTACKER" -- "$@"; }

# The pid of the qvr that the test's shell runs.
e2e_qvr_pid() { pgrep -P "$(e2e_tmux display -p -t "$E2E_SESSION" '#{pane_pid}')" -x qvr; }

# The processes of a group still running (a zombie waiting for its parent runs nothing).
e2e_live_in_group() { ps -e -o pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/' | wc -l; }
# Waits until no process of group PGID runs; WHAT words the failure.
e2e_wait_group_gone() {
  local pgid=$1 deadline=$((SECONDS + $E2E_TIMEOUT))
  while [ "$(e2e_live_in_group "$pgid")" -gt 0 ]; do
    if ((SECONDS >= deadline)); then
      echo "FAIL: processes of the command are left ($2):" >&2
      ps -e -o pid,pgid,stat,args | awk -v g="$pgid" '$2 == g' >&2
      exit 1
    fi
    sleep 0.05
  done
}

e2e_pass() { echo "PASS: $(basename "$0")"; }

# Writes a program to PATH that writes the parts beside it (part_0, part_1,
# ...) in turn: after each it says so (wrote_N) and waits to be let on
# (go_N); at the end it writes the probe there is (probe), says done and
# sleeps. It never redraws, so only the terminal (and qvr) move its screen.
e2e_feeder() {
  cat > "$1" <<'SH'
#!/bin/bash
d=$(dirname "$0")
stty -opost -echo 2>/dev/null
for ((i = 0; ; i++)); do
  [ -e "$d/part_$i" ] || break
  cat "$d/part_$i"
  : > "$d/wrote_$i"
  while [ ! -e "$d/go_$i" ]; do sleep 0.02; done
done
[ ! -e "$d/probe" ] || cat "$d/probe"
: > "$d/done"
exec sleep 100000
SH
  chmod +x "$1"
}

# Writes a Configure file NAME.qvc into the work directory: one Option
# "Tests" whose Choices are given as lines "name|action|askCode2|code1|code3".
e2e_configure() {
  local name=$1; shift
  local n=$# keys="" c rec
  for ((c = 1; c <= n; c++)); do keys+=$c; done
  {
    printf '%s\r\n' '!!qvc-v2.0!!' 1 "$n" 1 "$keys" 68 0 'E2E Menu' Tests
    for rec in "$@"; do
      IFS='|' read -r cname action ask code1 code3 <<<"$rec"
      # name, show in main, ask Code-2, Code-2 type (Both), max length, action, Code-2, Code-1, Code-3
      printf '%s\r\n' "$cname" 0 "$ask" 2 16 "$action" '' "$code1" "$code3"
    done
  } > "$E2E_DIR/work/$name.qvc"
}
