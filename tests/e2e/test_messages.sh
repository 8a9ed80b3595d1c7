#!/usr/bin/env bash
# What goes wrong outside the program is said in words the user can act on:
# the printer that is missing, the print program that is not installed, a
# shell that cannot start, a directory the user may not read, and a picked
# name shown as it is on disk.
source "$(dirname "$0")/lib.sh"

e2e_start 80 25
e2e_configure msg 'Print|1|0|print me|' 'Run|16|0|echo ran|' 'Run, quit|17|0|echo ran|'
work=$E2E_DIR/work
qvr_dir=$(dirname "$QVR")

# --- the printer: a device that is not there, a print program not installed -------
# The default prints through lp; a PATH without it stands for a machine without it.
settings=("QVR_PRINTER=/no/such/dir/lp0" "PATH=$qvr_dir" "QVR_PRINTER='|no-such-print-program -x'")
messages=('\[/no/such/dir/lp0\] Does Not Exists\. Check QVR_PRINTER\.'
          '\[lp\] Not installed\. Install cups-client or set QVR_PRINTER\.'
          '\[no-such-print-program\] Not found\. Check QVR_PRINTER\.')
for i in 0 1 2; do
  setting=${settings[$i]}
  message=${messages[$i]}
  e2e_open_choices "clear; env -u QVR_PRINTER $setting qvr msg; echo \"exit=\$?\"" '<r> Return'
  e2e_keys 1
  e2e_wait ' Warning '
  e2e_expect 'Printer Not ready\.'
  e2e_expect "$message"
  e2e_expect 'press <RETURN> to continue\.'
  e2e_keys Enter
  e2e_wait_gone ' Warning '
  e2e_wait 'E2E Menu'
  e2e_quit
done

# --- a shell that cannot start: its name, and the menus stay -------------------------
for key in 2 3; do
  e2e_open_choices "clear; SHELL=/no/such/shell qvr msg; echo \"exit=\$?\"" '<r> Return'
  e2e_keys $key
  e2e_wait '\[/no/such/shell\] Cannot start\. Check SHELL\.'
  e2e_keys c
  e2e_wait 'E2E Menu'
  e2e_expect ! '^ran$'
  e2e_quit
done

# --- resident, the same shell: one line once the terminal is given back --------------
e2e_text "clear; SHELL=/no/such/shell qvr msg /r; echo \"exit=\$?\""; e2e_keys Enter
e2e_wait 'Press return  \(TSR MODE'
e2e_keys Enter
e2e_wait '^exit=1'
e2e_expect '^\[/no/such/shell\] Cannot start\. Check SHELL\.$'

# --- a picked name goes on with its directory as spelled on disk ---------------------
mkdir "$work/MiXed"
cp "$work/msg.qvc" "$work/MiXed/other.qvc"
e2e_text "clear; qvr msg; echo \"exit=\$?\""; e2e_keys Enter
e2e_wait 'Press Return'
e2e_keys Enter
e2e_wait 'E2E Menu'
e2e_keys s
e2e_wait '<u> \(☻\) Utilities'
e2e_keys u
e2e_wait 'UTILITIES'
e2e_keys l
e2e_wait 'Load Configure \{\* or \? = Dir\}'
e2e_keys Down
e2e_text "$(sed 's|/|\\|g' <<<"C:$work")\\mixed\\*.qvc"; e2e_keys Enter
e2e_wait '<1> other\.qvc'
e2e_expect 'MIXED\\\*\.QVC'
e2e_keys 1
e2e_wait 'Enter: .*\\MiXed\\other\.qvc'
e2e_keys Enter
e2e_wait 'Load Configure from \[.*\\MiXed\\other\.qvc\]'
e2e_expect ! 'MIXED'
e2e_keys a
e2e_wait '<h> \(☻\) Hot Key'
e2e_keys Escape
e2e_wait '<s> \(☻\) Second Menu'
e2e_quit

# --- a directory the user may not read (root reads every one) ------------------------
if [ "$(id -u)" = 0 ]; then
  e2e_tmux kill-server
  e2e_two_users
  chmod 0755 "$E2E_DIR"
  mkdir -p "$E2E_DIR/home" "$work/Locked"
  chmod 0777 "$E2E_DIR/home" "$work"
  chmod 0700 "$work/Locked"
  E2E_RUN_AS=$VICTIM e2e_start 80 25
  e2e_open_utilities "clear; qvr; echo \"exit=\$?\""
  e2e_keys d
  e2e_wait 'Directory \{\* or \? = List Files\}'
  e2e_text 'locked\*'; e2e_keys Enter
  e2e_wait '\[.*\\Locked\\\] Permission denied\.'
  e2e_keys c
  e2e_wait '<h> \(☻\) Hot Key'
  e2e_expect ! '\[0\]'
  e2e_keys Escape
  e2e_wait '<s> \(☻\) Second Menu'
  e2e_quit
else
  echo "note: the unreadable directory needs root (a second user, for whom root's reading every one does not hold); not tried"
fi
e2e_pass
