#!/usr/bin/env bash
# The set-up scripts as a normal user on a machine without sudo: one clear
# message naming the missing packages and what to do, status 1, and nothing
# installed or built. (Driven as a person would run them, without tmux.)
source "$(dirname "$0")/lib.sh"

if [ "$(id -u)" = 0 ]; then
  e2e_two_users
  user=$VICTIM
else
  user=$(id -un)
fi
as_user() { if [ "$(id -u)" = 0 ]; then runuser -u "$user" -- "$@"; else "$@"; fi; }

# A PATH with the tools the scripts use and no sudo. dpkg-query says
# libvterm-dev (for building) and tmux (for testing) are missing; apt-get only
# notes that it was called.
bin="$E2E_DIR/bin"
mkdir -p "$bin"
for t in bash sh env id grep cat dirname basename cmake nproc tee find stat; do
  p=$(command -v "$t") && ln -s "$p" "$bin/$t"
done
cat > "$bin/dpkg-query" <<'SH'
#!/bin/sh
for last; do :; done
case $last in libvterm-dev | tmux) exit 1 ;; esac
printf 'install ok installed'
SH
cat > "$bin/apt-get" <<SH
#!/bin/sh
echo "\$@" >> "$E2E_DIR/apt-called"
SH
chmod 755 "$bin/dpkg-query" "$bin/apt-get"
chmod 755 "$E2E_DIR"

# A copy of the scripts, so that a build they started would show.
tree="$E2E_DIR/tree"
mkdir -p "$tree"
cp -r "$E2E_SOURCE_DIR/scripts" "$tree/"
chmod -R a+rX "$tree"
chmod a+w "$tree"

for script in install-deps.sh run.sh test.sh; do
  status=0
  out=$(as_user env -i HOME=/tmp PATH="$bin" bash "$tree/scripts/$script" 2>&1) || status=$?
  [ "$status" = 1 ] || { echo "FAIL: $script as $user: status $status, not 1:"; echo "$out"; exit 1; }
  # run.sh asks only for what building and running need.
  want='libvterm-dev tmux'
  [ "$script" = run.sh ] && want=libvterm-dev
  grep -q "these packages are missing: $want\$" <<<"$out" ||
    { echo "FAIL: $script does not name the missing packages ($want):"; echo "$out"; exit 1; }
  grep -q "apt-get install $want)" <<<"$out" ||
    { echo "FAIL: $script does not give the command that installs $want:"; echo "$out"; exit 1; }
  grep -q 'run this again as root, or install sudo' <<<"$out" ||
    { echo "FAIL: $script does not say what to do:"; echo "$out"; exit 1; }
  ! grep -q 'command not found' <<<"$out" || { echo "FAIL: $script: $out"; exit 1; }
  [ ! -e "$E2E_DIR/apt-called" ] || { echo "FAIL: $script called apt-get"; exit 1; }
  for d in build build-test build-asan; do
    [ ! -e "$tree/$d" ] || { echo "FAIL: $script began a build in $d"; exit 1; }
  done
done
# A build directory the user may not write (one built as root, with sudo):
# with every package there, run.sh and test.sh stop before building, saying
# whose it is and what to do. Root may write anything: there the directory is
# root's and the user the victim; else the user's own, made read-only.
cat > "$bin/dpkg-query" <<'SH'
#!/bin/sh
printf 'install ok installed'
SH
for script in run.sh test.sh; do
  build=$tree/build
  [ "$script" = test.sh ] && build=$tree/build-test
  mkdir -p "$build/CMakeFiles"
  touch "$build/CMakeFiles/progress"
  if [ "$(id -u)" = 0 ]; then
    chmod -R a+rX "$build"
    want="qvr: $build(/CMakeFiles)?(/progress)? belongs to root and $user may not write it"
    todo="sudo rm -rf '$build'"
  else
    chmod -R a-w "$build/CMakeFiles"
    want="qvr: $build/CMakeFiles(/progress)? is not writable"
    todo="chmod -R u\+w '$build'"
  fi
  status=0
  out=$(as_user env -i HOME=/tmp PATH="$bin" bash "$tree/scripts/$script" 2>&1) || status=$?
  [ "$status" = 1 ] || { echo "FAIL: $script with $build not writable: status $status, not 1:"; echo "$out"; exit 1; }
  grep -qE "$want" <<<"$out" || { echo "FAIL: $script does not say what is wrong ($want):"; echo "$out"; exit 1; }
  grep -qE "$todo" <<<"$out" || { echo "FAIL: $script does not say what to do ($todo):"; echo "$out"; exit 1; }
  ! grep -q 'Cannot open file' <<<"$out" || { echo "FAIL: $script went on to build: $out"; exit 1; }
  chmod -R u+w "$build"
  rm -rf "$build"
done
e2e_pass
