#!/usr/bin/env bash
# Resizes while a pop-up is up over the hosted program, or just as it closes,
# judged by a plain tmux pane given the same bytes and the same resizes: the
# two panes end alike, history included, with the cursor in the same place,
# and no cell of the menu is left anywhere (in the scrollback, on either
# screen). The sizes go below 80 columns and below 25 rows and back.
source "$(dirname "$0")/lib.sh"

PANE_REF=ref
PANE_QVR=qvr
# Writes the case's bytes once let on, then waits for good: a program that
# never redraws, so that only the terminal and qvr move its screen.
FEEDER="$E2E_DIR/feeder"
cat > "$FEEDER" <<'SH'
#!/bin/bash
d=$(dirname "$0")
stty -opost -echo 2>/dev/null
: > "$d/ready"
while [ ! -e "$d/go" ]; do sleep 0.02; done
cat "$d/part"
: > "$d/wrote"
exec sleep 100000
SH
chmod +x "$FEEDER"

e2e_tmux new-session -d -s "$E2E_SESSION" -x 100 -y 30 -n "$PANE_REF" "sleep 100000"
e2e_tmux set-option -g status off >/dev/null
e2e_tmux set-option -g escape-time 0 >/dev/null
e2e_tmux new-window -d -t "$E2E_SESSION" -n "$PANE_QVR" "sleep 100000"

pane() { echo "$E2E_SESSION:$1"; }
wait_for() {
  local what=$1 deadline=$((SECONDS + ${E2E_TIMEOUT:-10}))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || { echo "FAIL: $CURRENT: $what never came" >&2; e2e_tmux capture-pane -p -t "$(pane "$PANE_QVR")" | sed 's/^/  | /' >&2; exit 1; }
    sleep 0.02
  done
}
shows() { e2e_tmux capture-pane -p -t "$(pane "$1")" | grep -Eq -- "$2"; }
lacks() { ! shows "$@"; }
# The column where the First menu's top row starts: the 80x25 area is
# centred on a larger terminal and at 0 on a smaller one.
menu_at() {
  local cols=$1 want=$(( (${1} > 80 ? (${1} - 80) / 2 : 0) + 28 )) line prefix
  line=$(e2e_tmux capture-pane -p -t "$(pane "$PANE_QVR")" | grep -m1 '╔═══════Me') || return 1
  prefix=${line%%╔*}
  [ "${#prefix}" = "$want" ]
}
sized() { [ "$(e2e_tmux display -p -t "$(pane "$1")" '#{pane_width}x#{pane_height}')" = "$2" ]; }
child_sized() { [ "$(stty -F "$CHILD_TTY" size 2>/dev/null)" = "${1#*x} ${1%x*}" ]; }
history_at_least() { [ "$(e2e_tmux display -p -t "$(pane "$1")" '#{history_size}')" -ge "$2" ]; }

# Both windows to COLSxROWS; waits until qvr has told its child.
resize_both() {
  local w
  for w in "$PANE_REF" "$PANE_QVR"; do e2e_tmux resize-window -t "$(pane "$w")" -x "${1%x*}" -y "${1#*x}"; done
  wait_for "the size $1" sized "$PANE_REF" "$1"
  wait_for "the child's size $1" child_sized "$1"
}

# Everything of a pane the comparison holds: the cursor, the size, which
# screen shows, every row with its history, and the other screen.
pane_state() {
  local t
  t=$(pane "$1")
  e2e_tmux display -p -t "$t" '#{cursor_x} #{cursor_y} #{pane_width}x#{pane_height} alt=#{alternate_on}'
  e2e_tmux capture-pane -p -e -N -S - -E - -t "$t"
  if [ "$(e2e_tmux display -p -t "$t" '#{alternate_on}')" = 1 ]; then
    echo "--- the main screen under the alternate one"
    e2e_tmux capture-pane -p -e -N -a -t "$t"
  fi
}
same_panes() {
  local deadline=$((SECONDS + 4))
  while :; do
    pane_state "$PANE_REF" > "$E2E_DIR/ref.state"
    pane_state "$PANE_QVR" > "$E2E_DIR/qvr.state"
    cmp -s "$E2E_DIR/ref.state" "$E2E_DIR/qvr.state" && break
    if ((SECONDS >= deadline)); then
      echo "FAIL: $CURRENT: the pane under qvr (>) differs from the plain pane (<):" >&2
      diff "$E2E_DIR/ref.state" "$E2E_DIR/qvr.state" | cat -v | head -50 | sed 's/^/  | /' >&2
      exit 1
    fi
    sleep 0.05
  done
  if grep -Eq 'Menu Name|Qovantrile|[╔╚║═]' "$E2E_DIR/qvr.state"; then
    echo "FAIL: $CURRENT: menu cells are left:" >&2
    grep -En 'Menu Name|Qovantrile|[╔╚║═]' "$E2E_DIR/qvr.state" | head -20 | sed 's/^/  | /' >&2
    exit 1
  fi
}

# run_case NAME BYTES DURING CLOSE AFTER: both panes at 100x30 get BYTES (a
# printf format); the qvr pane pops up, takes the sizes DURING in turn, and
# closes with Esc, or with CLOSE "q SIZE": q and a resize to SIZE in one go,
# so that the resize reaches qvr as the pop-up closes; then both take the
# sizes AFTER.
run_case() {
  CURRENT=$1
  local bytes=$2 during=$3 close=${4:-} after=${5:-} size side
  for side in ref qvr; do
    rm -rf "$E2E_DIR/$side"; mkdir -p "$E2E_DIR/$side"
    cp "$FEEDER" "$E2E_DIR/$side/feeder"
    printf "$bytes" > "$E2E_DIR/$side/part"
  done
  local envs="env -i HOME=$E2E_DIR TERM=tmux-256color PATH=/usr/bin:/bin LANG=C.UTF-8"
  for w in "$PANE_REF" "$PANE_QVR"; do
    e2e_tmux resize-window -t "$(pane "$w")" -x 100 -y 30
    e2e_tmux clear-history -t "$(pane "$w")"
  done
  e2e_tmux respawn-pane -k -t "$(pane "$PANE_REF")" "exec $envs $E2E_DIR/ref/feeder"
  e2e_tmux respawn-pane -k -t "$(pane "$PANE_QVR")" "cd $E2E_DIR && exec $envs SHELL=$E2E_DIR/qvr/feeder $QVR /r"
  wait_for "the start-up box" shows "$PANE_QVR" 'TSR MODE'
  e2e_tmux send-keys -t "$(pane "$PANE_QVR")" Enter
  wait_for "the child" test -e "$E2E_DIR/qvr/ready"
  wait_for "the ready plain pane" test -e "$E2E_DIR/ref/ready"
  # qvr moves the screen it found up into the history: gone before the bytes come.
  wait_for "the start-up screen in the history" history_at_least "$PANE_QVR" 30
  e2e_tmux clear-history -t "$(pane "$PANE_QVR")"
  CHILD_TTY=$(readlink "/proc/$(pgrep -P "$(e2e_tmux display -p -t "$(pane "$PANE_QVR")" '#{pane_pid}')" | head -n1)/fd/0")
  for side in ref qvr; do : > "$E2E_DIR/$side/go"; done
  wait_for "the bytes written" test -e "$E2E_DIR/qvr/wrote" -a -e "$E2E_DIR/ref/wrote"
  e2e_tmux send-keys -t "$(pane "$PANE_QVR")" F10
  wait_for "the menu" menu_at 100
  for size in $during; do
    resize_both "$size"
    wait_for "the menu drawn at $size" menu_at "${size%x*}"
  done
  if [ -n "$close" ]; then
    size=${close#q }
    e2e_tmux send-keys -t "$(pane "$PANE_QVR")" q \; \
      resize-window -t "$(pane "$PANE_QVR")" -x "${size%x*}" -y "${size#*x}" \; \
      resize-window -t "$(pane "$PANE_REF")" -x "${size%x*}" -y "${size#*x}"
    wait_for "the child's size $size" child_sized "$size"
  else
    e2e_tmux send-keys -t "$(pane "$PANE_QVR")" Escape
  fi
  wait_for "the menu closed" lacks "$PANE_QVR" 'Menu Name'
  for size in $after; do resize_both "$size"; done
  same_panes
  echo "ok: $CURRENT"
}

lines=$(seq 1 50 | sed 's/$/\\r/' | tr -d '\n' | sed 's/\\r/\\r\\n/g')
long=$(printf '%095d' 0 | tr 0 L)
# A screenful and more: the prompt at the bottom, lines in the history, a
# coloured one, erased cells, one longer than the narrow width.
main="${lines}\\033[1;31mred\\033[m \\033[44mblue\\033[K\\033[m\\r\\n${long}\\r\\nprompt\$ "
# A few lines: the cursor high on the screen, blank rows below it.
short="one\\r\\n\\033[32mtwo\\033[m\\r\\n${long}\\r\\nprompt\$ "
# The child on the alternate screen, its main screen full.
alt="${lines}prompt\$ \\033[?1049h\\033[H\\033[2Jon the alternate screen\\r\\n\\033[7mreverse\\033[m\\033[24;5Hlow\\033[3;10H"

failed=()
# Each case in a subshell of its own: a failure says so and the next case runs.
(run_case main_shrink_grow "$main" "70x20 100x30") || failed+=(main_shrink_grow)
(run_case main_shrink_close "$main" "70x20") || failed+=(main_shrink_close)
(run_case main_grow_close "$main" "120x36") || failed+=(main_grow_close)
(run_case main_narrow_tall_close "$main" "60x15 90x40") || failed+=(main_narrow_tall_close)
(run_case short_shrink_grow "$short" "70x20 100x30") || failed+=(short_shrink_grow)
(run_case short_shrink_close "$short" "60x15") || failed+=(short_shrink_close)
(run_case main_resize_at_close "$main" "" "q 70x20") || failed+=(main_resize_at_close)
(run_case short_resize_at_close "$short" "" "q 70x20") || failed+=(short_resize_at_close)
(run_case alt_shrink_grow "$alt" "70x20 100x30") || failed+=(alt_shrink_grow)
(run_case alt_shrink_close "$alt" "60x15") || failed+=(alt_shrink_close)
(run_case alt_resize_at_close "$alt" "" "q 70x20") || failed+=(alt_resize_at_close)
(run_case alt_narrow_close_grow "$alt" "40x12" "" "100x30") || failed+=(alt_narrow_close_grow)
(run_case main_narrow_close_grow "$main" "40x12" "" "100x30") || failed+=(main_narrow_close_grow)
[ ${#failed[@]} -eq 0 ] || { echo "FAIL: ${failed[*]}" >&2; exit 1; }
e2e_pass
