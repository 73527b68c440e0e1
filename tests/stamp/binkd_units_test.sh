#!/bin/bash
# The example units that stamp a board's networks from binkd's log:
# systemd-analyze verify has nothing to say about them in a scratch root
# and rates the service's exposure 2.0 or lower; the path unit watches the
# log the service reads; the service writes only in the stamps/ directory
# that mirzel@.path watches. Then the service's commands run by hand, as
# systemd runs them (each line split into words, a leading "-" meaning its
# failure is not the unit's), on a scratch board and log: every network
# gets its stamp, a run reads them, and a network with no session yet
# keeps its stamp without stopping the others.
# usage: binkd_units_test.sh BUILD_DIR SOURCE_DIR; exit 77 when it cannot run here.
set -u
build=$(cd "$1" && pwd)
src=$2
# shellcheck source=tests/ecosystem/lib.sh
. "$src/tests/ecosystem/lib.sh"
need systemd-analyze "package systemd"
[ -d /lib/systemd/system ] || skip "no /lib/systemd/system to take the system's own units from"
path_unit=$src/packaging/mirzel-binkd.path
service=$src/packaging/mirzel-binkd.service

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- verify, as installed by hand into /etc/systemd/system ---
root=$work/root
mkdir -p "$root/usr/lib/systemd/system" "$root/usr/bin" "$root/etc/systemd/system" \
  "$root/usr/share/man/man1"
find /lib/systemd/system/ -maxdepth 1 \( -type f -o -type l \) \
  -exec cp -P {} "$root/usr/lib/systemd/system/" \;
cp -L /usr/bin/sleep "$root/usr/bin/"
cp "$build/mirzel-stamp" "$root/usr/bin/"
cp "$build/man/mirzel-stamp.1.gz" "$root/usr/share/man/man1/"
cp "$path_unit" "$service" "$root/etc/systemd/system/"
said=$(cd "$root/etc/systemd/system" && MANPATH=$root/usr/share/man \
  systemd-analyze verify --root="$root" mirzel-binkd.path mirzel-binkd.service 2>&1) ||
  fail "systemd-analyze verify failed"
[ -z "$said" ] || fail "systemd-analyze verify says:
$said"
level=$(systemd-analyze security --offline=true --root="$root" \
  "$root/etc/systemd/system/mirzel-binkd.service" 2>&1 |
  sed -n 's/^→ Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p')
if [ -z "$level" ]; then
  fail "systemd-analyze security gave no exposure level"
elif ! awk -v l="$level" 'BEGIN { exit !(l <= 2.0) }'; then
  fail "the service's exposure is $level, want 2.0 or lower"
fi
echo "units verified, exposure $level"

# --- what the two units name agrees ---
watched=$(sed -n 's/^PathModified=//p' "$path_unit")
board=$(sed -n 's/^WorkingDirectory=//p' "$service")
writable=$(sed -n 's/^ReadWritePaths=//p' "$service")
[ -n "$watched" ] || fail "mirzel-binkd.path watches nothing"
[ "$writable" = "$board/stamps" ] ||
  fail "the service may write $writable, not the stamps/ of $board that mirzel@.path watches"
mapfile -t starts < <(sed -n 's/^ExecStart=//p' "$service")
[ "${#starts[@]}" -ge 2 ] || fail "the service stamps ${#starts[@]} networks, want an example of two"
for line in "${starts[@]}"; do
  read -r -a words <<<"${line#-}"
  [ "${words[0]}" = /usr/bin/mirzel-stamp ] || fail "ExecStart= runs ${words[0]}"
  case $line in
    *"--binkd $watched "*) ;;
    *) fail "ExecStart=$line reads another log than $watched" ;;
  esac
  case " $line" in
    *" stamps/"*) ;;
    *) fail "ExecStart=$line stamps outside stamps/" ;;
  esac
done
grep -q '^StartLimitIntervalSec=0$' "$service" ||
  fail "the service's starts are limited, and binkd writes many lines a session"

# --- the commands by hand, on a scratch board ---
scratch=$work/srv/bbs
mkdir -p "$scratch/stamps" "$work/binkd"
log=$work/binkd/binkd.log
{
  echo "+ 20 Dec 02:15:07 [101] done (to 1:2/3@fidonet, OK, S/R: 0/1 (0/1234 bytes))"
  echo "+ 20 Dec 02:30:00 [102] done (from 21:1/100@fsxnet, failed, S/R: 0/0 (0/0 bytes))"
  echo "+ 20 Dec 03:45:02 [103] pwd protected session (MD5)"
  echo "+ 20 Dec 03:45:10 [103] done (from 1:2/3.7@fidonet, OK, S/R: 2/0 (99/0 bytes))"
  echo "- 20 Dec 03:45:11 [103] session closed"
} >"$log"
# run_starts: each ExecStart= line, the paths put onto the scratch ones.
run_starts() {
  local line words status=0
  for line in "${starts[@]}"; do
    line=${line//$watched/$log}
    read -r -a words <<<"${line#-}"
    words[0]=$build/mirzel-stamp
    if ! (cd "$scratch" && TZ=UTC "${words[@]}") 2>>"$work/journal"; then
      case $line in -*) ;; *) status=1 ;; esac
    fi
  done
  return $status
}
run_starts || fail "a line of the service without '-' failed: $(cat "$work/journal")"
harbor=$(cat "$scratch/stamps/harbor.log" 2>/dev/null)
lakeside=$(cat "$scratch/stamps/lakeside.log" 2>/dev/null)
case $harbor in
  "Mail run complete Sun Dec 20 02:15:07 "[0-9][0-9][0-9][0-9]$'\r') ;;
  *) fail "stamps/harbor.log holds '$harbor'" ;;
esac
case $lakeside in
  "Poll ended ("[0-9][0-9][0-9][0-9]"-12-20 03:45)"$'\r') ;;
  *) fail "stamps/lakeside.log holds '$lakeside'" ;;
esac
printf '%s\r\n' "" "" "" "top" "bottom" "I" "netstat.asc" "" "" \
  "Harbor" "stamps/harbor.log" "P" "" "" "Lakeside" "stamps/lakeside.log" "R" "" "" \
  >"$scratch/MIRZEL.CFG"
(cd "$scratch" && timeout 20 "$build/mirzel" </dev/null >"$work/console" 2>&1) ||
  fail "a run on the stamps failed: $(tr -d '\r' <"$work/console")"
grep -q "Sun Dec 20 02:15:07" "$scratch/netstat.asc" || fail "the bulletin lacks the Harbor time"
grep -q -- "-12-20 03:45" "$scratch/netstat.asc" || fail "the bulletin lacks the Lakeside time"

# A rotated log: no session with anyone; both stamps stay, nothing fails
# the unit, and the journal says why.
: >"$log"
: >"$work/journal"
before=$(cat "$scratch/stamps/harbor.log" "$scratch/stamps/lakeside.log")
run_starts || fail "after rotation a line of the service without '-' failed"
[ "$(cat "$scratch/stamps/harbor.log" "$scratch/stamps/lakeside.log")" = "$before" ] ||
  fail "after rotation the stamps changed"
grep -q "holds no session with 1:2/3@fidonet that binkd ended OK" "$work/journal" ||
  fail "after rotation the journal does not say why: $(cat "$work/journal")"
[ "$(ls -A "$scratch/stamps" | tr '\n' ' ')" = "harbor.log lakeside.log " ] ||
  fail "stamps/ holds $(ls -A "$scratch/stamps")"
finish "the binkd units"
