# qvr for bash: source this file from ~/.bashrc.
#
# A Choice whose Action types keys leaves them for the shell when qvr ends.
# This function collects them and gives them to readline as if they had been
# typed at the next prompt: text stands on the command line, unexecuted unless
# the code itself ends in {RETURN}; special keys act as the keys they are.
#
# How: qvr writes the keys to the file named by QVR_KEYS_FILE; the function
# binds them as a readline macro to the terminal's answer to a status request
# (ESC [ 0 n) and asks for that answer, which readline reads at the next prompt.

# Asks the terminal for its status report. The answer must not be echoed at the
# prompt: echo is off until it has arrived (a second at most), and the terminal
# modes are then put back as they were, the answer waiting for the line editor.
__qvr_request_answer() {
  local saved tries
  saved=$(stty -g < /dev/tty) || return
  stty -echo -icanon < /dev/tty
  printf '\033[5n' > /dev/tty
  for ((tries = 0; tries < 20; tries++)); do
    read -r -t 0 < /dev/tty && break
    sleep 0.05
  done
  stty "$saved" < /dev/tty
}

qvr() {
  local keys_file status
  keys_file=$(mktemp "${TMPDIR:-/tmp}/qvr-keys.XXXXXX") || return 1
  QVR_KEYS_FILE=$keys_file command qvr "$@"
  status=$?
  if [[ -s $keys_file ]]; then
    local macro="" byte
    # Every byte as an octal escape, so no key can break the macro's quoting.
    for byte in $(od -An -v -to1 -- "$keys_file"); do
      macro+="\\$byte"
    done
    bind "\"\\e[0n\": \"$macro\""
    __qvr_request_answer
  fi
  rm -f -- "$keys_file"
  return "$status"
}
