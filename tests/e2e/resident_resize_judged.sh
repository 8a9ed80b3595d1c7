#!/usr/bin/env bash
# Resizes while a pop-up is up over the hosted program, or just as it closes,
# judged by a plain tmux pane given the same bytes and the same resizes: the
# two panes end alike, history included, with the cursor in the same place,
# and no cell of the menu is left anywhere (in the scrollback, on either
# screen). The sizes go below 80 columns and below 25 rows and back.
# Usage: resident_resize_judged.sh QVR RELAY  (RELAY: qvr_hold_relay)
source "$(dirname "$0")/lib.sh"
RELAY=${2:?usage: resident_resize_judged.sh QVR RELAY}
RELAY=$(cd "$(dirname "$RELAY")" && pwd)/$(basename "$RELAY")

PANE_REF=ref
PANE_QVR=qvr
# The program in each pane: an empty first part (it is ready), then the
# case's bytes once let on.
FEEDER="$E2E_DIR/feeder"
e2e_feeder "$FEEDER"

e2e_tmux new-session -d -s "$E2E_SESSION" -x 100 -y 30 -n "$PANE_REF" "sleep 100000"
e2e_tmux set-option -g status off >/dev/null
e2e_tmux set-option -g escape-time 0 >/dev/null
e2e_tmux new-window -d -t "$E2E_SESSION" -n "$PANE_QVR" "sleep 100000"

pane() { echo "$E2E_SESSION:$1"; }
wait_for() {
  local what=$1 deadline=$((SECONDS + $E2E_TIMEOUT))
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
menu_cells='Menu Name|Qovantrile|[╔╚║═]'
# Waits until the panes match (with MENU_ONLY set, until the qvr pane holds
# no cell of the menu) and holds that no cell of the menu is left.
same_panes() {
  local deadline=$((SECONDS + 4))
  while :; do
    pane_state "$PANE_REF" > "$E2E_DIR/ref.state"
    pane_state "$PANE_QVR" > "$E2E_DIR/qvr.state"
    if [ -n "${MENU_ONLY:-}" ]; then
      grep -Eq "$menu_cells" "$E2E_DIR/qvr.state" || break
    else
      cmp -s "$E2E_DIR/ref.state" "$E2E_DIR/qvr.state" && break
    fi
    if ((SECONDS >= deadline)); then
      echo "FAIL: $CURRENT: the pane under qvr (>) differs from the plain pane (<):" >&2
      diff "$E2E_DIR/ref.state" "$E2E_DIR/qvr.state" | cat -v | head -50 | sed 's/^/  | /' >&2
      exit 1
    fi
    sleep 0.05
  done
  if grep -Eq "$menu_cells" "$E2E_DIR/qvr.state"; then
    echo "FAIL: $CURRENT: menu cells are left:" >&2
    grep -En "$menu_cells" "$E2E_DIR/qvr.state" | head -20 | sed 's/^/  | /' >&2
    exit 1
  fi
}

# run_case NAME BYTES DURING CLOSE AFTER: both panes at 100x30 get BYTES (a
# printf format); the qvr pane pops up, takes the sizes DURING in turn, and
# closes with Esc, or with CLOSE "q SIZE": q and a resize to SIZE in one go,
# so that the resize reaches qvr as the pop-up closes, or "held SIZE": q, and
# the resize once qvr has closed the pop-up but before the terminal has read
# what it wrote for the close; then both take the sizes AFTER.
run_case() {
  CURRENT=$1
  local bytes=$2 during=$3 close=${4:-} after=${5:-} size side
  for side in ref qvr; do
    rm -rf "$E2E_DIR/$side"; mkdir -p "$E2E_DIR/$side"
    cp "$FEEDER" "$E2E_DIR/$side/feeder"
    : > "$E2E_DIR/$side/part_0"
    printf "$bytes" > "$E2E_DIR/$side/part_1"
  done
  local envs="env -i HOME=$E2E_DIR TERM=tmux-256color PATH=/usr/bin:/bin LANG=C.UTF-8"
  for w in "$PANE_REF" "$PANE_QVR"; do
    e2e_tmux resize-window -t "$(pane "$w")" -x 100 -y 30
    e2e_tmux clear-history -t "$(pane "$w")"
  done
  e2e_tmux respawn-pane -k -t "$(pane "$PANE_REF")" "exec $envs $E2E_DIR/ref/feeder"
  e2e_tmux respawn-pane -k -t "$(pane "$PANE_QVR")" "cd $E2E_DIR && exec $envs SHELL=$E2E_DIR/qvr/feeder $RELAY $E2E_DIR/qvr $QVR /r"
  wait_for "the start-up box" shows "$PANE_QVR" 'TSR MODE'
  e2e_tmux send-keys -t "$(pane "$PANE_QVR")" Enter
  wait_for "the child" test -e "$E2E_DIR/qvr/wrote_0"
  wait_for "the ready plain pane" test -e "$E2E_DIR/ref/wrote_0"
  # qvr moves the screen it found up into the history: gone before the bytes come.
  wait_for "the start-up screen in the history" history_at_least "$PANE_QVR" 30
  e2e_tmux clear-history -t "$(pane "$PANE_QVR")"
  local qvr_pid
  qvr_pid=$(pgrep -P "$(e2e_tmux display -p -t "$(pane "$PANE_QVR")" '#{pane_pid}')" -x qvr)
  CHILD_TTY=$(readlink "/proc/$(pgrep -P "$qvr_pid" | head -n1)/fd/0")
  for side in ref qvr; do : > "$E2E_DIR/$side/go_0"; done
  wait_for "the bytes written" test -e "$E2E_DIR/qvr/wrote_1" -a -e "$E2E_DIR/ref/wrote_1"
  e2e_tmux send-keys -t "$(pane "$PANE_QVR")" F10
  wait_for "the menu" menu_at 100
  for size in $during; do
    resize_both "$size"
    wait_for "the menu drawn at $size" menu_at "${size%x*}"
  done
  if [ "${close%% *}" = held ]; then
    size=${close#held }
    : > "$E2E_DIR/qvr/hold"
    wait_for "the relay holding" test -e "$E2E_DIR/qvr/holding"
    e2e_tmux send-keys -t "$(pane "$PANE_QVR")" q
    # The child's modes, given back last as the pop-up closes.
    wait_for "the close written" grep -q $'\e\\[?1l\e>' "$E2E_DIR/qvr/held"
    resize_both "$size"
    rm "$E2E_DIR/qvr/hold"
  elif [ -n "$close" ]; then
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
# In origin mode, the cursor counted from a scroll region's top.
origin="${lines}\\033[5;28r\\033[?6h\\033[20;3Hin the region"
# The child on the alternate screen, its main screen full.
alt="${lines}prompt\$ \\033[?1049h\\033[H\\033[2Jon the alternate screen\\r\\n\\033[7mreverse\\033[m\\033[24;5Hlow\\033[3;10H"
# Rows written to column 50 under the menu: at 50 columns the menu's cells
# beyond are out of sight, not gone (tmux shows them again at a larger size).
edge=$(printf '%050d' 0 | tr 0 .)
alt_edge="\\033[?1049h\\033[H\\033[2J"
for row in $(seq 8 24); do alt_edge+="\\033[$row;1H$edge"; done
alt_edge+="\\033[3;10H"
# The same with the cursor low: a shorter terminal drops the rows at the top.
alt_low="${alt}\\033[28;1Hcursor here"

failed=()
# Each case in a subshell of its own: a failure says so and the next case runs.
(run_case main_shrink_grow "$main" "70x20 100x30") || failed+=(main_shrink_grow)
(run_case main_shrink_close "$main" "70x20") || failed+=(main_shrink_close)
(run_case main_grow_close "$main" "120x36") || failed+=(main_grow_close)
(run_case main_narrow_tall_close "$main" "60x15 90x40") || failed+=(main_narrow_tall_close)
(run_case short_shrink_grow "$short" "70x20 100x30") || failed+=(short_shrink_grow)
(run_case short_shrink_close "$short" "60x15") || failed+=(short_shrink_close)
(run_case origin_shrink_close "$origin" "70x20") || failed+=(origin_shrink_close)
(run_case main_resize_at_close "$main" "" "q 70x20") || failed+=(main_resize_at_close)
(run_case short_resize_at_close "$short" "" "q 70x20") || failed+=(short_resize_at_close)
(run_case alt_shrink_grow "$alt" "70x20 100x30") || failed+=(alt_shrink_grow)
(run_case alt_shrink_close "$alt" "60x15") || failed+=(alt_shrink_close)
(run_case alt_resize_at_close "$alt" "" "q 70x20") || failed+=(alt_resize_at_close)
(run_case main_resize_after_close "$main" "" "held 70x20") || failed+=(main_resize_after_close)
(run_case alt_resize_after_close "$alt" "" "held 70x20") || failed+=(alt_resize_after_close)
(run_case alt_low_resize_after_close "$alt_low" "" "held 70x20") || failed+=(alt_low_resize_after_close)
(run_case alt_narrow_close_grow "$alt" "40x12" "" "100x30") || failed+=(alt_narrow_close_grow)
(run_case main_narrow_close_grow "$main" "40x12" "" "100x30") || failed+=(main_narrow_close_grow)
(run_case alt_edge_close_grow "$alt_edge" "50x20" "" "100x30") || failed+=(alt_edge_close_grow)
(run_case alt_edge_close_lower_grow "$alt_edge" "50x20" "" "50x15 100x30") || failed+=(alt_edge_close_lower_grow)
# Made narrower before the terminal read the close: the boxes' cells past the
# new edge are cleared with the child's own there, which tmux would keep out
# of sight (the screen underneath keeps no cells past its edge), so only the
# menu's cells are judged.
(MENU_ONLY=1 run_case alt_edge_narrower_after_close "$alt_edge" "" "held 45x20" "100x30") || failed+=(alt_edge_narrower_after_close)
[ ${#failed[@]} -eq 0 ] || { echo "FAIL: ${failed[*]}" >&2; exit 1; }
e2e_pass
