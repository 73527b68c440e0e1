#!/bin/bash
# The units that stamp a board's networks: mirzel-stamp@.service and
# mirzel-stamp@.path, whose instance is the board directory. systemd-analyze
# verify has nothing to say about them in a scratch root, for the template
# and for a board's instance, and rates the service's exposure 2.0 or
# lower; the path unit starts the service of its board; the service writes
# only in the stamps/ directory that mirzel@.path watches, and names no
# network. Then the service's command runs by hand, as systemd runs it (the
# line split into words, %f the board directory, status 1 a success), on a
# scratch board of two networks: each gets its stamp and a run reads them;
# after binkd's log is rotated, both keep their stamps and the journal says
# why.
# usage: board_units_test.sh BUILD_DIR SOURCE_DIR; exit 77 when it cannot run here.
set -u
build=$(cd "$1" && pwd)
src=$2
# shellcheck source=tests/ecosystem/lib.sh
. "$src/tests/ecosystem/lib.sh"
need systemd-analyze "package systemd"
[ -d /lib/systemd/system ] || skip "no /lib/systemd/system to take the system's own units from"
path_unit=$src/packaging/mirzel-stamp@.path

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- verify, installed as make install does under /usr ---
root=$work/root
units=$root/usr/lib/systemd/system
mkdir -p "$units" "$root/usr/bin" "$root/usr/share/man/man1"
find /lib/systemd/system/ -maxdepth 1 \( -type f -o -type l \) ! -name 'mirzel*' \
  -exec cp -P {} "$units/" \;
cp -L /usr/bin/sleep "$root/usr/bin/"
cp "$build/mirzel-stamp" "$root/usr/bin/"
cp "$build/man/mirzel-stamp.1.gz" "$root/usr/share/man/man1/"
sed 's|@MIRZEL_BINDIR@|/usr/bin|g' "$src/packaging/mirzel-stamp@.service.in" >"$units/mirzel-stamp@.service"
cp "$path_unit" "$units/"
service=$units/mirzel-stamp@.service
for names in "mirzel-stamp@.path mirzel-stamp@.service" \
  "mirzel-stamp@srv-bbs.path mirzel-stamp@srv-bbs.service"; do
  # shellcheck disable=SC2086
  said=$(cd "$units" && MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" $names 2>&1) ||
    fail "systemd-analyze verify $names failed"
  [ -z "$said" ] || fail "systemd-analyze verify $names says:
$said"
done
level=$(systemd-analyze security --offline=true --root="$root" "$service" 2>&1 |
  sed -n 's/^→ Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p')
if [ -z "$level" ]; then
  fail "systemd-analyze security gave no exposure level"
elif ! awk -v l="$level" 'BEGIN { exit !(l <= 2.0) }'; then
  fail "the service's exposure is $level, want 2.0 or lower"
fi
echo "units verified, exposure $level"

# --- what the units name agrees, and names no network ---
[ "$(sed -n 's/^Unit=//p' "$path_unit")" = 'mirzel-stamp@%i.service' ] ||
  fail "mirzel-stamp@.path starts another unit than the service of its board"
grep -q '^PathModified=/' "$path_unit" || fail "mirzel-stamp@.path watches no record"
mapfile -t starts < <(sed -n 's/^ExecStart=//p' "$service")
[ "${#starts[@]}" -eq 1 ] || fail "the service has ${#starts[@]} ExecStart= lines, want one"
[ "${starts[0]}" = '/usr/bin/mirzel-stamp --board %f' ] || fail "ExecStart=${starts[0]}"
[ "$(sed -n 's/^ReadWritePaths=//p' "$service")" = '-%f/stamps' ] ||
  fail "the service may write elsewhere than the board's stamps/"
[ "$(sed -n 's/^PathChanged=//p' "$src/packaging/mirzel@.path")" = '%f/stamps' ] ||
  fail "mirzel@.path does not watch the stamps/ the service writes"
grep -q '^SuccessExitStatus=1$' "$service" ||
  fail "a network with no session yet (status 1) fails the unit"
grep -q '^StartLimitIntervalSec=0$' "$service" ||
  fail "the service's starts are limited, and a mailer writes many lines a session"
grep -q '^ConditionPathExists=%f/stamps.conf$' "$service" ||
  fail "the service starts for a board without stamps.conf"

# --- the command by hand, on a scratch board ---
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
printf '%s\n' "mailer binkd $log" "stamps/harbor.log 1:2/3@fidonet" \
  "stamps/lakeside.log 21:1/100@fsxnet 1:2/3.7@fidonet" >"$scratch/stamps.conf"
printf '%s\r\n' "" "" "" "top" "bottom" "I" "netstat.asc" "" "" \
  "Harbor" "stamps/harbor.log" "P" "" "" "Lakeside" "stamps/lakeside.log" "R" "" "" \
  >"$scratch/MIRZEL.CFG"
run_start() {
  local words status
  read -r -a words <<<"${starts[0]//%f/$scratch}"
  words[0]=$build/mirzel-stamp
  TZ=UTC "${words[@]}" >>"$work/journal" 2>&1
  status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 1 ]
}
run_start || fail "the service's command failed: $(cat "$work/journal")"
harbor=$(cat "$scratch/stamps/harbor.log" 2>/dev/null)
lakeside=$(cat "$scratch/stamps/lakeside.log" 2>/dev/null)
case $harbor in
  "Mail run complete "???" Dec 20 02:15:07 "[0-9][0-9][0-9][0-9]$'\r') ;;
  *) fail "stamps/harbor.log holds '$harbor'" ;;
esac
case $lakeside in
  "Poll ended ("[0-9][0-9][0-9][0-9]"-12-20 03:45)"$'\r') ;;
  *) fail "stamps/lakeside.log holds '$lakeside'" ;;
esac
(cd "$scratch" && timeout 20 "$build/mirzel" </dev/null >"$work/console" 2>&1) ||
  fail "a run on the stamps failed: $(tr -d '\r' <"$work/console")"
grep -q "Dec 20 02:15:07" "$scratch/netstat.asc" || fail "the bulletin lacks the Harbor time"
grep -q -- "-12-20 03:45" "$scratch/netstat.asc" || fail "the bulletin lacks the Lakeside time"

# A rotated log: no session with anyone; both stamps stay, the unit does
# not fail, and the journal says why.
: >"$log"
: >"$work/journal"
before=$(cat "$scratch/stamps/harbor.log" "$scratch/stamps/lakeside.log")
run_start || fail "after rotation the service's command failed: $(cat "$work/journal")"
[ "$(cat "$scratch/stamps/harbor.log" "$scratch/stamps/lakeside.log")" = "$before" ] ||
  fail "after rotation the stamps changed"
grep -q "holds no session with 1:2/3@fidonet that binkd ended OK" "$work/journal" ||
  fail "after rotation the journal does not say why: $(cat "$work/journal")"
[ "$(ls -A "$scratch/stamps" | tr '\n' ' ')" = "harbor.log lakeside.log " ] ||
  fail "stamps/ holds $(ls -A "$scratch/stamps")"
finish "the units that stamp a board"
