#!/usr/bin/env bash
# Two users alter help in one shared directory, where both may write: each
# change of help builds its new contents in the shared name qvr.qvt. The
# victim deletes five records one after another with the real qvr while the
# other user's process puts its own qvr.qvt in place there again and again,
# as the other user's copy does at each of its changes (keys typed through a
# terminal could never meet the moment between two of them). Each change puts
# in the victim's Help File what it built itself: no record of the other's
# ever enters it.
source "$(dirname "$0")/lib.sh"

e2e_two_users
w=$E2E_DIR/w
fail() { echo "FAIL: $*"; e2e_screen; ls -la "$w" 2>&1; cat -A "$w/m.qvh" 2>&1 | head -40; exit 1; }

chmod 0755 "$E2E_DIR"
mkdir -p "$E2E_DIR/work" "$w"
chmod 0777 "$w"

e2e_configure m 'One|0|0||' 'Two|0|0||'
mv "$E2E_DIR/work/m.qvc" "$w/"
{
  printf '%s\r\n' '!!qvh!!' '!!qvh!!' '||'
  for k in 1 2 3 4 5; do printf '%s\r\n' '||One||' "One, part $k." '||' ' ' ' '; done
  printf '%s\r\n' '||Two||' 'kept' '||'
} > "$w/m.qvh"
chown "$VICTIM:$VICTIM" "$w/m.qvc" "$w/m.qvh"

# The other copy's changes: its own qvr.qvt, made anew and put in place under
# the shared name, until told to stop (at most a minute).
as_attacker perl -e '
  my ($dir) = @ARGV;
  umask 0;
  my $text = "!!qvh!!\r\n||theirs||\r\nTheir text\r\n||\r\n";
  my $end = time + 60;
  while (time < $end && !-e "$dir/stop") {
    open(my $f, ">", "$dir/.theirs.tmp") or die "open: $!";
    print $f $text;
    close $f;
    rename("$dir/.theirs.tmp", "$dir/qvr.qvt") or die "rename: $!";
  }' "$w" &
other=$!
stop_other() { touch "$w/stop"; wait "$other" || true; }
trap 'status=$?; stop_other; (exit $status); e2e_cleanup' EXIT
deadline=$((SECONDS + 10))
until [ -f "$w/qvr.qvt" ]; do
  ((SECONDS < deadline)) || fail "the other user's process did not start"
  sleep 0.05
done

E2E_RUN_AS=$VICTIM e2e_start 80 25
e2e_text 'echo "I am $(id -un)"'; e2e_keys Enter
e2e_wait "^I am $VICTIM"

e2e_reindex_then_master_screen "$w"
# The Master Screen's Choice Help Screen on One: the editing viewer shows
# the first record of that name, whose d deletes it.
for k in 1 2 3 4 5; do
  e2e_keys c
  e2e_wait 'Enter SEARCH WORDS'
  e2e_keys Enter
  e2e_wait 'Edit HELP on \{ONE\}'
  e2e_expect "One, part $k\."
  e2e_keys d
  e2e_wait 'Delete \{ONE\} from Help File'
  e2e_keys c
  # The new Help File takes its name whole, once the change is made.
  deadline=$((SECONDS + 10))
  until [ "$(grep -c '^||One||' "$w/m.qvh")" = $((5 - k)) ]; do
    grep -q '^||theirs||' "$w/m.qvh" && fail "the other user's text entered the Help File at delete $k"
    ((SECONDS < deadline)) || fail "delete $k did not delete one record"
    sleep 0.05
  done
  e2e_wait_gone 'Delete \{ONE\} from Help File|Edit HELP on|Removing from|Re-Indexing'
  e2e_expect ! 'Operation Failed|unable to create|Does Not Exists'
done
e2e_keys Escape
e2e_wait 'Switch to configure mode'
e2e_keys Escape
e2e_wait '<s> \(☻\) Second Menu'
e2e_quit
stop_other

want=$(printf '%s\r\n' '!!qvh!!' '!!qvh!!' '||' ' ' ' ' ' ' ' ' ' ' ' ' ' ' ' ' ' ' ' ' '||Two||' 'kept' '||')
[ "$(cat "$w/m.qvh")" = "$want" ] || fail "the Help File is not the one the deletions made"
[ "$(stat -c %U "$w/m.qvh")" = "$VICTIM" ] || fail "m.qvh changed owner"
e2e_pass
