#!/usr/bin/env bash
# What is drawn shows before slow work: while a slow print command runs, the
# Choice menu that started it is already closed on the screen.
source "$(dirname "$0")/lib.sh"

e2e_start 80 25
e2e_configure slow 'Print|1|0|print me|'
# The print command holds on until the test has looked (20 s at most).
gate="i=0; while [ ! -e $E2E_DIR/go ] && [ \$i -lt 400 ]; do sleep 0.05; i=\$((i + 1)); done"
e2e_open_choices "QVR_PRINTER='|touch $E2E_DIR/printing; $gate; cat >/dev/null' qvr slow; echo \"exit=\$?\"" '<1> Print'
e2e_keys 1
deadline=$((SECONDS + 10))
until [ -e "$E2E_DIR/printing" ]; do
  ((SECONDS < deadline)) || { echo "FAIL: the print command never started" >&2; exit 1; }
  sleep 0.05
done
# The print command runs now: the Choice menu has gone from the screen.
e2e_expect ! '<1> Print'
touch "$E2E_DIR/go"
e2e_quit 0
e2e_pass
