#!/usr/bin/env bash
# The demo from the project's root: a name with a directory part loads the
# file there, and the Save row names it once.
source "$(dirname "$0")/lib.sh"

e2e_start 80 25
for name in 'examples/demo' 'examples\demo'; do
  e2e_text "clear; cd '$E2E_SOURCE_DIR' && qvr '$name'; echo \"exit=\$?\""; e2e_keys Enter
  e2e_wait 'Press Return'
  e2e_keys Enter
  e2e_wait '═Demo Menu═'
  e2e_expect '<g> Git'
  e2e_expect '<s> \(☻\) Second Menu'
  e2e_keys s
  e2e_wait '<u> \(☻\) Utilities'
  e2e_keys u
  e2e_wait 'UTILITIES'
  e2e_expect 'Save Configure \[C:.*\\examples\\demo\.qvc\]'
  e2e_expect ! 'examples.*examples'
  e2e_keys r
  e2e_wait '<h> \(☻\) Hot Key'
  e2e_keys Escape
  e2e_wait '<s> \(☻\) Second Menu'
  e2e_quit
done
e2e_pass
