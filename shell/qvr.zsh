# qvr for zsh: source this file from ~/.zshrc.
#
# A Choice whose Action types keys leaves them for the shell when qvr ends.
# This function collects them and pushes them onto zle's input at the next
# prompt, as if they had been typed. Special keys act as the keys they are, so
# any key that accepts a line runs it: {RETURN}, Ctrl-M, Ctrl-J and Ctrl-O
# (and whatever else your keymap binds to an accept widget) run the command
# line at once; without them the text stands on the command line, unexecuted.
#
# How: qvr writes the keys to a file of this function's, named in QVR_KEYS_FILE
# (qvr takes the setting out of its commands' environment and empties the file
# unless it hands keys over). After a normal end the function asks the terminal
# for a status report, whose answer (ESC [ 0 n) arrives at the next prompt and
# runs a widget that feeds the keys to zle once: the widget empties them, so no
# later answer (a program that asks, a file holding ESC [ 5 n shown with cat)
# types anything.

typeset -g __qvr_pending=""

__qvr_feed() {
  zle -U -- "$__qvr_pending"
  __qvr_pending=""
}
zle -N __qvr_feed
bindkey '^[[0n' __qvr_feed

# Asks the terminal for its status report; true when the answer has arrived.
# The answer must not be echoed at the prompt: echo is off until it has arrived
# (a second at most), and the terminal modes are then put back as they were,
# the answer waiting for the line editor.
# (zsh's read -t would take the answer; zselect only waits for it.)
zmodload -F zsh/zselect b:zselect 2>/dev/null
__qvr_request_answer() {
  local saved arrived
  saved=$(stty -g < /dev/tty) || return
  stty -echo -icanon < /dev/tty
  printf '\033[5n' > /dev/tty
  zselect -t 100 -r 0 < /dev/tty 2>/dev/null
  arrived=$?
  stty "$saved" < /dev/tty
  return $arrived
}

qvr() {
  local keys_dir keys_file qvr_status
  # In a directory of its own that only the user can reach: qvr takes a file
  # there by its name; elsewhere only an empty one.
  keys_dir=$(mktemp -d "${TMPDIR:-/tmp}/qvr.XXXXXX") || return 1
  keys_file=$(mktemp "$keys_dir/qvr-keys.XXXXXX") || { rm -rf -- "$keys_dir"; return 1; }
  QVR_KEYS_FILE=$keys_file command qvr "$@"
  qvr_status=$?
  # Keys are handed over only by a normal end; after a kill or a crash the
  # file holds nothing qvr wrote.
  if (( qvr_status == 0 )) && [[ -s $keys_file ]]; then
    IFS= read -r -d '' __qvr_pending < "$keys_file"
    # An answer that does not come now must not type the keys later.
    __qvr_request_answer || __qvr_pending=""
  fi
  rm -rf -- "$keys_dir"
  return $qvr_status
}

# qvr resident in every new terminal: in ~/.zshrc, after sourcing this file,
#   qvr_resident NAME [SHIFT FKEY]
# runs `qvr NAME /r [SHIFT FKEY]` in an interactive shell on a terminal, and
# nowhere else: not inside the shell qvr hosts (it has QVR_RESIDENT; a zsh
# started in it has too), not in a script or a `zsh -c`. When the hosted shell
# ends (exit), this shell ends with its status, so the terminal closes as a
# plain shell's exit closes it; when qvr could not start hosting (a Configure
# not found, a terminal too small), this shell goes on as it is.
# The hosted shell tells that it ran by a directory of this shell's.
qvr_resident() {
  if [[ -n ${QVR_RESIDENT-} ]]; then
    [[ -n ${QVR_HOSTED_MARK-} && -d $QVR_HOSTED_MARK && -O $QVR_HOSTED_MARK ]] &&
      mkdir -- "$QVR_HOSTED_MARK/hosted" 2>/dev/null
    return 0
  fi
  [[ -o interactive && -t 0 && -t 1 ]] || return 0
  local mark qvr_status
  mark=$(mktemp -d "${TMPDIR:-/tmp}/qvr-hosted.XXXXXX") || return 1
  QVR_HOSTED_MARK=$mark qvr "$1" /r "${@[2,-1]}"
  qvr_status=$?
  if [[ -d $mark/hosted ]]; then
    rm -rf -- "$mark"
    exit $qvr_status
  fi
  rm -rf -- "$mark"
  return $qvr_status
}
