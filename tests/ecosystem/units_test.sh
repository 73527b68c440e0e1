#!/bin/bash
# The shipped systemd units, installed into a scratch root under /usr and
# under /usr/local: systemd-analyze verify finds nothing to say about any of
# them, the keep-last-good and binds drop-ins included, nor about the manual
# page they point to; the service's offline exposure is 0.3 or lower; the
# path unit does not watch where the service writes. (What a run of the
# service sees is mount_view_test.sh's.) Then the keep-last-good drop-in's
# lines on a copy of the sample: a good run writes the bulletins of a run
# without it, a failed one leaves them as they were.
# usage: units_test.sh BUILD_DIR SOURCE_DIR; exit 77 when it cannot run here.
set -u
build=$1
src=$2
# shellcheck source=tests/ecosystem/lib.sh
. "$(dirname "$0")/lib.sh"
need cmake
need systemd-analyze "package systemd"
[ -d /lib/systemd/system ] || skip "no /lib/systemd/system to take the system's own units from"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# exposure ROOT UNIT: the overall exposure level of UNIT, e.g. 0.4.
exposure() {
  systemd-analyze security --offline=true --root="$1" "$2" 2>&1 |
    sed -n 's/^→ Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p'
}

for prefix in /usr /usr/local; do
  root=$work/root$prefix
  mkdir -p "$root"
  if ! DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    fail "cmake --install --prefix $prefix failed"
    continue
  fi
  units=$root$prefix/lib/systemd/system
  # What systemd itself ships, for timers.target, paths.target and the
  # targets every service is ordered against; the commands the drop-in and
  # the service run besides mirzel.
  mkdir -p "$root/usr/lib/systemd/system" "$root/usr/bin"
  find /lib/systemd/system/ -maxdepth 1 \( -type f -o -type l \) ! -name 'mirzel@*' \
    -exec cp -P {} "$root/usr/lib/systemd/system/" \;
  cp -L /usr/bin/sleep /usr/bin/sh "$root/usr/bin/"

  exec_start=$(sed -n 's/^ExecStart=//p' "$units/mirzel@.service")
  [ "$exec_start" = "$prefix/bin/mirzel" ] || fail "$prefix: ExecStart=$exec_start"
  exec_start=$(sed -n 's/^ExecStart=//p' "$units/mirzel-stamp@.service")
  [ "$exec_start" = "$prefix/bin/mirzel-stamp --board %f" ] ||
    fail "$prefix: mirzel-stamp@.service: ExecStart=$exec_start"

  for unit in mirzel@.service mirzel@.timer mirzel@.path mirzel-stamp@.service mirzel-stamp@.path; do
    said=$(cd "$units" && MANPATH=$root$prefix/share/man \
      systemd-analyze verify --root="$root" "$unit" 2>&1) || fail "$prefix: verify $unit failed"
    [ -z "$said" ] || fail "$prefix: systemd-analyze verify $unit says:
$said"
  done

  # Each drop-in, where the sysop puts it, applies to every board's service.
  dropins=$root/etc/systemd/system/mirzel@.service.d
  mkdir -p "$dropins"
  for dropin in keep-last-good.conf binds.conf; do
    cp "$root$prefix/share/doc/mirzel/$dropin" "$dropins/"
    said=$(cd "$units" && MANPATH=$root$prefix/share/man \
      systemd-analyze verify --root="$root" mirzel@.service 2>&1) ||
      fail "$prefix: verify with $dropin failed"
    [ -z "$said" ] || fail "$prefix: systemd-analyze verify with $dropin says:
$said"
    rm "$dropins/$dropin"
  done

  level=$(exposure "$root" "$units/mirzel@.service")
  if [ -z "$level" ]; then
    fail "$prefix: systemd-analyze security gave no exposure level"
  elif ! awk -v l="$level" 'BEGIN { exit !(l <= 0.3) }'; then
    fail "$prefix: the service's exposure is $level, want 0.3 or lower"
  fi
  echo "$prefix: units verified, exposure $level"
done

# Which board a unit serves: the instance is the escaped board directory.
units=$work/root/usr/usr/lib/systemd/system
service=$units/mirzel@.service
for want in 'WorkingDirectory=%f' 'ConditionPathExists=%f/MIRZEL.CFG' 'BindPaths=%f' \
  'Type=oneshot' 'TemporaryFileSystem=/:ro' 'NoNewPrivileges=yes' 'PrivateTmp=yes' \
  'PrivateNetwork=yes'; do
  grep -qx "$want" "$service" || fail "mirzel@.service has no line $want"
done
grep -q '^User=' "$service" || fail "mirzel@.service names no user to run as"
# A run that waits for good (a FIFO log with no writer, a hung network
# file) is ended by systemd's SIGTERM after a while, not held forever.
grep -q '^TimeoutStartSec=[1-9]' "$service" || fail "mirzel@.service sets no TimeoutStartSec="
if command -v systemd-escape >/dev/null 2>&1; then
  [ "$(systemd-escape --path /srv/bbs)" = srv-bbs ] || fail "/srv/bbs does not escape to srv-bbs"
fi
# The watched directory lies below the board directory and holds none of
# the bulletins the sample writes.
watched=$(sed -n 's/^PathChanged=//p' "$units/mirzel@.path")
case $watched in
  %f/?*) ;;
  *) fail "mirzel@.path watches '$watched', not a directory of the board" ;;
esac
sub=${watched#%f/}
for bulletin in $(sed -n '7,8{s/\r$//;p}' "$src/examples/MIRZEL.CFG"); do
  case $bulletin in
    "$sub" | "$sub"/*) fail "mirzel@.path watches $watched, where $bulletin is written" ;;
  esac
done

# The keep-last-good drop-in on copies of the sample, its lines run as
# systemd runs them (split into words, in the board directory, the
# installed programs in place of /usr/bin's): a good run writes what the
# service without it writes; a failed one leaves the bulletins as they
# were and no other name, and ExecStopPost= then says they stayed.
dropin=$work/root/usr/usr/share/doc/mirzel/keep-last-good.conf
in_root() { sed "s|/usr/bin/mirzel|$work/root/usr/usr/bin/mirzel|g; s/\$\$/$/g" <<<"$1"; }
start=$(in_root "$(sed -n 's/^ExecStart=\(..*\)/\1/p' "$dropin")")
stop_post=$(in_root "$(sed -n 's/^ExecStopPost=\(..*\)/\1/p' "$dropin")")
read -r -a start_words <<<"$start"
eval "stop_words=($stop_post)"
[ "${start_words[*]:1}" = --keep-last-good ] || fail "the drop-in's ExecStart= is $start"
board=$work/board
plain=$work/plain
for d in "$board" "$plain"; do
  cp -R "$src/examples/." "$d/"
  printf 'yesterday\r\n' >"$d/netstat.asc"
  chmod 640 "$d/netstat.asc"
done
(cd "$plain" && "$work/root/usr/usr/bin/mirzel" </dev/null >/dev/null 2>&1) || fail "the sample does not run"
(cd "$board" && timeout 20 "${start_words[@]}" </dev/null >/dev/null 2>&1) || fail "a good run with the drop-in failed"
for f in netstat.asc netstat.ans; do
  cmp -s "$board/$f" "$plain/$f" || fail "with the drop-in a good run wrote another $f"
done
[ "$(stat -c %a "$board/netstat.asc")" = 640 ] || fail "the drop-in's run did not keep the mode of netstat.asc"
cp "$board/netstat.asc" "$work/good.asc"
cp "$board/netstat.ans" "$work/good.ans"
names=$(ls -A "$board")
mv "$board/LOGS/PRAIRIE.LOG" "$board/LOGS/GONE.LOG"
if (cd "$board" && timeout 20 "${start_words[@]}" </dev/null >/dev/null 2>&1); then
  fail "a run without one of its logs ended normally"
fi
cmp -s "$board/netstat.asc" "$work/good.asc" || fail "a failed run changed netstat.asc"
cmp -s "$board/netstat.ans" "$work/good.ans" || fail "a failed run changed netstat.ans"
[ "$(ls -A "$board")" = "$names" ] || fail "a failed run left names: $(ls -A "$board")"
said=$(cd "$board" && SERVICE_RESULT=exit-code "${stop_words[@]}" 2>&1)
grep -q '^MIRZEL.CFG:21: error: File not found' <<<"$said" || fail "ExecStopPost= after the failed run says: $said"
grep -q '"netstat.asc": stays as it is' <<<"$said" || fail "ExecStopPost= does not say the bulletins stayed: $said"
finish "units"
