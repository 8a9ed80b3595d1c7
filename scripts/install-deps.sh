#!/usr/bin/env bash
# Installs, from Debian's packages, what building and running qvr needs
# (`install-deps.sh build`, for scripts/run.sh), or that and what testing
# needs (`install-deps.sh`, for scripts/test.sh). Every program a test calls
# comes from a package named here, from one they depend on, or from one that
# every Debian system has: tests/deps/test_commands.sh holds the tests to it.
set -euo pipefail

build=(
  g++ cmake make pkg-config          # the build
  libvterm-dev                       # the screen underneath (commands, the resident shell)
  libtermkey-dev                     # terminal key decoding
  libunibilium-dev                   # terminfo: what differs between terminals
)
test=(
  ncurses-base ncurses-term          # terminfo entries (xterm, screen, tmux, linux, vt100, ...)
  libgtest-dev libgmock-dev          # unit tests
  clang libclang-rt-14-dev           # fuzz targets (libFuzzer) and their sanitizers
  lld                                # links the test programs and fuzz targets faster
  tmux bash zsh                      # end-to-end tests drive the real program in tmux
  strace                             # ... and check that an idle host makes no system call
  locales                            # a Latin-1 locale for the end-to-end test of one
  less vim                           # full-screen programs under the resident host
  procps                             # ps and pgrep: the end-to-end tests watch processes
  binutils                           # readelf: the package test reads what qvr loads
)

case "${1:-test}" in
  build) packages=("${build[@]}") ;;
  test) packages=("${build[@]}" "${test[@]}") ;;
  --list) printf '%s\n' "${build[@]}" "${test[@]}"; exit 0 ;;
  *) echo "usage: install-deps.sh [build | test | --list]" >&2; exit 2 ;;
esac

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
