#!/usr/bin/env bash
# Action 15 through the zsh function: the keys stand on zsh's command line,
# once: a later answer of the terminal types nothing.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_DIR/zhome" "$E2E_DIR/work"
# A prompt that reads the same for root and for a normal user (%# would not).
cat > "$E2E_DIR/zhome/.zshrc" <<RC
PS1='zsh> '
export PATH="$(dirname "$QVR"):\$PATH"
source '$E2E_SOURCE_DIR/shell/qvr.zsh'
cd '$E2E_DIR/work'
RC
e2e_configure act 'Type|15|0|echo typed|{LEFT}{LEFT}'
# A file holding the terminal's status request: showing it makes the terminal answer ESC [ 0 n.
printf 'status request \033[5n here\n' > "$E2E_DIR/work/asks.txt"
e2e_tmux new-session -d -s "$E2E_SESSION" -x 80 -y 25 \
  "env -i HOME=$E2E_DIR/zhome ZDOTDIR=$E2E_DIR/zhome TERM=tmux-256color PATH=/usr/bin:/bin SHELL=/usr/bin/zsh LANG=C.UTF-8 zsh -i"
e2e_tmux set-option -g status off >/dev/null
e2e_tmux set-option -g escape-time 0 >/dev/null
e2e_wait '^zsh>'

e2e_text 'qvr act'; e2e_keys Enter
e2e_wait 'Press Return'
e2e_keys Enter
e2e_wait 'E2E Menu'
e2e_keys 1
e2e_wait '<1> Type'
e2e_keys 1
e2e_wait '^zsh> echo typed *$'
e2e_expect ! '^typed'
e2e_text 'X'
e2e_wait '^zsh> echo typXed *$'

# The answer came back while cat ran and waits for zle; a marker typed after
# it must stand alone on the line.
e2e_keys C-e C-u
e2e_text 'clear; cat asks.txt; echo "cat=$?"'; e2e_keys Enter
e2e_wait 'cat=0 *$'
e2e_expect_empty_line
e2e_expect ! 'echo typed'
e2e_pass
