#!/usr/bin/env bash
# The differential test of the resident host: a pop-up leaves no trace. A
# byte stream is written by the program underneath in parts, with a pop-up
# (F10, Esc) after each, through the real `qvr /r` in one tmux pane; a plain
# tmux pane is given the same parts with no pop-up. After the last part, and
# again after a probe that shows what the screen's state does to the next
# glyphs (a pending wrap, the character set, insert and origin modes, the
# pen, the scroll region), the two panes must match cell for cell (glyphs
# with their combining parts, widths, attributes, erased versus written
# cells), both screens when the alternate one shows, and in the cursor and
# the modes tmux reports.
#
# Usage: differential.sh QVR GEN seeds FIRST LAST   (streams of qvr_stream_gen)
#        differential.sh QVR GEN cases [NAME...]     (the named cases below)
#        differential.sh QVR GEN parts DIR...        (parts kept by DIFF_KEEP,
#                                                     judged as a seed's are)
# DIFF_KEEP=DIR keeps a failing stream's parts there; DIFF_WITHOUT=KIND,...
# leaves kinds of piece out of the streams (qvr_stream_gen names them).
source "$(dirname "$0")/lib.sh"
GEN=${2:?usage: differential.sh QVR GEN seeds FIRST LAST | cases [NAME...]}
MODE=${3:-cases}
shift 3 || shift $#

# The named cases: parts separated by '|' (a pop-up between each two and
# after the last), as printf formats.
declare -A CASES=(
  # A glyph in the last column leaves the wrap pending: B starts the next row.
  [pending_wrap]="$(printf '%080d' 0 | tr 0 A)|B\\n"
  [pending_wrap_wide]="\\033[3;79H中|x"
  # A move to where the cursor already is (CUP, CHA, CUF, HPA, HVP) ends the
  # wait. (Not VPA: tmux keeps a wrap waiting over a move up or down.)
  [pending_wrap_ended_in_place]="\\033[1;80HA\\033[1;80H|B\\033[2;80HC\\033[80G|D\\033[3;80HE\\033[C|F\\033[4;80HG\\033[80\`|H\\033[5;80HI\\033[5;80f|J"
  # A wide glyph in the last two columns waits to wrap over a tab forward (seed 5492).
  [pending_wrap_wide_tab]="\\033[7;79H文\\t|\\tq\\033[9;79H文\\033[I|\\033[2Ir"
  # Without autowrap a wide glyph at the margin leaves the cursor in the last column.
  [wide_at_margin_wrap_off]="\\033[?7l\\033[3;79H中|x\\033[?7h"
  [wide_without_room_wrap_off]="\\033[?7l\\033[3;80H中|x\\033[?7h"
  # Wide glyphs whose halves were written over.
  [wide_left_half_over]="\\033[12;34H中中\\033[12;33H😀|"
  [wide_right_half_over]="\\033[12;33H中\\033[12;34Hx|"
  # Combining marks, selectors, joiners and zero-width spaces stay with their glyphs.
  [combining]="\\033[12;30Hcafe\\314\\201 \\340\\270\\201\\340\\270\\261 \\342\\235\\244\\357\\270\\217 a\\342\\200\\213b|"
  # A mark on its own joins the glyph waiting to wrap in the last column, and
  # the wrap still waits: taken glyph by glyph after a set is designated
  # (seed 4381), or written after a pop-up, on either screen.
  [mark_joins_wrap_waiting]="\\033(B\\033[3g\\to\\314\\210|"
  # The same over a line-drawing glyph of G0 (seed 5125).
  [mark_joins_line_drawing_wrap_waiting]="\\033(0\\033[18;77H\\te\\314\\201|"
  [mark_joins_wrap_waiting_later]="\\033[1;80Ho|\\314\\210|"
  [mark_joins_wrap_waiting_alt]="\\033[?1049h\\033[1;80Ho|\\314\\210|"
  # Reverse screen: on over the pop-up, then off.
  [reverse_screen]="\\033[12;30Hreverse\\033[?5h|\\033[?5l"
  # A shifted-in G1 line-drawing set, as tmux's and screen's terminfo use it,
  # beside the boxes and under them; and G0 as the line-drawing set.
  [shifted_g1]="\\033)0\\016\\033[2;2Hlqqk|lqqk"
  [line_drawing_under_boxes]="\\033)0\\016\\033[12;30Hlqqk\\017x\\033(0\\033[13;30Hmqqj\\033(B|"
  # Erased cells stay erased (no trailing blanks, no pen on them).
  [erased_cells]="\\033[12;30H\\033[41;4mred\\033[K\\033[13;30Hab\\033[3X|"
  # A cursor moved down at the scroll region's bottom margin stays there.
  [cursor_stops_at_margins]="\\033[9;11r\\033[11;60H\\033[1B|x\\033[4;9H\\033[9A|y"
  # The cursor saved (CSI s, DECSC) before a pop-up comes back after it,
  # with the pen; a restore with nothing saved goes home.
  [save_restore]="\\033[5;10H\\033[2;31mab\\033[s\\033[m|\\033[1;1Hx|\\033[uy\\0337\\033[7;7H|\\0338z"
  [restore_modes]="\\033[5;20r\\033[?6h\\033)0\\0337\\033[?6l\\033(0\\016|\\0338\\033[Hxq|q"
  [restore_unsaved]="\\033[5;10H\\033[31m|\\033[uy"
  # A cursor saved in origin mode and restored under another region stays
  # outside the region, on the main screen and on the alternate one.
  [restore_outside_region]="\\033[?6h\\0337\\033[?6l\\033[10;22r\\0338|x|y"
  [restore_outside_region_alt]="\\033[?1049h\\033[?6h\\033[3;5H\\0337\\033[?6l\\033[10;22r\\0338|x"
  # There it stays through an erase (or any CSI) until a move by row (seed 2794).
  [origin_outside_region_erase]="\\033[?6h\\0337\\033[?6l\\033[10;13r\\0338\\033[7X|x"
  [origin_outside_region_moves]="ABCDEFGHIJ\\033[?6h\\0337\\033[?6l\\033[10;13r\\0338\\033[7X\\033[m|\\033[3Cx\\033[2B|y\\033[2dz"
  # A region of less than two rows is ignored: the cursor and the region before it stay.
  # Rows of text fill the region, so that a line feed at its bottom shows whether it
  # scrolled (on the alternate screen, where the boxes are restored from the model).
  [invalid_region_ignored]="\\033[?1049h\\033[5;10r$(r=5; for c in A B C D E F; do printf '\\033[%d;1H' $r; printf '%075d' 0 | tr 0 $c; r=$((r + 1)); done)\\033[20;1H\\033[8;3rx|\\033[10;1H\\nL\\033[24;30r\\033[6;0r|y"
  # A soft reset changes no mode in tmux (nor in libvterm): origin mode and
  # the cursor keys stay as they were set.
  [soft_reset]="\\033[?1049h\\033[5;20r\\033[?6h\\033[?1h\\033=\\033[!p\\033[3;3H|x"
  # Faint, strike-through and conceal are kept under the boxes.
  [faint_strike_conceal]="\\033[12;30H\\033[2mfaint\\033[0;9mstrike\\033[0;8mhidden\\033[0m|"
)

PANE_REF=ref
PANE_QVR=qvr
FEEDER="$E2E_DIR/feeder"
e2e_feeder "$FEEDER"
# The probe: a glyph (shows a pending wrap, the set, insert mode and the
# pen), one at the home position (origin mode) and one after a line feed at
# the bottom (the scroll region).
PROBE=$'q\x1b[Hq\x1b[99B\nq'

e2e_tmux new-session -d -s "$E2E_SESSION" -x 80 -y 25 -n "$PANE_REF" "sleep 100000"
e2e_tmux set-option -g status off >/dev/null
e2e_tmux set-option -g escape-time 0 >/dev/null
e2e_tmux new-window -d -t "$E2E_SESSION" -n "$PANE_QVR" "sleep 100000"
# A qvr that ends leaves its pane (and the window the next stream needs),
# so that how it ended can be told.
e2e_tmux set-option -w -t "$E2E_SESSION:$PANE_QVR" remain-on-exit on >/dev/null
# Its sanitizers' reports go to files here (the pane starts it with a clean
# environment, and its screen goes with the next stream).
SAN_LOGS="$E2E_DIR/sanitizers"
mkdir -p "$SAN_LOGS"
SAN_ENV="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$SAN_LOGS/asan UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$SAN_LOGS/ubsan"

# After a failure: whether qvr had ended, how, and what its sanitizers said.
qvr_ended() {
  local dead deadline=$((SECONDS + 5))
  # tmux may see the terminal close before it has the exit status.
  while dead=$(e2e_tmux display -p -t "$E2E_SESSION:$PANE_QVR" '#{pane_dead}:#{pane_dead_status}#{pane_dead_signal}') &&
    [ "$dead" = "1:" ] && ((SECONDS < deadline)); do
    sleep 0.05
  done
  [ "${dead%%:*}" = 1 ] && echo "  qvr had ended: $(e2e_tmux display -p -t "$E2E_SESSION:$PANE_QVR" 'status #{pane_dead_status}, signal #{pane_dead_signal}')" >&2
  local f
  for f in "$SAN_LOGS"/*; do
    [ -e "$f" ] || continue
    echo "  --- $(basename "$f")" >&2
    head -60 "$f" | sed 's/^/  | /' >&2
    rm -f "$f"
  done
}

FLAGS='#{cursor_x} #{cursor_y} cursor=#{cursor_flag} insert=#{insert_flag} keypad=#{keypad_cursor_flag},#{keypad_flag} wrap=#{wrap_flag} origin=#{origin_flag} alt=#{alternate_on} region=#{scroll_region_upper},#{scroll_region_lower} mouse=#{mouse_any_flag},#{mouse_sgr_flag} paste=#{bracketed_paste} shape=#{cursor_character}'
# tmux counts a row as written as far as it ever was since it was last
# cleared whole: cells written and then erased again stay in its copy of
# the line, as blanks in the colour erased with, where cells never written
# are left out. No screen model holds that history, so for a random stream
# the blanks that end a row are left out of the comparison (their colours
# and attributes too); the named cases hold them.
# Each row is taken on its own, so that its attributes are not told as a
# change from the row before.
capture_rows() {
  local t=$1; shift
  if [ "$MODE" = cases ]; then e2e_tmux capture-pane -p -e -N "$@" -t "$t"; return; fi
  local row
  for ((row = 0; row < 25; row++)); do
    e2e_tmux capture-pane -p -e -N "$@" -S "$row" -E "$row" -t "$t" | sed -E 's/( |\x1b\[[0-9;]*m|\x0e|\x0f)*$//'
  done
}

# Everything of a pane the comparison holds.
pane_state() {
  local t="$E2E_SESSION:$1"
  e2e_tmux display -p -t "$t" "$FLAGS"
  capture_rows "$t"
  if [ "$(e2e_tmux display -p -t "$t" '#{alternate_on}')" = 1 ]; then
    echo "--- the main screen under the alternate one"
    capture_rows "$t" -a
  fi
}

# Waits until both panes hold the same; on a failure shows the difference.
same_panes() {
  local what=$1 deadline=$((SECONDS + ${DIFF_SETTLE:-4}))
  while :; do
    pane_state "$PANE_REF" > "$E2E_DIR/ref.state"
    pane_state "$PANE_QVR" > "$E2E_DIR/qvr.state"
    cmp -s "$E2E_DIR/ref.state" "$E2E_DIR/qvr.state" && return 0
    ((SECONDS < deadline)) || break
    sleep 0.05
  done
  echo "FAIL: $CURRENT $what: the pane under qvr (>) differs from the plain pane (<):" >&2
  diff "$E2E_DIR/ref.state" "$E2E_DIR/qvr.state" | cat -v | head -40 | sed 's/^/  | /' >&2
  if [ -n "${DIFF_KEEP:-}" ]; then mkdir -p "$DIFF_KEEP/$CURRENT" && cp "$RUN"/part_* "$DIFF_KEEP/$CURRENT/"; fi
  return 1
}

wait_file() {
  local f=$1 deadline=$((SECONDS + 10))
  until [ -e "$f" ]; do
    ((SECONDS < deadline)) || { echo "FAIL: $CURRENT: $f never came" >&2; return 1; }
    sleep 0.02
  done
}

wait_pane() {
  local pane=$1 pattern=$2 gone=${3:-} deadline=$((SECONDS + 10))
  while :; do
    if e2e_tmux capture-pane -p -t "$E2E_SESSION:$pane" | grep -Eq -- "$pattern"; then
      [ -z "$gone" ] && return 0
    else
      [ -n "$gone" ] && return 0
    fi
    ((SECONDS < deadline)) || { echo "FAIL: $CURRENT: waiting for ${gone:+no }/$pattern/ in the $pane pane" >&2; e2e_tmux capture-pane -p -t "$E2E_SESSION:$pane" | sed 's/^/  | /' >&2; return 1; }
    sleep 0.02
  done
}

STREAMS=0
POPUPS=0
failed=()
# A stream's qvr stays until the next stream starts: one that ended after
# its stream passed fails that stream.
LAST=
qvr_lived() {
  [ -n "$LAST" ] || return 0
  [ "$(e2e_tmux display -p -t "$E2E_SESSION:$PANE_QVR" '#{pane_dead}')" = 1 ] || return 0
  echo "FAIL: $LAST: qvr ended after the stream" >&2
  qvr_ended
  failed+=("$LAST")
}
# Runs the parts in $RUN (part_0 ..) through both panes.
run_parts() {
  local n=0 i
  qvr_lived
  LAST=
  while [ -e "$RUN/part_$n" ]; do n=$((n + 1)); done
  rm -rf "$RUN/ref" "$RUN/qvr"
  mkdir -p "$RUN/ref" "$RUN/qvr"
  for side in ref qvr; do
    cp "$RUN"/part_* "$RUN/$side/"
    cp "$FEEDER" "$RUN/$side/feeder"
    printf '%s' "$PROBE" > "$RUN/$side/probe"
  done
  # The plain pane goes straight to the end of the parts.
  for ((i = 0; i < n - 1; i++)); do : > "$RUN/ref/go_$i"; done
  local envs="env -i HOME=$E2E_DIR TERM=tmux-256color PATH=/usr/bin:/bin LANG=C.UTF-8"
  e2e_tmux respawn-pane -k -t "$E2E_SESSION:$PANE_REF" "$envs $RUN/ref/feeder"
  e2e_tmux respawn-pane -k -t "$E2E_SESSION:$PANE_QVR" "cd $E2E_DIR && $envs $SAN_ENV SHELL=$RUN/qvr/feeder $QVR /r"
  wait_pane "$PANE_QVR" 'TSR MODE' || return 1
  e2e_tmux send-keys -t "$E2E_SESSION:$PANE_QVR" Enter
  for ((i = 0; i < n; i++)); do
    wait_file "$RUN/qvr/wrote_$i" || return 1
    e2e_tmux send-keys -t "$E2E_SESSION:$PANE_QVR" F10
    wait_pane "$PANE_QVR" '═Menu Name═' || return 1
    e2e_tmux send-keys -t "$E2E_SESSION:$PANE_QVR" Escape
    wait_pane "$PANE_QVR" 'Menu Name' gone || return 1
    POPUPS=$((POPUPS + 1))
    if ((i == n - 1)); then
      wait_file "$RUN/ref/wrote_$i" || return 1
      same_panes "after the stream" || return 1
      : > "$RUN/ref/go_$i"
    fi
    : > "$RUN/qvr/go_$i"
  done
  wait_file "$RUN/ref/done" && wait_file "$RUN/qvr/done" || return 1
  same_panes "after the probe" || return 1
  STREAMS=$((STREAMS + 1))
  LAST=$CURRENT
}

if [ "$MODE" = seeds ]; then
  first=${1:?first seed}; last=${2:?last seed}
  for ((seed = first; seed <= last; seed++)); do
    CURRENT="seed $seed"
    RUN="$E2E_DIR/run"; rm -rf "$RUN"; mkdir -p "$RUN"
    "$GEN" "$seed" "$RUN" "${DIFF_WITHOUT:-}" >/dev/null
    run_parts || { qvr_ended; failed+=("$seed"); }
  done
elif [ "$MODE" = parts ]; then
  for dir in "$@"; do
    CURRENT="parts $dir"
    RUN="$E2E_DIR/run"; rm -rf "$RUN"; mkdir -p "$RUN"
    cp "$dir"/part_* "$RUN/"
    run_parts || { qvr_ended; failed+=("$dir"); }
  done
else
  names=("$@")
  [ ${#names[@]} -gt 0 ] || names=($(printf '%s\n' "${!CASES[@]}" | sort))
  for name in "${names[@]}"; do
    CURRENT="case $name"
    RUN="$E2E_DIR/run"; rm -rf "$RUN"; mkdir -p "$RUN"
    IFS="|" read -r -a parts <<<"${CASES[$name]}"
    # The last '|' gives an empty part: a pop-up after the last part as well.
    i=0
    for p in "${parts[@]}"; do printf "$p" > "$RUN/part_$i"; i=$((i + 1)); done
    run_parts || { qvr_ended; failed+=("$name"); }
  done
fi
qvr_lived
echo "differential: $STREAMS streams passed, $POPUPS pop-ups, failed: ${failed[*]:-none}"
[ ${#failed[@]} -eq 0 ] || exit 1
e2e_pass
