#!/bin/sh
# Proves the README's two commands on a new Debian 12 root: mmdebstrap makes
# one (apt, git, ca-certificates and sudo, from this machine's apt sources),
# and there each user clones HEAD with the root's git, as a newcomer would:
#   - a user whom sudo refuses runs `./setup demo` and `./setup test`: each
#     must name the missing packages, install nothing and exit 1;
#   - a user with passwordless sudo runs `./setup demo`, then `./setup test`
#     (the packages come through sudo, the build and the suite are the
#     user's, who is not root);
#   - root runs `./setup test` in a clone of its own (the suite as CI runs
#     it), and once more in another with the root's / no longer a mount
#     point, as in a package build chroot;
#     each must exit 0, and the time each took and the packages it
#     installed (their number, and the size dpkg gives) are reported.
# Needs root; exits 77 (skipped, with the reason) without it, or when no
# mirror answers. The root lives in a private mount and PID namespace, so
# its mounts and processes end with it however this script ends, and the
# directory is removed on every exit. Uncommitted changes are not tested.
# usage: tools/test-fresh.sh
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
script=$top/tools/test-fresh.sh
# Bounds, in seconds: making the root, each command in it, the whole run.
ROOT_SECONDS=${ROOT_SECONDS:-900}
SETUP_SECONDS=${SETUP_SECONDS:-2400}
TOTAL_SECONDS=${TOTAL_SECONDS:-3600}
# Who plays the parts: whom sudo refuses, who has sudo, and root.
refused=newcomer
sudoer=sysop

say() { echo "test-fresh: $*" >&2; }
skip() {
  say "SKIP: $*"
  exit 77
}
failures=0
fail() {
  say "FAIL: $*"
  failures=$((failures + 1))
}

# ---- inside the namespaces: tools/test-fresh.sh --inside WORK ----

# bounded SECONDS COMMAND...: COMMAND, ended after SECONDS. The shell waits
# for it as a job, so that a signal to the shell is acted on at once.
bounded() {
  timeout -k 30 "$@" &
  wait $!
}

# mount_all ROOT [chroot], unmount_all ROOT: what the build and the tests
# use; and ROOT itself, so that its / is a mount point, as on a machine
# (unshare -m in a test makes it private), unless the second word is chroot.
mount_all() {
  if [ "${2:-}" != chroot ]; then mount --bind "$1" "$1" || return 1; fi
  mount -t proc proc "$1/proc" && mount --bind /dev "$1/dev" &&
    mount --bind /dev/pts "$1/dev/pts" && mount --bind /sys "$1/sys"
}
unmount_all() {
  for m in dev/pts dev sys proc .; do
    # Lazily where a process that is still there holds it: the namespace's
    # end takes that process and the mount with it.
    mountpoint -q "$1/$m" 2>/dev/null && { umount "$1/$m" 2>/dev/null || umount -l "$1/$m"; }
  done
  return 0
}

# add_user ROOT NAME UID: a user with a home, written straight into the
# files (the apt variant has no useradd).
add_user() {
  echo "$2:x:$3:$3:$2:/home/$2:/bin/sh" >>"$1/etc/passwd"
  echo "$2:x:$3:" >>"$1/etc/group"
  echo "$2:*:19000:0:99999:7:::" >>"$1/etc/shadow"
  mkdir -p "$1/home/$2"
  chown "$3:$3" "$1/home/$2"
}

# as_user ROOT NAME SECONDS LOG SCRIPT: the shell SCRIPT as NAME in the
# root, from NAME's home, with a login's environment and no terminal (sudo
# cannot ask for a password); its status is as_user's.
as_user() {
  if [ "$2" = root ]; then
    set -- "$@" /root /usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  else
    set -- "$@" "/home/$2" /usr/local/bin:/usr/bin:/bin
  fi
  bounded "$3" chroot "$1" setsid -w \
    setpriv --reuid="$2" --regid="$2" --init-groups \
    env -i HOME="$6" USER="$2" LOGNAME="$2" SHELL=/bin/sh PATH="$7" \
    sh -c "cd && $5" </dev/null >"$4" 2>&1
}

# packages ROOT: what dpkg has installed there, one line each: its name,
# version and size in KiB.
packages() {
  # shellcheck disable=SC2016 # dpkg-query's fields, not the shell's
  bounded 60 chroot "$1" dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Version} ${Installed-Size}\n' |
    sed -n 's/^ii  *//p' | sort
}

# installed BEFORE AFTER: how many packages AFTER has that BEFORE lacks, and
# their size.
installed() {
  comm -13 "$1" "$2" | awk '{ n++; kib += $3 } END { printf "%d packages, %d MB", n, kib / 1024 }'
}

# show LOG: the end of a log that explains a failure.
show() {
  echo "---- last lines of $(basename "$1") ----" >&2
  tail -n 40 "$1" >&2
}

# setup_ok ROOT USER WORD CLONE LOG: ./setup WORD as USER in USER's CLONE
# ends with status 0; says how long it took and what it installed. The
# output goes to LOG.
setup_ok() {
  packages "$1" >"$work/before"
  t0=$(date +%s)
  as_user "$1" "$2" "$SETUP_SECONDS" "$5" "cd $4 && ./setup $3"
  status=$?
  took=$(($(date +%s) - t0))
  packages "$1" >"$work/after"
  if [ "$status" -ne 0 ]; then
    show "$5"
    fail "./setup $3 as $2 exited with $status after $took s, want 0"
    exit 1
  fi
  say "./setup $3 as $2 in ~/$4: status 0 in $took s; installed $(installed "$work/before" "$work/after")"
  # Nothing it ran wrote into the tree: the tests work in scratch directories.
  as_user "$1" "$2" 60 "$work/status.log" "cd $4 && git status --porcelain"
  [ -s "$work/status.log" ] && fail "./setup $3 as $2 left files in the tree: $(cat "$work/status.log")"
  return 0
}

# suite_ok LOG: the suite in LOG passed; its skipped tests are shown.
suite_ok() {
  grep -q '100% tests passed' "$1" || {
    show "$1"
    fail "$(basename "$1"): the suite did not pass"
  }
  grep -E 'tests passed|\(Skipped\)' "$1" >&2
}

inside() {
  work=$1
  root=$work/root
  trap 'unmount_all "$root"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP

  # This machine's Debian sources, in the files apt reads.
  set --
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && grep -q '^[^#]' "$f" && set -- "$@" "$f"
  done
  [ $# -gt 0 ] || skip "no apt sources on this machine"
  start=$(date +%s)
  if ! bounded "$ROOT_SECONDS" mmdebstrap --variant=apt --include=git,ca-certificates,sudo \
    bookworm "$root" "$@" >"$work/mmdebstrap.log" 2>&1; then
    show "$work/mmdebstrap.log"
    grep -Eq 'Failed to fetch|Temporary failure resolving|Could not resolve|Could not connect|Unable to connect|Connection failed|Network is unreachable' \
      "$work/mmdebstrap.log" && skip "mmdebstrap cannot reach a mirror"
    say "FAIL: mmdebstrap could not make the root"
    exit 1
  fi
  say "the fresh root took $(($(date +%s) - start)) s"

  # What a Debian installer leaves and the apt variant does not.
  host=$(cat "$root/etc/hostname" 2>/dev/null || echo debian)
  printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\tlocalhost ip6-localhost ip6-loopback\n' "$host" \
    >"$root/etc/hosts"
  add_user "$root" "$refused" 1001
  add_user "$root" "$sudoer" 1000
  echo "$sudoer ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$sudoer"
  chmod 0440 "$root/etc/sudoers.d/$sudoer"
  # HEAD as a bundle, which each user clones with the root's own git.
  bounded 300 git -C "$top" bundle create -q "$root/tmp/mirzel.bundle" HEAD || exit 1
  chmod 0644 "$root/tmp/mirzel.bundle"
  mount_all "$root" || {
    say "FAIL: could not mount the root on itself, and /proc, /dev, /dev/pts and /sys in it"
    exit 1
  }
  for clone in "$refused mirzel" "$sudoer mirzel" "root mirzel" "root mirzel-chroot"; do
    # shellcheck disable=SC2086 # the user and the directory
    set -- $clone
    as_user "$root" "$1" 300 "$work/clone-$1-$2.log" \
      "git -c advice.detachedHead=false clone -q /tmp/mirzel.bundle $2" || {
      show "$work/clone-$1-$2.log"
      say "FAIL: $1 could not clone the tree into ~/$2"
      exit 1
    }
  done

  # Whom sudo refuses: the packages named, nothing installed, status 1.
  packages "$root" >"$work/before"
  for cmd in demo test; do
    as_user "$root" "$refused" "$SETUP_SECONDS" "$work/refused-$cmd.log" "cd mirzel && ./setup $cmd"
    status=$?
    if [ "$status" -ne 1 ]; then
      show "$work/refused-$cmd.log"
      fail "./setup $cmd as $refused (whom sudo refuses) exited with $status, want 1"
    elif ! grep -q 'could not install: g++ cmake make' "$work/refused-$cmd.log"; then
      show "$work/refused-$cmd.log"
      fail "./setup $cmd as $refused does not name the missing packages"
    else
      say "./setup $cmd as $refused: status 1; $(grep -m1 'could not install' "$work/refused-$cmd.log")"
    fi
  done
  packages "$root" >"$work/after"
  cmp -s "$work/before" "$work/after" || fail "./setup as $refused changed the installed packages"
  [ "$failures" -eq 0 ] || exit 1

  # The demo and the tests through sudo, the tests as root: each ends with
  # status 0.
  setup_ok "$root" "$sudoer" demo mirzel "$work/demo.log"
  grep -q '^mirzel exited with status 0' "$work/demo.log" || {
    show "$work/demo.log"
    fail "./setup demo did not show the run on examples/"
  }
  grep -q 'through sudo' "$work/demo.log" || fail "./setup demo as $sudoer installed nothing through sudo"
  setup_ok "$root" "$sudoer" test mirzel "$work/test-$sudoer.log"
  grep -q 'through sudo' "$work/test-$sudoer.log" || fail "./setup test as $sudoer installed nothing through sudo"
  suite_ok "$work/test-$sudoer.log"
  setup_ok "$root" root test mirzel "$work/test-root.log"
  suite_ok "$work/test-root.log"

  # Root once more, where / is no mount point: what the tests mount in
  # namespaces of their own cannot be made private there.
  unmount_all "$root"
  mount_all "$root" chroot || {
    say "FAIL: could not mount /proc, /dev, /dev/pts and /sys in the root"
    exit 1
  }
  if bounded 30 chroot "$root" mountpoint -q /; then
    fail "the root's / is still a mount point"
    exit 1
  fi
  setup_ok "$root" root test mirzel-chroot "$work/test-chroot.log"
  suite_ok "$work/test-chroot.log"
  [ "$failures" -eq 0 ] || exit 1
  exit 0
}

if [ "${1:-}" = --inside ]; then
  inside "$2"
fi

# ---- outside: the checks, the directory, the namespaces ----
[ "$(id -u)" = 0 ] || skip "needs root: mmdebstrap makes the root and chroot runs in it"
"$top/tools/install-deps.sh" fresh || skip "mmdebstrap is not installed and could not be"
if [ -n "$(git -C "$top" status --porcelain 2>/dev/null)" ]; then
  say "note: uncommitted changes are not tested; the clone is of HEAD"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/mirzel-fresh.XXXXXX") || exit 1
inner=""
cleanup() {
  # The namespaces end with their first process, and the mounts with them.
  [ -n "$inner" ] && kill -TERM "$inner" 2>/dev/null && wait "$inner"
  if grep -q " $work/" /proc/self/mountinfo; then
    say "FAIL: mounts are left below $work; not removing it"
    exit 1
  fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'say interrupted; exit 130' INT
trap 'say terminated; exit 143' TERM
trap 'exit 129' HUP
start=$(date +%s)
timeout -k 30 "$TOTAL_SECONDS" unshare --mount --propagation private --pid --fork --kill-child \
  --mount-proc "$script" --inside "$work" &
inner=$!
wait "$inner"
status=$?
inner=""
say "done in $(($(date +%s) - start)) s, status $status"
exit "$status"
