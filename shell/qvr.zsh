# qvr for zsh: source this file from ~/.zshrc.
#
# A Choice whose Action types keys leaves them for the shell when qvr ends.
# This function collects them and pushes them onto zle's input at the next
# prompt, as if they had been typed: text stands on the command line,
# unexecuted unless the code itself ends in {RETURN}.
#
# How: qvr writes the keys to the file named by QVR_KEYS_FILE; the function
# asks the terminal for a status report, whose answer (ESC [ 0 n) arrives at
# the next prompt and runs a widget that feeds the keys to zle.

typeset -g __qvr_pending=""

__qvr_feed() {
  zle -U -- "$__qvr_pending"
  __qvr_pending=""
}
zle -N __qvr_feed
bindkey '^[[0n' __qvr_feed

# Asks the terminal for its status report. The answer must not be echoed at the
# prompt: echo is off until it has arrived (a second at most), and the terminal
# modes are then put back as they were, the answer waiting for the line editor.
# (zsh's read -t would take the answer; zselect only waits for it.)
zmodload -F zsh/zselect b:zselect 2>/dev/null
__qvr_request_answer() {
  local saved
  saved=$(stty -g < /dev/tty) || return
  stty -echo -icanon < /dev/tty
  printf '\033[5n' > /dev/tty
  zselect -t 100 -r 0 < /dev/tty 2>/dev/null
  stty "$saved" < /dev/tty
}

qvr() {
  local keys_file qvr_status
  keys_file=$(mktemp "${TMPDIR:-/tmp}/qvr-keys.XXXXXX") || return 1
  QVR_KEYS_FILE=$keys_file command qvr "$@"
  qvr_status=$?
  if [[ -s $keys_file ]]; then
    IFS= read -r -d '' __qvr_pending < "$keys_file"
    __qvr_request_answer
  fi
  rm -f -- "$keys_file"
  return $qvr_status
}
