# qvr for bash: source this file from ~/.bashrc.
#
# A Choice whose Action types keys leaves them for the shell when qvr ends.
# This function collects them and gives them to readline as if they had been
# typed at the next prompt. Special keys act as the keys they are, so any key
# that accepts a line runs it: {RETURN}, Ctrl-M, Ctrl-J and Ctrl-O
# (and whatever else your readline binds to accept-line) run the command line
# at once; without them the text stands on the command line, unexecuted.
#
# How: qvr writes the keys to a file of this function's, named in QVR_KEYS_FILE
# (qvr takes the setting out of its commands' environment and empties the file
# unless it hands keys over). After a normal end the function binds the keys as
# a readline macro to the terminal's answer to a status request (ESC [ 0 n) and
# asks for that answer, which readline reads at the next prompt. The binding is
# one-shot: the macro's first key binds the answer to nothing again, so no later
# answer (a program that asks, a file holding ESC [ 5 n shown with cat) types
# anything.

# Asks the terminal for its status report; true when the answer has arrived.
# The answer must not be echoed at the prompt: echo is off until it has arrived
# (a second at most), and the terminal modes are then put back as they were,
# the answer waiting for the line editor.
__qvr_request_answer() {
  local saved tries arrived=1
  saved=$(stty -g < /dev/tty) || return
  stty -echo -icanon < /dev/tty
  printf '\033[5n' > /dev/tty
  for ((tries = 0; tries < 20; tries++)); do
    if read -r -t 0 < /dev/tty; then
      arrived=0
      break
    fi
    sleep 0.05
  done
  stty "$saved" < /dev/tty
  return "$arrived"
}

# Takes the hand-over binding away: the answer types nothing from now on.
__qvr_disarm() {
  bind '"\e[0n": ""'
  bind -r '\e[0q'
}

qvr() {
  local keys_dir keys_file status
  # In a directory of its own that only the user can reach: qvr takes a file
  # there by its name; elsewhere only an empty one.
  keys_dir=$(mktemp -d "${TMPDIR:-/tmp}/qvr.XXXXXX") || return 1
  keys_file=$(mktemp "$keys_dir/qvr-keys.XXXXXX") || { rm -rf -- "$keys_dir"; return 1; }
  QVR_KEYS_FILE=$keys_file command qvr "$@"
  status=$?
  # Keys are handed over only by a normal end; after a kill or a crash the
  # file holds nothing qvr wrote.
  if ((status == 0)) && [[ -s $keys_file ]]; then
    local macro="" byte
    # Every byte as an octal escape, so no key can break the macro's quoting.
    for byte in $(od -An -v -to1 -- "$keys_file"); do
      macro+="\\$byte"
    done
    # ESC [ 0 q, which no terminal sends, runs the disarming first.
    bind -x '"\e[0q": __qvr_disarm'
    bind "\"\\e[0n\": \"\\e[0q$macro\""
    # An answer that does not come now must not type the keys later.
    __qvr_request_answer || __qvr_disarm
  fi
  rm -rf -- "$keys_dir"
  return "$status"
}

# qvr resident in every new terminal: in ~/.bashrc, after sourcing this file,
#   qvr_resident NAME [SHIFT FKEY]
# runs `qvr NAME /r [SHIFT FKEY]` in an interactive shell on a terminal, and
# nowhere else: not inside the shell qvr hosts (it has QVR_RESIDENT; a bash
# started in it has too), not in a script or a `bash -c`. When the hosted shell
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
  [[ $- == *i* && -t 0 && -t 1 ]] || return 0
  local mark status
  mark=$(mktemp -d "${TMPDIR:-/tmp}/qvr-hosted.XXXXXX") || return 1
  QVR_HOSTED_MARK=$mark qvr "$1" /r "${@:2}"
  status=$?
  if [[ -d $mark/hosted ]]; then
    rm -rf -- "$mark"
    exit "$status"
  fi
  rm -rf -- "$mark"
  return "$status"
}
