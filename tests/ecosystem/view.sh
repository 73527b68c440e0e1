#!/bin/bash
# Builds by hand the file system that mirzel@.service gives a run, and runs
# a command in it; mount_view_test.sh calls it inside a private mount
# namespace of its own (unshare), so nothing of it is seen outside.
# usage: view.sh VIEW BINDS COMMAND...
#   VIEW   an empty directory: it becomes an empty read-only root
#   BINDS  lines "ro|rw SOURCE TARGET", parents before children: SOURCE is
#          bound at TARGET below VIEW, read-only or writable
# COMMAND then runs with VIEW as its root directory.
set -eu
view=$1
binds=$2
shift 2
mount -t tmpfs -o mode=755 tmpfs "$view"
while read -r mode source target; do
  dest=$view$target
  if [ -d "$source" ]; then
    mkdir -p "$dest"
  else
    mkdir -p "${dest%/*}"
    : >"$dest"
  fi
  mount --rbind "$source" "$dest"
  if [ "$mode" = ro ]; then mount -o remount,bind,ro "$dest"; fi
done <"$binds"
mount -o remount,bind,ro "$view"
exec chroot "$view" "$@"
