#!/usr/bin/env bash
# Two users: an attacker who may write in the directory plants links and a
# world-writable file under the names a save could use; the victim saves two
# Configures there with the real qvr. Nothing of the victim's is written
# through the plants, and each Configure stays the victim's, with its mode.
source "$(dirname "$0")/lib.sh"

e2e_two_users

home=$E2E_DIR/home
# A short name, so the overwrite question with the whole path fits the screen.
work=$E2E_DIR/s
chmod 0755 "$E2E_DIR"
mkdir -p "$home" "$work" "$E2E_DIR/work"
chown "$VICTIM:$VICTIM" "$home"
chmod 0700 "$home"
# The shared directory belongs to the attacker, and the victim may write in it.
chown "$ATTACKER:$ATTACKER" "$work"
chmod 0777 "$work"

# The victim's own files: a private file, and two Configures of their own.
printf 'precious\n' > "$home/precious"
chown "$VICTIM:$VICTIM" "$home/precious"
chmod 0600 "$home/precious"
e2e_configure m1 'One|16|0|echo one|'
e2e_configure m2 'Two|16|0|echo two|'
mv "$E2E_DIR/work/m1.qvc" "$E2E_DIR/work/m2.qvc" "$work/"
chown "$VICTIM:$VICTIM" "$work/m1.qvc" "$work/m2.qvc"
chmod 0600 "$work/m1.qvc"
chmod 0640 "$work/m2.qvc"

# The plants: a link under the old temporary name to the victim's file, a
# link where m1's Help File would be made, and an empty world-writable
# file under the old temporary name of m2 and where its Help File goes.
as_attacker ln -s "$home/precious" "$work/m1.qvc.tmp"
as_attacker ln -s "$home/planted" "$work/m1.qvh"
as_attacker touch "$work/m2.qvc.tmp" "$work/m2.qvh"
as_attacker chmod 0666 "$work/m2.qvc.tmp" "$work/m2.qvh"

E2E_RUN_AS=$VICTIM e2e_start 80 25
e2e_text 'echo "I am $(id -un)"'; e2e_keys Enter
e2e_wait "^I am $VICTIM"

open_save_prompt() {
  e2e_keys u
  e2e_wait 'UTILITIES'
  e2e_keys s
  e2e_wait 'Save Current Configure'
}

e2e_text "cd '$work' && qvr m1; echo \"exit=\$?\""; e2e_keys Enter
e2e_wait 'Press Return'
e2e_keys Enter
e2e_wait '<s> \(☻\) Second Menu'
e2e_keys s
e2e_wait '<u> \(☻\) Utilities'

# Save m1 over itself. Its Help File name is the attacker's link: refused
# and named.
open_save_prompt
e2e_wait 'm1\.qvc'
e2e_keys Enter
e2e_wait 'm1\.qvc\] Already Exists\. Continue will overwrite\.'
e2e_keys c
e2e_wait 'm1\.qvh\] Error\. Not saved\.'
e2e_keys c
e2e_wait '<h> \(☻\) Hot Key'

# Save as m2, which exists: its planted empty Help File counts as missing.
open_save_prompt
e2e_keys Down; e2e_text m2; e2e_keys Enter
e2e_wait 'm2\.qvc\] Already Exists\. Continue will overwrite\.'
e2e_keys c
e2e_wait '<h> \(☻\) Hot Key'
e2e_expect ! 'Error\. Not saved\.'
e2e_keys Escape
e2e_wait '<s> \(☻\) Second Menu'
e2e_quit

fail() { echo "FAIL: $*"; ls -la "$work" "$home"; exit 1; }
owner_mode() { stat -c '%U %a' "$1"; }

# The victim's private file is untouched, and nothing was made through a link.
[ "$(cat "$home/precious")" = precious ] || fail "the victim's file was overwritten"
[ "$(owner_mode "$home/precious")" = "$VICTIM 600" ] || fail "the victim's file changed owner or mode"
[ ! -e "$home/planted" ] || fail "a file was made through the planted Help File link"

# Each Configure is a plain file of the victim's, with its mode, holding a
# whole Configure.
for c in m1:600 m2:640; do
  f=$work/${c%%:*}.qvc
  [ -f "$f" ] && [ ! -L "$f" ] || fail "$f is not a plain file"
  [ "$(owner_mode "$f")" = "$VICTIM ${c##*:}" ] || fail "$f is $(owner_mode "$f"), not $VICTIM ${c##*:}"
  [ "$(head -n1 "$f" | tr -d '\r')" = '!!qvc-v2.0!!' ] || fail "$f lacks its version line"
  [ "$(tail -c 2 "$f" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$f is not whole"
done

# The plants are as they were: still the attacker's.
[ "$(readlink "$work/m1.qvc.tmp")" = "$home/precious" ] || fail "m1.qvc.tmp was replaced"
[ "$(stat -c %U "$work/m1.qvh")" = "$ATTACKER" ] && [ -L "$work/m1.qvh" ] || fail "m1.qvh link changed"
[ "$(owner_mode "$work/m2.qvc.tmp")" = "$ATTACKER 666" ] && [ ! -s "$work/m2.qvc.tmp" ] ||
  fail "m2.qvc.tmp was written"

# m2's new Help File and index are the victim's, and nobody else may write them.
for f in m2.qvh m2.qvx; do
  [ "$(stat -c %U "$work/$f")" = "$VICTIM" ] || fail "$f is not the victim's"
  [ $((0$(stat -c %a "$work/$f") & 022)) = 0 ] || fail "$f may be written by others: $(stat -c %a "$work/$f")"
done
[ "$(head -n1 "$work/m2.qvh" | tr -d '\r')" = '!!qvh!!' ] || fail "m2.qvh is not the skeleton"
[ "$(tr -d '\r' < "$work/m2.qvx" | head -n1)" = qvhmark ] || fail "m2.qvx is not its index"

# No temporary file was left behind.
left=$(cd "$work" && ls -A | sort | tr '\n' ' ')
[ "$left" = "m1.qvc m1.qvc.tmp m1.qvh m2.qvc m2.qvc.tmp m2.qvh m2.qvx " ] ||
  fail "unexpected files: $left"
e2e_pass
