#!/usr/bin/env bash
# The printer as the user meets it: a print that fails gives the " Warning "
# box; a print command that does not end is left to finish on its own, and the
# menus go on with every key typed meanwhile.
source "$(dirname "$0")/lib.sh"

e2e_start 80 25
e2e_configure act 'Print|1|0|print me|'
work=$E2E_DIR/work
# A script its shell cannot start: the interpreter is missing.
printf '#!/nonexistent/interpreter\n' > "$work/badinterp"
chmod +x "$work/badinterp"

# --- a failed print warns with its cause; Enter takes the box away ----------------
# /dev/full stands for a printer file on a full disk.
printers=(/dev/full '|cat >/dev/null; exit 3' "|$work/badinterp" '|false')
causes=('\[/dev/full\] No space left on device\.' '\[cat >/dev/null; exit 3\] Ended with status 3\.'
        'badinterp\] Ended with status 127\.' '\[false\] Ended with status 1\.')
for i in "${!printers[@]}"; do
  e2e_open_choices "clear; QVR_PRINTER='${printers[i]}' qvr act; echo \"exit=\$?\"" '<1> Print'
  e2e_keys 1
  e2e_wait ' Warning '
  e2e_expect 'Printer Not ready\.'
  e2e_expect "${causes[i]}"
  e2e_expect 'press <RETURN> to continue\.'
  e2e_keys Enter
  e2e_wait_gone ' Warning '
  e2e_wait 'E2E Menu'
  e2e_quit
done

# --- a spooler that does not answer: the check gives up, the menus go on ------------
mkdir -p "$work/bin"
printf '#!/bin/sh\ncat >/dev/null\n' > "$work/bin/lp"
printf '#!/bin/sh\necho $$ > %s/lpstat.pid\nexec sleep 300\n' "$work" > "$work/bin/lpstat"
chmod +x "$work/bin/lp" "$work/bin/lpstat"
e2e_open_choices "clear; PATH='$work/bin':\$PATH LPDEST= PRINTER= QVR_PRINTER= qvr act; echo \"exit=\$?\"" '<1> Print'
e2e_keys 1
e2e_wait ' Warning '
e2e_expect '\[lpstat\] Does not answer\. Set LPDEST or QVR_PRINTER\.'
e2e_keys Enter
e2e_wait_gone ' Warning '
e2e_wait 'E2E Menu'
e2e_quit
pid=$(cat "$work/lpstat.pid")
! kill -0 "$pid" 2>/dev/null || { echo "FAIL: the lpstat that did not answer still runs"; exit 1; }

# --- a print that works says nothing ------------------------------------------------
e2e_open_choices "clear; QVR_PRINTER='$work/printed' qvr act; echo \"exit=\$?\"" '<1> Print'
e2e_keys 1
e2e_wait_gone '<1> Print'
e2e_expect ! ' Warning '
e2e_quit
[ "$(cat "$work/printed")" = 'print me' ] || { echo "FAIL: printed $(od -c "$work/printed")"; exit 1; }

# --- a print command that does not end ----------------------------------------------
# It says its pid, takes the bytes, then waits until the test opens the gate.
mkfifo "$work/gate"
e2e_open_choices "clear; QVR_PRINTER='|echo \$\$ > job.pid; cat > slow.prn; read x < gate' qvr act; echo \"exit=\$?\"" '<1> Print'
e2e_keys 1
# Typed while the print runs: Esc in the First menu asks whether to quit.
e2e_keys Escape
e2e_wait 'Will quit Qovantrile\.'
e2e_expect ! ' Warning '
e2e_keys q
e2e_wait '^exit=0'
[ "$(cat "$work/slow.prn")" = 'print me' ] || { echo "FAIL: the slow print got $(od -c "$work/slow.prn")"; exit 1; }
# The job still waits at the gate, on its own; let it finish.
job=$(cat "$work/job.pid")
kill -0 "$job" || { echo "FAIL: the print job did not wait for the gate"; exit 1; }
echo go > "$work/gate"
deadline=$((SECONDS + 10))
while kill -0 "$job" 2>/dev/null && [[ $(ps -o stat= -p "$job") != Z* ]]; do
  ((SECONDS < deadline)) || { echo "FAIL: the print job did not finish"; exit 1; }
  sleep 0.05
done
e2e_pass
