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
  locales                            # a Latin-1 locale for the end-to-end test of one
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "qvr: these packages are missing: ${missing[*]}" >&2
    echo "qvr: run this again as root, or install sudo, or have them installed (apt-get install ${missing[*]})" >&2
    exit 1
  fi
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
