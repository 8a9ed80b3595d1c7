#!/usr/bin/env bash
# Stops, saying what is wrong and what to do, when a build directory the
# caller is about to use holds anything the current user may not write: a
# build made as root (sudo scripts/run.sh) leaves one that a later build as the
# user would fail in, obscurely ("Cannot open file for write").
# Usage: build-dirs.sh DIR...
set -euo pipefail
status=0
for dir in "$@"; do
  [ -e "$dir" ] || continue
  blocked=$(find "$dir" ! -writable -print -quit 2>/dev/null || true)
  [ -z "$blocked" ] && [ -w "$dir" ] && continue
  [ -n "$blocked" ] || blocked=$dir
  owner=$(stat -c %U "$blocked" 2>/dev/null || echo "another user")
  if [ "$owner" = "$(id -un)" ]; then
    echo "qvr: $blocked is not writable, so the build in $dir cannot go on." >&2
    echo "qvr: make it writable (chmod -R u+w '$dir') or remove it, then run this again." >&2
    status=1
    continue
  fi
  echo "qvr: $blocked belongs to $owner and $(id -un) may not write it: $dir was built by $owner (with sudo?)." >&2
  if [ "$owner" = root ]; then
    echo "qvr: remove it (sudo rm -rf '$dir') or give it back (sudo chown -R $(id -un): '$dir'), then run this again." >&2
  else
    echo "qvr: remove it, or run this again as $owner." >&2
  fi
  status=1
done
exit $status
