#!/usr/bin/env bash
# Installs what building, running and testing qvr needs, from Debian's packages.
set -euo pipefail

packages=(
  g++ cmake make pkg-config          # the build
  libvterm-dev                       # the screen underneath (commands, the resident shell)
  libtermkey-dev                     # terminal key decoding
  libunibilium-dev                   # terminfo: what differs between terminals
  ncurses-base ncurses-term          # terminfo entries (xterm, screen, tmux, linux)
  libgtest-dev libgmock-dev          # unit tests
  clang libclang-rt-14-dev           # fuzz targets (libFuzzer) and their sanitizers
  tmux bash zsh                      # end-to-end tests drive the real program in tmux
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
