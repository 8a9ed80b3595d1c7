#!/usr/bin/env bash
# Editing help at a real terminal, from the Master Screen's Choice Help Screen
# row, with the keys the help itself names: Alt-I inserts (a terminal sends
# Ctrl-I as Tab), Ctrl-R replaces, d deletes, Ctrl-A appends a new topic; the
# Help File and its index follow each change.
source "$(dirname "$0")/lib.sh"

e2e_start 80 25
work=$E2E_DIR/work
e2e_configure EDIT 'Disk free|0|0|df|'
printf '%s\r\n' '!!qvh!!' '!!qvh!!' '||' '||Disk free||' 'Old text' '||' ' ' ' ' > "$work/EDIT.qvh"
printf '%s\r\n' 'Disk free' 22 ' ' ' ' > "$work/EDIT.qvx"

# The Help File's lines without their CR, joined by ";".
help_lines() { tr -d '\r' < "$work/EDIT.qvh" | paste -sd';'; }
# The index's topic names, joined by ";".
index_names() { tr -d '\r' < "$work/EDIT.qvx" | awk 'NR % 2 == 1' | paste -sd';'; }
expect_file() {
  [ "$(help_lines)" = "$1" ] || { echo "FAIL: EDIT.qvh is [$(help_lines)], not [$1]" >&2; exit 1; }
  [ "$(index_names)" = "$2" ] || { echo "FAIL: EDIT.qvx names [$(index_names)], not [$2]" >&2; exit 1; }
}
# Opens the editing viewer of the Choice's help with these search words typed
# over the name offered (the words must be at least as long as the name).
open_editing_viewer() {
  e2e_keys c
  e2e_wait 'Enter SEARCH WORDS'
  e2e_text "$1"; e2e_keys DC Enter
}

e2e_run_qvr 'qvr EDIT'
e2e_keys c
e2e_wait 'Switch to configure mode'
e2e_keys m
e2e_wait '\{1\\1\} Settings for \{Tests\\Disk free\}'
e2e_wait '<r> \(☻\) Return'

# The row's own help says which key inserts at a terminal like this one.
e2e_keys Up Up Up Up Up Up Left
e2e_wait 'HELP on \{CHOICE HELP SCREEN\}'
e2e_expect 'is Tab \(most terminals\), Alt-I inserts'
e2e_keys Escape
e2e_wait_gone 'HELP on'
e2e_wait '<r> \(☻\) Return'

# Insert: the page renamed on its top row, Alt-I, After.
open_editing_viewer 'Disk free'
e2e_wait 'Edit HELP on \{DISK FREE\}'
e2e_expect 'e=EDIT │f=FIND │ d=DELETE │ q=QUIT'
e2e_keys e
e2e_wait 'Ctrl-A=Append │Ctrl-I=INSERT │ Ctrl-R=REPLACE │ ESC=QUIT'
e2e_keys Up
e2e_text '{Disk more}'
e2e_keys M-i
e2e_wait 'Insert \{DISK FREE\} in Help File'
e2e_keys a
e2e_wait '<r> \(☻\) Return'
expect_file '!!qvh!!;!!qvh!!;||;||Disk free||;Old text;||;||Disk more||;Old text;||; ; ' \
  'Disk free;Disk more; '

# Replace: the text row typed over, Ctrl-R, Continue.
open_editing_viewer 'Disk free'
e2e_wait 'Edit HELP on \{DISK FREE\}'
e2e_keys e
e2e_wait 'Ctrl-R=REPLACE'
e2e_text 'New text'
e2e_keys C-r
e2e_wait 'Replace \{DISK FREE\} in Help File'
e2e_keys c
e2e_wait '<r> \(☻\) Return'
expect_file '!!qvh!!;!!qvh!!;||;||Disk free||;New text;||;||Disk more||;Old text;||; ; ' \
  'Disk free;Disk more; '

# Delete: the other record, d, Continue.
open_editing_viewer 'Disk more'
e2e_wait 'Edit HELP on \{DISK MORE\}'
e2e_keys d
e2e_wait 'Delete \{DISK MORE\} from Help File'
e2e_keys c
e2e_wait '<r> \(☻\) Return'
expect_file '!!qvh!!;!!qvh!!;||;||Disk free||;New text;||; ; ' 'Disk free; '

# Append: a topic not there yet, Add help, a line typed, Ctrl-A, Continue.
open_editing_viewer 'Disk new'
e2e_wait 'No help on \{Disk new\}'
e2e_keys a
e2e_wait 'Ctrl-A=Append │ ESC=QUIT'
e2e_text 'Added'
e2e_keys C-a
e2e_wait 'Append \{Disk new\} to Help File'
e2e_keys c
e2e_wait '<r> \(☻\) Return'
expect_file '!!qvh!!;!!qvh!!;||;||Disk free||;New text;||; ; ;||Disk new||;Added;||; ; ' \
  'Disk free;Disk new; '
# Every change but the append went through the temporary file, which stays.
[ -f "$work/qvr.qvt" ] || { echo "FAIL: qvr.qvt is not in the Configure's directory" >&2; exit 1; }

e2e_keys r
e2e_wait 'Switch to configure mode'
e2e_keys r
e2e_wait '<s> \(☻\) Second Menu'
e2e_quit
e2e_pass
