#!/bin/bash
# What a run of mirzel@.service can see, without systemd: the file system
# that the unit's TemporaryFileSystem=, BindReadOnlyPaths= and BindPaths=
# lines describe, built by hand in a private mount namespace (view.sh), with
# the install of the build tree under /usr/local in it. The programs run
# there as an unprivileged user, as User= has them:
#   - a run on the sample, whose logs lie in the board directory, writes the
#     same bulletins as outside;
#   - a log in /etc, which the same user reads outside, is not there: the
#     run fails with Path not found and shows nothing of the file;
#   - the commands the unit and the shipped drop-ins name exist there, and
#     the unit's ExecStopPost= runs mirzel-check there after a failed run,
#     naming the line, and does nothing after a good one;
#   - with the binds of binds.conf, a log and a bulletin outside the board
#     directory are read and written; without them the run cannot reach them.
#   - with the example bind of write-exports.conf, its export writes the web
#     page in a directory outside the board; without it the export cannot.
# usage: mount_view_test.sh BUILD_DIR SOURCE_DIR
# Exit 77 when it cannot run here (no unshare, or not permitted).
set -u
build=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/ecosystem/lib.sh
. "$here/lib.sh"
# chroot lives in /usr/sbin, which a user's PATH on Debian lacks; in a
# user namespace (below) that user may run it all the same.
PATH=$PATH:/usr/sbin:/sbin
need cmake
need unshare "package util-linux"
need chroot

# As root (CI) the view is a mount namespace and the runs drop to nobody,
# the user= of the unit; as anyone else a user namespace maps them to root.
if [ "$(id -u)" -eq 0 ]; then
  need setpriv "package util-linux"
  unshare_opts=(--mount --propagation private)
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
else
  unshare_opts=(--user --map-root-user --mount --propagation private)
  as_user=()
fi
unshare "${unshare_opts[@]}" true 2>/dev/null || skip "unshare ${unshare_opts[*]} is not permitted here"
[ -d /usr/local/bin ] || skip "no /usr/local/bin to bind the install onto"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
root=$work/root
if ! DESTDIR=$root cmake --install "$build" --prefix /usr/local >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "cmake --install --prefix /usr/local failed"
  finish "the service's view"
fi
unit=$root/usr/local/lib/systemd/system/mirzel@.service
docs=$root/usr/local/share/doc/mirzel
setting() { sed -n "s/^$1=//p" "$2"; }

# --- the binds, as the unit and binds.conf name them ---
[ "$(setting TemporaryFileSystem "$unit")" = /:ro ] ||
  fail "mirzel@.service does not start the run from an empty read-only root (TemporaryFileSystem=/:ro)"
grep -qx 'PrivateMounts=yes' "$unit" || fail "mirzel@.service has no PrivateMounts=yes"
# systemd keeps one mount a path: ProtectSystem=strict's read-only / takes
# the place of the empty root (the whole system is back, read-only), and
# ProtectSystem=full fails the start, asking for an /etc the view lacks.
case $(setting ProtectSystem "$unit") in
  strict | full) fail "mirzel@.service has ProtectSystem=$(setting ProtectSystem "$unit"), which undoes or breaks the empty root" ;;
esac
board=$work/board
outside=$work/outside
# bind_lines MODE FROM WORDS: the binds of one BindReadOnlyPaths= or
# BindPaths= line. %f is the board, at /srv/bbs in the view; any other path
# is FROM's: the system's own for the unit ("/"), a scratch directory for
# the paths of binds.conf, which stand for the sysop's own.
bind_lines() {
  local mode=$1 from=${2%/} word path source
  shift 2
  for word in "$@"; do
    path=${word#-}
    case $path in
      *:*) fail "a bind with a target or options ($word): this test does not build those"; continue ;;
      %f) source=$board path=/srv/bbs ;;
      *) source=$from$path ;;
    esac
    if [ ! -e "$source" ]; then
      [ "$word" != "$path" ] && continue # "-": ignored when missing
      fail "the bind of $path has nothing to bind"
      continue
    fi
    echo "$mode $source $path"
  done
}
# view_binds [DROP_IN]: every bind of the unit and of DROP_IN, the devices
# of PrivateDevices= and the install, sorted so that parents come first.
view_binds() {
  {
    # shellcheck disable=SC2046 # one word per path
    bind_lines ro / $(setting BindReadOnlyPaths "$unit")
    # shellcheck disable=SC2046
    bind_lines rw / $(setting BindPaths "$unit")
    if [ $# -gt 0 ]; then
      # shellcheck disable=SC2046
      bind_lines ro "$outside" $(setting BindReadOnlyPaths "$1")
      # shellcheck disable=SC2046
      bind_lines rw "$outside" $(setting BindPaths "$1")
    fi
    for d in null zero full random urandom; do echo "rw /dev/$d /dev/$d"; done
    echo "ro $root/usr/local/bin /usr/local/bin"
  } | sort -k3,3
}
mkdir -p "$board" "$outside/var/log/binkd" "$outside/srv/host/text"
view_binds >"$work/binds"
view_binds "$docs/binds.conf" >"$work/binds-plus"
grep -q ' /usr$' "$work/binds" || fail "mirzel@.service does not bind /usr into the run's view"
grep -q "^rw $board /srv/bbs\$" "$work/binds" || fail "mirzel@.service does not bind the board directory writable"

# in_view BINDS COMMAND...: COMMAND in /srv/bbs of the view, as the board's
# user, with the few variables systemd sets and standard input /dev/null;
# its output goes to $work/out.
in_view() {
  local binds=$1
  shift
  timeout 30 unshare "${unshare_opts[@]}" bash "$here/view.sh" "$work/view" "$binds" \
    "${as_user[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C \
    /usr/bin/sh -c 'cd /srv/bbs && exec "$@" </dev/null' sh "$@" >"$work/out" 2>&1
}
mkdir "$work/view"
# fresh_board: the sample, owned by the board's user.
fresh_board() {
  rm -rf "$board" && mkdir "$board"
  cp -R "$src/examples/." "$board/"
  rm -f "$board/netstat.asc" "$board/netstat.ans"
  [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$board" "$outside"
}
# on_line N TEXT: line N of the board's MIRZEL.CFG (a DOS line) becomes TEXT.
on_line() { sed -i "$1s|^.*\r\$|$2\r|" "$board/MIRZEL.CFG"; }
console() { tr -d '\r' <"$work/out"; }

# The commands of the unit and the shipped drop-ins, where the run looks
# for them (a bare name in systemd's PATH).
fresh_board
for f in "$unit" "$docs"/*.conf; do
  for cmd in $(sed -n 's/^Exec[A-Za-z]*=[-@:+!]*\([^ ]*\).*/\1/p' "$f"); do
    in_view "$work/binds" /usr/bin/sh -c 'command -v "$0" >/dev/null && test -x "$(command -v "$0")"' "$cmd" ||
      fail "${f##*/} runs $cmd, which the run's view does not hold"
  done
done
[ -f "$docs/keep-last-good.conf" ] && [ -f "$docs/binds.conf" ] || fail "the drop-ins are not installed"

# A good run, inside the view and outside, on the sample.
fresh_board
in_view "$work/binds" /usr/local/bin/mirzel || fail "the sample in the view exited with $?: $(console)"
for f in netstat.asc netstat.ans; do cp "$board/$f" "$work/view-$f" 2>/dev/null; done
fresh_board
(cd "$board" && "${as_user[@]}" "$root/usr/local/bin/mirzel" </dev/null >/dev/null 2>&1) ||
  fail "the sample outside the view failed"
for f in netstat.asc netstat.ans; do
  [ -s "$board/$f" ] && cmp -s "$board/$f" "$work/view-$f" ||
    fail "$f written in the view differs from the one written outside"
done

# The unit's ExecStopPost=, split into words as systemd does ($$ is a $).
post=$(setting ExecStopPost "$unit" | sed 's/\$\$/$/g')
eval "post_words=($post)"
in_view "$work/binds" env SERVICE_RESULT=success "${post_words[@]}" ||
  fail "ExecStopPost= after a good run exited with $?"
[ -s "$work/out" ] && fail "ExecStopPost= after a good run printed: $(console)"

# A log in /etc: readable outside, not there in the view.
fresh_board
on_line 11 /etc/passwd
(cd "$board" && "${as_user[@]}" "$root/usr/local/bin/mirzel" </dev/null >"$work/out" 2>&1) ||
  fail "outside the view, a run with the log /etc/passwd failed (the check below proves nothing): $(console)"
in_view "$work/binds" /usr/local/bin/mirzel && fail "in the view, a run read the log /etc/passwd"
console | grep -q 'Path not found' || fail "a run with the log /etc/passwd in the view says: $(console)"
if grep -q 'root:' "$work/out" "$board"/netstat.* 2>/dev/null; then
  fail "a run in the view showed a line of /etc/passwd"
fi
in_view "$work/binds" env SERVICE_RESULT=exit-code "${post_words[@]}"
console | grep -q '^MIRZEL.CFG:11: error: Path not found' ||
  fail "after the failed run, ExecStopPost= in the view printed no MIRZEL.CFG:11 error: $(console)"

# A log and a bulletin outside the board, where binds.conf names them.
fresh_board
printf 'Mail run complete Tue Dec 22 04:05:06 2026\r\n' >"$outside/var/log/binkd/harbor.log"
on_line 7 /srv/host/text/netstat.asc
on_line 11 /var/log/binkd/harbor.log
rm -f "$outside/srv/host/text/netstat.asc"
in_view "$work/binds" /usr/local/bin/mirzel && fail "without binds.conf, a run reached a log and a bulletin elsewhere"
in_view "$work/binds-plus" /usr/local/bin/mirzel || fail "with binds.conf the run failed: $(console)"
grep -q 'Tue Dec 22 04:05:06 2026' "$outside/srv/host/text/netstat.asc" 2>/dev/null ||
  fail "with binds.conf the bulletin elsewhere does not show the log elsewhere"

# The web page outside the board, as write-exports.conf's example lines
# (commented out there) bind and write it.
fresh_board
example=$work/exports-example.conf
sed -n 's/^#   \(BindPaths=\|ExecStartPost=\)/\1/p' "$docs/write-exports.conf" >"$example"
grep -q '^BindPaths=/' "$example" || fail "write-exports.conf shows no BindPaths= for a directory elsewhere"
page=$(sed -n 's/^ExecStartPost=.* -o \([^ ]*\) .*/\1/p' "$example")
mkdir -p "$outside/var/www/bbs"
[ "$(id -u)" -eq 0 ] && chown 65534:65534 "$outside/var/www/bbs"
view_binds "$example" >"$work/binds-web"
in_view "$work/binds-web" /usr/local/bin/mirzel || fail "the sample in the view with the web bind failed: $(console)"
read -r -a export_words <<<"$(sed -n 's/^ExecStartPost=//p' "$example")"
in_view "$work/binds" "${export_words[@]}" && fail "without its bind, the export reached $page"
in_view "$work/binds-web" "${export_words[@]}" || fail "with its BindPaths= the export failed: $(console)"
[ -s "$outside$page" ] || fail "with its BindPaths= the export wrote no $page"
finish "the service's view"
