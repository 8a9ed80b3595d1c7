#!/usr/bin/env bash
# Under a Latin-1 locale the boxes are drawn with the terminal's line-drawing
# set and no UTF-8 byte reaches the terminal.
source "$(dirname "$0")/lib.sh"

loc=en_US.ISO-8859-1
if ! locale -a 2>/dev/null | grep -qix 'en_US.iso88591'; then
  if [ "$(id -u)" -ne 0 ] || ! localedef -i en_US -f ISO-8859-1 "$loc" 2>/dev/null; then
    echo "SKIP: the locale $loc is not there and cannot be made here"
    exit 77
  fi
fi

e2e_start 80 25
raw="$E2E_DIR/raw"
e2e_tmux pipe-pane -t "$E2E_SESSION" -o "cat >> $raw"
e2e_text "LANG=$loc qvr; echo \"exit=\$?\""; e2e_keys Enter
e2e_wait 'Press Return'
e2e_keys Enter
e2e_wait 'Menu Name'
# tmux keeps a cell of the line-drawing set as its letter (q is a horizontal
# line); with -e it shows which cells are in the set.
e2e_expect 'lq+Menu Nameq+k'
e2e_expect 'x <1> Opt-1 +x'
e2e_expect 'x <c> \(o\) Configure +x'
e2e_screen -e | grep -aq $'\x0elq*' || { echo "FAIL: the frame is not in the line-drawing set" >&2; exit 1; }
e2e_screen -e | grep -a 'Opt-1' | grep -aq $'\x0ex\x0f' ||
  { echo "FAIL: the side of the frame is not in the line-drawing set" >&2; exit 1; }
e2e_quit 0
e2e_tmux pipe-pane -t "$E2E_SESSION"
# Everything qvr sent is 7-bit: the line set is chosen by a shift sequence.
if LC_ALL=C grep -aq $'[\x80-\xff]' "$raw"; then
  echo "FAIL: a byte above 7Fh reached the terminal:" >&2
  LC_ALL=C grep -ao $'[\x80-\xff]\+' "$raw" | head -5 | od -c | head >&2
  exit 1
fi
grep -aq $'\x0e' "$raw" || { echo "FAIL: the line-drawing set was never chosen" >&2; exit 1; }
e2e_pass
