#!/usr/bin/env bash
# Two users: the victim keeps a private Help File (0600) and works with umask
# 022 in a directory the other user may read; the victim re-indexes it and
# deletes a record with the real qvr. The index and qvr.qvt, which hold what
# the Help File holds, are no more readable than it: the other user reads
# neither. The same where the Help File is reached through the other user's
# link, in the other user's directory.
source "$(dirname "$0")/lib.sh"

e2e_two_users
fail() { echo "FAIL: $*"; ls -la "$E2E_DIR"/s "$E2E_DIR"/l 2>&1; exit 1; }

home=$E2E_DIR/home
chmod 0755 "$E2E_DIR"
mkdir -p "$home" "$E2E_DIR/work" "$E2E_DIR/s" "$E2E_DIR/l"
chown "$VICTIM:$VICTIM" "$home" "$E2E_DIR/s"
chmod 0711 "$home"
chmod 0755 "$E2E_DIR/s"
# l: the other user's, where the victim may write.
chown "$ATTACKER:$ATTACKER" "$E2E_DIR/l"
chmod 0777 "$E2E_DIR/l"

help_file() {
  printf '%s\r\n' '!!qvh!!' '!!qvh!!' '||' '||One||' 'Secret one.' '||' ' ' ' ' '||Two||' 'Secret two.' '||'
}
for w in s l; do
  e2e_configure m 'One|0|0||' 'Two|0|0||'
  mv "$E2E_DIR/work/m.qvc" "$E2E_DIR/$w/"
  chown "$VICTIM:$VICTIM" "$E2E_DIR/$w/m.qvc"
done
help_file > "$E2E_DIR/s/m.qvh"
help_file > "$home/private.qvh"
chown "$VICTIM:$VICTIM" "$E2E_DIR/s/m.qvh" "$home/private.qvh"
chmod 0600 "$E2E_DIR/s/m.qvh" "$home/private.qvh"
as_attacker ln -s "$home/private.qvh" "$E2E_DIR/l/m.qvh"

E2E_RUN_AS=$VICTIM e2e_start 80 25
e2e_text 'umask 022; echo "I am $(id -un), umask $(umask)"'; e2e_keys Enter
e2e_wait "^I am $VICTIM, umask 0022"

# Re-Index HELP, then the Master Screen's Choice Help Screen on Choice One:
# the editing viewer, whose d deletes the record.
delete_one() {
  e2e_reindex_then_master_screen "$1"
  e2e_keys c
  e2e_wait 'Enter SEARCH WORDS'
  e2e_keys Enter
  e2e_wait 'Edit HELP on \{ONE\}'
  e2e_expect 'Secret one\.'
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
# Neither copy is open to the other user, nor wider than the Help File.
private() {
  local f
  for f in "$1/qvr.qvt" "$1/m.qvx"; do
    [ -f "$f" ] || fail "$f was not made"
    [ "$(stat -c '%U %a' "$f")" = "$VICTIM 600" ] || fail "$f is $(stat -c '%U %a' "$f"), not the victim's 600"
    ! as_attacker cat "$f" >/dev/null 2>&1 || fail "the other user reads $f"
  done
}

delete_one "$E2E_DIR/s"
leave
grep -q '^Secret two\.' "$E2E_DIR/s/qvr.qvt" && ! grep -q '^||One||' "$E2E_DIR/s/m.qvh" || fail "One not deleted"
[ "$(stat -c '%a' "$E2E_DIR/s/m.qvh")" = 600 ] || fail "m.qvh changed its mode"
private "$E2E_DIR/s"

# The other user's link is never replaced: the new contents stay in qvr.qvt.
delete_one "$E2E_DIR/l"
e2e_wait 'm\.qvh\] Operation Failed'
e2e_keys c
leave
[ "$(help_file)" = "$(cat "$home/private.qvh")" ] || fail "the Help File behind the link changed"
grep -q '^Secret two\.' "$E2E_DIR/l/qvr.qvt" || fail "qvr.qvt does not hold the new contents"
private "$E2E_DIR/l"
e2e_pass
