#!/usr/bin/env bash
# Two users: an attacker who may write in the directory plants a file under
# the name of help editing's temporary file, qvr.qvt; the victim deletes a
# help record with the real qvr. A link planted there is taken away, never
# written through; a file of the attacker's that the victim may not remove
# (a sticky directory) stops the change with its notice, and the victim's
# Help File stays whole.
source "$(dirname "$0")/lib.sh"

e2e_two_users
fail() { echo "FAIL: $*"; ls -la "$E2E_DIR"/l "$E2E_DIR"/t "$home" 2>&1; exit 1; }

home=$E2E_DIR/home
chmod 0755 "$E2E_DIR"
mkdir -p "$home" "$E2E_DIR/work"
chown "$VICTIM:$VICTIM" "$home"
chmod 0700 "$home"
printf 'precious\n' > "$home/precious"
chown "$VICTIM:$VICTIM" "$home/precious"
chmod 0600 "$home/precious"

# A directory of the attacker's that the victim may write in: l, where the
# victim may remove the plant; t, sticky, where the victim may not.
help_file() {
  printf '%s\r\n' '!!qvh!!' '!!qvh!!' '||' '||One||' 'The first Choice.' '||' ' ' ' ' '||Two||' 'kept' '||'
}
for d in l:0777 t:1777; do
  w=$E2E_DIR/${d%%:*}
  mkdir -p "$w"
  chown "$ATTACKER:$ATTACKER" "$w"
  chmod "${d##*:}" "$w"
  e2e_configure m 'One|0|0||' 'Two|0|0||'
  mv "$E2E_DIR/work/m.qvc" "$w/"
  help_file > "$w/m.qvh"
  chown "$VICTIM:$VICTIM" "$w/m.qvc" "$w/m.qvh"
  chmod 0640 "$w/m.qvh"
done
as_attacker ln -s "$home/precious" "$E2E_DIR/l/qvr.qvt"
as_attacker touch "$E2E_DIR/t/qvr.qvt"
as_attacker chmod 0666 "$E2E_DIR/t/qvr.qvt"

E2E_RUN_AS=$VICTIM e2e_start 80 25

# Re-Index HELP, then the Master Screen's Choice Help Screen on Choice One:
# the editing viewer, whose d deletes the record.
delete_one() {
  e2e_reindex_then_master_screen "$1"
  e2e_keys c
  e2e_wait 'Enter SEARCH WORDS'
  e2e_keys Enter
  e2e_wait 'Edit HELP on \{ONE\}'
  e2e_expect 'The first Choice\.'
  e2e_keys d
  e2e_wait 'Delete \{ONE\} from Help File'
  e2e_keys c
}
leave() {
  e2e_wait 'Settings for \{Tests\\One\}'
  e2e_keys Escape
  e2e_wait 'Switch to configure mode'
  e2e_keys Escape
  e2e_wait '<s> \(☻\) Second Menu'
  e2e_quit
}

# The link is removed and a fresh qvr.qvt of the victim's made.
delete_one "$E2E_DIR/l"
leave
[ "$(cat "$home/precious")" = precious ] || fail "written through the planted link"
[ ! -L "$E2E_DIR/l/qvr.qvt" ] && [ "$(stat -c %U "$E2E_DIR/l/qvr.qvt")" = "$VICTIM" ] ||
  fail "qvr.qvt is not a file of the victim's"
grep -q '^||Two||' "$E2E_DIR/l/qvr.qvt" && ! grep -q '^||One||' "$E2E_DIR/l/qvr.qvt" ||
  fail "qvr.qvt does not hold the new contents"
! grep -q '^||One||' "$E2E_DIR/l/m.qvh" && grep -q '^||Two||' "$E2E_DIR/l/m.qvh" || fail "One not deleted"
[ "$(stat -c '%U %a' "$E2E_DIR/l/m.qvh")" = "$VICTIM 640" ] || fail "m.qvh changed owner or mode"

# The attacker's file stays theirs and empty; the change stops with its notice.
delete_one "$E2E_DIR/t"
e2e_wait 'qvr\.qvt\] unable to create\.'
e2e_keys c
leave
[ "$(stat -c '%U %a' "$E2E_DIR/t/qvr.qvt")" = "$ATTACKER 666" ] && [ ! -s "$E2E_DIR/t/qvr.qvt" ] ||
  fail "the attacker's qvr.qvt was written"
[ "$(help_file)" = "$(cat "$E2E_DIR/t/m.qvh")" ] || fail "the Help File changed"
e2e_pass
