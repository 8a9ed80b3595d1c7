#!/usr/bin/env bash
# The set-up scripts on a fresh machine, judged by one: a minimal Debian 12
# root made with mmdebstrap (priority required, as debootstrap's minbase),
# holding this repository's committed tree. Slow (it installs the whole
# toolchain twice and runs the full suite twice), so it runs on demand, as root:
#   tests/deps/fresh_root.sh [DIR]        # DIR defaults to a new /var/tmp/qvr-fresh.*
# In it, in turn:
#   1. a normal user without sudo runs scripts/run.sh and scripts/test.sh: each
#      ends with status 1, naming the packages to install;
#   2. root runs scripts/test.sh, which passes;
#   3. in a second copy of the fresh root, with sudo installed, a normal user
#      who may use it runs scripts/test.sh, which passes.
# Runs 2 and 3 go side by side. Their logs and times are left in DIR.
set -euo pipefail
[ "$(id -u)" = 0 ] || { echo "fresh_root.sh: mmdebstrap and chroot need root" >&2; exit 1; }
top=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d /var/tmp/qvr-fresh.XXXXXX)}
mkdir -p "$work"
echo "fresh_root: in $work"

if ! command -v mmdebstrap >/dev/null; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mmdebstrap
fi

# Runs a command in a root, with /dev, /proc and /sys there only for it.
in_root() {
  local root=$1
  shift
  unshare -m -- bash -c 'set -e; r=$1; shift
    mount --rbind /dev "$r/dev"; mount -t proc proc "$r/proc"; mount --rbind /sys "$r/sys"
    exec chroot "$r" "$@"' in_root "$root" "$@"
}
# Runs a command line as the normal user, with a normal user's environment.
as_user() {
  local root=$1
  shift
  in_root "$root" runuser -u tester -- env -i HOME=/home/tester LANG=C.UTF-8 TERM=xterm \
    PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games bash -c "cd ~/qovantrile && $*"
}
timed() {
  local log=$1 start=$SECONDS status=0
  shift
  "$@" >"$log" 2>&1 || status=$?
  echo "$((SECONDS - start)) s, status $status: $*" >>"$work/times"
  return $status
}

base="$work/base"
if [ ! -e "$base/etc/debian_version" ]; then
  rm -rf "$base"
  timed "$work/mmdebstrap.log" mmdebstrap --variant=minbase --aptopt='Acquire::Check-Valid-Until "false"' \
    bookworm "$base" http://deb.debian.org/debian
fi
for r in root user; do
  rm -rf "${work:?}/$r"
  cp -a "$base" "$work/$r"
  cp /etc/resolv.conf "$work/$r/etc/resolv.conf"
  in_root "$work/$r" useradd -m -s /bin/bash tester
  for home in /root /home/tester; do
    mkdir -p "$work/$r$home/qovantrile"
    git -C "$top" archive HEAD | tar -x -C "$work/$r$home/qovantrile"
  done
  in_root "$work/$r" chown -R tester: /home/tester/qovantrile
done

# 1. Without sudo: what to install, and nothing else.
for script in run.sh test.sh; do
  status=0
  timed "$work/nosudo-$script.log" as_user "$work/user" "scripts/$script" || status=$?
  cat "$work/nosudo-$script.log"
  [ "$status" = 1 ] && grep -q 'these packages are missing: g++ cmake' "$work/nosudo-$script.log" ||
    { echo "FAIL: $script without sudo: status $status" >&2; exit 1; }
done

# 2 and 3, side by side.
in_root "$work/user" apt-get update >/dev/null
DEBIAN_FRONTEND=noninteractive in_root "$work/user" apt-get install -y --no-install-recommends sudo >/dev/null
echo 'tester ALL=(ALL) NOPASSWD: ALL' >"$work/user/etc/sudoers.d/tester"
chmod 0440 "$work/user/etc/sudoers.d/tester"
timed "$work/root-test.log" in_root "$work/root" env -i HOME=/root LANG=C.UTF-8 TERM=xterm \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin ${QVR_QUICK:+QVR_QUICK=$QVR_QUICK} \
  bash -c 'cd /root/qovantrile && scripts/test.sh' &
root_job=$!
timed "$work/sudo-test.log" as_user "$work/user" "${QVR_QUICK:+QVR_QUICK=$QVR_QUICK }scripts/test.sh" &
user_job=$!
status=0
wait $root_job || { echo "FAIL: scripts/test.sh as root (see $work/root-test.log)" >&2; status=1; }
wait $user_job || { echo "FAIL: scripts/test.sh as a user with sudo (see $work/sudo-test.log)" >&2; status=1; }
cat "$work/times"
[ "$status" = 0 ] && echo "PASS: fresh_root.sh"
exit $status
