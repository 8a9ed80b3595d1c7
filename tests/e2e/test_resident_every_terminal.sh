#!/usr/bin/env bash
# The line that makes qvr resident in every new terminal (qvr_resident, from
# the shell functions), for bash and zsh: a new interactive shell with it is
# hosted, and the Hot Key pops the menu up; a shell started inside, and a
# non-interactive one that reads the same file, are not hosted again; exit in
# the hosted shell ends the terminal's shell with that status, as a plain
# shell's exit would; a Configure that is not there leaves a plain shell.
source "$(dirname "$0")/lib.sh"

home=$E2E_DIR/home
mkdir -p "$home/.config/qovantrile" "$E2E_DIR/work"
# The user's own menu, found by its bare name in ~/.config/qovantrile.
e2e_configure mine 'Hello|6|0|hello there|'
mv "$E2E_DIR/work/mine.qvc" "$home/.config/qovantrile/"
printf '%s\r\n' '!!QVH!!' > "$home/.config/qovantrile/mine.qvh"
for rc in .bashrc .zshrc; do
  shell=bash
  [ "$rc" = .zshrc ] && shell=zsh
  cat > "$home/$rc" <<RC
PS1='e2e\$ '
PROMPT='e2e\$ '
HISTFILE=/dev/null
export PATH="$(dirname "$QVR"):\$PATH"
cd "$E2E_DIR/work"
source "$E2E_SOURCE_DIR/shell/qvr.$shell"
qvr_resident "\${E2E_MENU:-mine}" N 10
RC
done

# A new terminal: tmux's pane runs the shell as a terminal emulator does
# (each in a session of its own), and notes its exit status when it ends.
# A session that stays keeps the server up while terminals come and go.
e2e_tmux new-session -d -s keep -x 80 -y 25 cat
terminals=0
open_terminal() {
  E2E_SESSION=t$((terminals += 1))
  e2e_tmux new-session -d -s "$E2E_SESSION" -x 80 -y 25 "$1; echo \$? > $E2E_DIR/ended.$E2E_SESSION" \; \
    set-option -g status off \; set-option -g escape-time 0 >/dev/null
}
new_terminal() {
  local shell=$1 menu=${2:-mine}
  open_terminal "env -i HOME=$home TERM=tmux-256color PATH=/usr/bin:/bin SHELL=/bin/$shell LANG=C.UTF-8 E2E_MENU=$menu $shell -i"
}
pane() { e2e_tmux display -p -t "$E2E_SESSION" "$1"; }
count_qvr() { pgrep -x qvr -s "$(ps -o sid= -p "$(pane '#{pane_pid}')" | tr -d ' ')" | wc -l; }
# Types COMMAND (an exit) and waits until the terminal's shell has ended with
# STATUS; WHAT names the case.
exit_ends_with() {
  local command=$1 want=$2 what=$3 deadline=$((SECONDS + 10)) file=$E2E_DIR/ended.$E2E_SESSION
  e2e_text "$command"; e2e_keys Enter
  until [ -s "$file" ]; do
    ((SECONDS < deadline)) || { echo "FAIL: $what: the terminal's shell did not end:" >&2; e2e_screen >&2; exit 1; }
    sleep 0.05
  done
  [ "$(cat "$file")" = "$want" ] || { echo "FAIL: $what: the terminal's shell ended with $(cat "$file"), not $want" >&2; exit 1; }
}

for shell in bash zsh; do
  # Hosted: the pane's shell runs qvr, which runs the shell the user sees.
  new_terminal "$shell"
  e2e_wait 'e2e\$'
  e2e_text 'echo "hosted=${QVR_RESIDENT:+yes}"'; e2e_keys Enter
  e2e_wait '^hosted=yes'
  [ "$(count_qvr)" = 1 ] || { echo "FAIL: $shell: $(count_qvr) copies of qvr, not 1" >&2; exit 1; }
  e2e_text 'clear'; e2e_keys Enter
  e2e_wait_gone 'hosted='
  e2e_keys F10
  e2e_wait '═E2E Menu═'
  e2e_keys Escape
  e2e_wait_gone 'E2E Menu'

  # An interactive shell inside is not hosted again (QVR_RESIDENT), nor a
  # shell that is not interactive, even one that reads the same file.
  e2e_text "$shell -i -c 'echo \"inside=\$QVR_RESIDENT\"'"; e2e_keys Enter
  e2e_wait '^inside=.'
  e2e_text "QVR_RESIDENT= $shell -c 'source ~/.${shell}rc; echo plain-c-done'"; e2e_keys Enter
  e2e_wait '^plain-c-done'
  [ "$(count_qvr)" = 1 ] || { echo "FAIL: $shell: a shell inside started qvr again" >&2; exit 1; }

  # exit in the hosted shell ends the terminal's shell, with its status.
  exit_ends_with 'exit 3' 3 "$shell, hosted"

  # A plain shell's exit, for comparison: the same end.
  norc=--norc
  [ "$shell" = zsh ] && norc=-f
  open_terminal "env -i PATH=/usr/bin:/bin PS1='plain\$ ' $shell $norc -i"
  e2e_wait 'plain\$'
  exit_ends_with 'exit 3' 3 "$shell, plain"

  # A Configure that is not there: qvr says so, and the terminal's shell goes on, not hosted.
  new_terminal "$shell" nosuch
  e2e_wait 'nosuch\.qvc\] Does Not Exists'
  e2e_keys Enter
  e2e_wait 'e2e\$'
  e2e_text 'echo "plain=${QVR_RESIDENT:-yes}"'; e2e_keys Enter
  e2e_wait '^plain=yes'
  [ "$(count_qvr)" = 0 ] || { echo "FAIL: $shell: qvr still runs after it could not start" >&2; exit 1; }
  exit_ends_with 'exit' 0 "$shell, after qvr could not start"
done
e2e_pass
