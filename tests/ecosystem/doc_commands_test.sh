#!/bin/bash
# Runs the commands of README.md and of the manual pages in docs/ as a sysop
# would, on fresh installs into scratch roots: the README's own install
# commands make them (`sudo make install` under /usr/local, `make package`
# and `dpkg -i` under /usr), then every other example runs against each
# install.
#
# Every code block says what it is. In the README a fenced block's info
# string: `sh` (commands on an installed system, which must end with status
# 0; `sh status N`: with status N, as a check that finds what the example
# shows), `sh install` (the install commands, run in the source tree), `sh
# source` (make targets of the source tree, or `./setup` of one, checked
# with make -n: running `make test` from a test would recurse), `crontab`,
# `ini` (a drop-in for mirzel@.service), `cfg` (a MIRZEL.CFG, run in the
# sample board) or `text` (not run); an indented code block is refused. In
# a manual page a comment `.\" KIND` right before each .EX does the same;
# every page must have a block that runs.
#
# Paths are mapped onto the scratch roots: /usr/... onto the install (read
# /usr/local for /usr, as the README says, for the install from source),
# /srv/bbs onto a fresh copy of the installed sample (for a sh block after
# one run of mirzel there, as a board has its bulletins), ~ onto a fresh
# home, and /etc/systemd/system, /var/www/bbs (a web server's directory)
# and /var/log/binkd (a binkd.log with a good session with 1:2/3@fidonet and
# one with 21:1/100@fsxnet) onto fresh directories; /var/log/ftn,
# /sbbs/data and ~/enigma-bbs/logs hold the records of qico, BinkIT and
# ENiGMA, each with a good session (with 2:5020/1042, 1:2/3@fidonet and
# 21:1/100@fsxnet). The board belongs to its user, bbs: as root,
# nobody stands in for it, and `sudo -u bbs` and `mirzel-check --user bbs`
# run as nobody; otherwise sudo runs its command as it is and a block that
# checks --user is skipped. systemctl and journalctl, with no systemd to
# talk to, only check that the unit they name is installed, or copied into
# /etc/systemd/system. A sh block that touches MIRZEL.CFG starts from an
# LF-only copy (a Linux editor's file) and must leave one that runs. A
# crontab job must print nothing after a good run (cron mails nothing),
# print the report after a failed one (the README's, also mirzel-check's
# line that names the file and the line the run stopped at) with no
# control byte of a log in it (a terminal that shows the mail would act on
# one), and do nothing while another run holds its flock -n lock.
# usage: doc_commands_test.sh SOURCE_DIR; exit 77 when it cannot run here.
set -u
src=$1
# shellcheck source=tests/ecosystem/lib.sh
. "$(dirname "$0")/lib.sh"
for tool in make cmake cpack dpkg dpkg-deb flock timeout file; do
  need "$tool"
done
need dpkg-shlibdeps "package dpkg-dev; make package needs it"
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEFILES
# A mirzel installed on this machine would stand in for the scratch ones.
found=$(command -v mirzel) && skip "a mirzel is installed at $found; the commands could run it"

work=$(mktemp -d)
# The board's user, when one stands in, must reach the board in it.
chmod 755 "$work"
holder=""
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ran=0
skipped=0
# passed BLOCK: BLOCK ran (on an install, or checked in the source tree).
declare -A passed
passed() {
  passed[$1]=1
  ran=$((ran + 1))
}

# --- the blocks ---
blocks=$work/blocks
mkdir -p "$blocks"
# README: fenced blocks, with the fence's indentation taken off their lines.
awk -v out="$blocks" '
  function flush() { close(file) }
  /^ *```/ {
    if (!inside) {
      inside = 1; n++; indent = match($0, /[^ ]/) - 1
      kind = substr($0, indent + 4); if (kind == "") kind = "(none)"
      file = sprintf("%s/readme-%02d", out, n)
      printf "%s\n", kind > (file ".kind"); close(file ".kind")
      printf "README.md line %d", NR > (file ".where"); close(file ".where")
      printf "" > file
    } else { inside = 0; flush() }
    next
  }
  inside { print substr($0, indent + 1) >> file; next }
  /^    / && blank { printf "README.md line %d: an indented code block; fence it and say its kind\n", NR > (out "/refused") }
  { blank = ($0 ~ /^[[:space:]]*$/) }
' "$src/README.md"
# The manual pages: .\" KIND, then .EX ... .EE, with the roff escapes undone.
pages=""
for page in "$src"/docs/*.[1-9]; do
  name=docs/${page##*/}
  pages="$pages $name"
  awk -v out="$blocks" -v name="$name" -v tag="man-$(tr . - <<<"${page##*/}")" '
    /^\.\\" / { marker = substr($0, 5); next }
    /^\.EX/ {
      n++; file = sprintf("%s/%s-%02d", out, tag, n)
      kind = marker; if (kind == "") kind = "(none)"
      printf "%s\n", kind > (file ".kind"); close(file ".kind")
      printf "%s line %d", name, NR > (file ".where"); close(file ".where")
      printf "" > file; inside = 1; next
    }
    /^\.EE/ { inside = 0; close(file); next }
    inside {
      line = $0
      gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\\(dq/, "\"", line)
      gsub(/\\f[BIRP]/, "", line); gsub(/\\&/, "", line); gsub(/\\%/, "", line)
      gsub(/\\\(rs/, "\\e", line); gsub(/\\e/, "\\", line)
      print line >> file; next
    }
    { if ($0 !~ /^\.RS/) marker = "" }
  ' "$page"
done
[ -f "$blocks/refused" ] && fail "$(cat "$blocks/refused")"

where() { cat "$1.where"; }
kind_of() { cat "$1.kind"; }
all_blocks=$(ls "$blocks" | grep -v '\.' | sort)
for b in $all_blocks; do
  case $(kind_of "$blocks/$b") in
    sh | "sh status "[0-9] | "sh install" | "sh source" | crontab | ini | cfg | text) ;;
    *) fail "$(where "$blocks/$b"): a code block of unknown kind '$(kind_of "$blocks/$b")'" ;;
  esac
done

# commands FILE: the block's lines without comments and empty lines.
commands() { sed 's/[[:space:]]#.*$//; /^[[:space:]]*#/d; /^[[:space:]]*$/d' "$1"; }

# --- sh source: every line a make target that exists, or ./setup of one ---
setup_usage=$(sh "$src/setup" --help 2>&1)
for b in $all_blocks; do
  [ "$(kind_of "$blocks/$b")" = "sh source" ] || continue
  before=$failures
  while IFS= read -r line; do
    read -r -a words <<<"${line#sudo }"
    if [ "${words[0]}" = ./setup ] && [ "${#words[@]}" -eq 2 ]; then
      # ./setup WORD installs what is missing, then runs make WORD.
      [ -x "$src/setup" ] || fail "$(where "$blocks/$b"): ./setup is not an executable file"
      grep -q "^  ${words[1]} " <<<"$setup_usage" ||
        fail "$(where "$blocks/$b"): ./setup --help names no command '${words[1]}'"
    elif [ "${words[0]}" != make ] || [ "${#words[@]}" -ne 2 ]; then
      fail "$(where "$blocks/$b"): '$line' is not a make target of the source tree"
      continue
    fi
    make -n -C "$src" "${words[1]}" >/dev/null 2>&1 ||
      fail "$(where "$blocks/$b"): make has no target '${words[1]}'"
  done < <(commands "$blocks/$b")
  [ "$failures" -eq "$before" ] && passed "$b"
done

# --- stubs ---
stubs=$work/stubs
mkdir -p "$stubs"
real_make=$(command -v make)
real_dpkg=$(command -v dpkg)
# The board's user, and the one that stands in for it here.
board_user=""
[ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1 && board_user=nobody
cat >"$stubs/sudo" <<EOF
#!/bin/sh
# As it is; -u USER as that user, where root can be it.
if [ "\${1:-}" = -u ]; then
  user=\$2
  shift 2
  [ -n "$board_user" ] && exec setpriv --reuid="\$user" --regid="\$(id -g "\$user")" --init-groups -- "\$@"
fi
exec "\$@"
EOF
# make in the source tree, its build and its install in the scratch ones.
cat >"$stubs/make" <<EOF
#!/bin/sh
for a in "\$@"; do
  [ "\$a" = install ] && set -- DESTDIR="$work/local" "\$@"
done
exec "$real_make" -C "$src" --no-print-directory DIST_BUILD="$work/dist" "\$@"
EOF
cat >"$stubs/dpkg" <<EOF
#!/bin/sh
# dpkg wants ldconfig and start-stop-daemon on PATH, which a user's lacks.
PATH=\$PATH:/usr/sbin:/sbin exec "$real_dpkg" --instdir="$work/deb" --admindir="$work/admin" --log="$work/dpkg.log" \
  --force-not-root --force-script-chrootless "\$@"
EOF
# systemctl and journalctl: the unit named must be installed (its template
# below the install's prefix), or copied into /etc/systemd/system.
cat >"$stubs/systemctl" <<'EOF'
#!/bin/sh
echo "systemctl $*" >>"$MIRZEL_DOC_CALLS"
for a in "$@"; do
  case $a in
    *.service | *.timer | *.path)
      unit=$(echo "$a" | sed 's/@[^.]*\./@./')
      [ -f "$MIRZEL_DOC_UNITS/$unit" ] || [ -f "$MIRZEL_DOC_ETC/$unit" ] ||
        { echo "systemctl: no unit $unit installed" >&2; exit 1; }
      ;;
    -*) ;;
    enable | start | stop | status | edit | daemon-reload | disable | restart) ;;
    *) echo "systemctl: not understood: $a" >&2; exit 1 ;;
  esac
done
EOF
cp "$stubs/systemctl" "$stubs/journalctl"
sed -i 's/enable | start/-u | enable | start/; s/systemctl/journalctl/g' "$stubs/journalctl"
chmod +x "$stubs"/*

# --- sh install: the README's install commands make the two installs ---
mkdir -p "$work/deb" "$work/admin/updates" "$work/admin/info" "$work/local"
if [ -r /var/lib/dpkg/status ]; then cp /var/lib/dpkg/status "$work/admin/status"; else : >"$work/admin/status"; fi
installs=0
for b in $all_blocks; do
  [ "$(kind_of "$blocks/$b")" = "sh install" ] || continue
  installs=$((installs + 1))
  script=$(sed "s|build-dist/|$work/dist/|g" "$blocks/$b")
  if ! (cd "$work" && PATH=$stubs:$PATH timeout 600 sh -e -c "$script") >"$work/install.log" 2>&1; then
    tail -n 30 "$work/install.log"
    fail "$(where "$blocks/$b"): the install commands failed"
    finish "the commands of the README and the manual pages"
  fi
  passed "$b"
done
[ "$installs" -eq 1 ] || fail "the README has $installs blocks of install commands, want 1"
[ -x "$work/local/usr/local/bin/mirzel" ] || fail "the README's install put no usr/local/bin/mirzel"
[ -x "$work/deb/usr/bin/mirzel" ] || fail "the README's install put no usr/bin/mirzel"
[ "$failures" -eq 0 ] || finish "the commands of the README and the manual pages"

# --- the examples, on each install ---
# fresh FORM [ran]: a new home and board directory (with ran: after one run
# of mirzel there, as a board has its bulletins), owned by the board's user,
# and the directories of the other paths the docs name; FORM is local or deb.
fresh() {
  base=$work/run-$1
  rm -rf "$base"
  mkdir -p "$base/home" "$base/srv" "$base/etc/systemd/system" "$base/var/www/bbs" "$base/var/log/binkd" \
    "$base/var/log/ftn" "$base/sbbs/data" "$base/home/enigma-bbs/logs"
  cp -R "$root$prefix/share/doc/mirzel/examples" "$base/srv/bbs"
  if [ "${2:-}" = ran ] && ! mirzel_runs; then
    fail "the sample does not run in $base/srv/bbs"
  fi
  # binkd's log as it grows: a failed call, then a good session with each
  # of two uplinks.
  printf '%s\n' \
    '+ 20 Dec 02:14:40 [12340] call to 1:2/3@fidonet' \
    '? 20 Dec 02:14:51 [12340] done (to 1:2/3@fidonet, failed, S/R: 0/0 (0/0 bytes))' \
    '+ 21 Dec 02:14:58 [12345] call to 1:2/3@fidonet' \
    '+ 21 Dec 02:15:07 [12345] done (to 1:2/3@fidonet, OK, S/R: 0/1 (0/1234 bytes))' \
    '+ 21 Dec 02:31:10 [12346] pwd protected session (MD5)' \
    '+ 21 Dec 02:31:12 [12346] done (from 21:1/100@fsxnet, OK, S/R: 1/0 (80/0 bytes))' \
    >"$base/var/log/binkd/binkd.log"
  printf '%s\n' '20 Dec 26 02:15:07 binkp[12345]: session with 2:5020/1042 successful [ok]' \
    >"$base/var/log/ftn/qico.log"
  printf '[callout success: 1:2/3@fidonet]\r\n\tlocaltime = Dec 20 2026 02:15:07\r\n' \
    >"$base/sbbs/data/binkstats.ini"
  printf '%s\n' '{"level":30,"addr":"21:1/100@fsxnet","msg":"[BinkP/Caller] Session complete","time":"2026-12-20T02:15:07.123Z"}' \
    >"$base/home/enigma-bbs/logs/enigma-bbs.log"
  [ -z "$board_user" ] || chown -R "$board_user:" "$base/srv/bbs"
}

# mapped TEXT: TEXT with the paths of the docs put onto this form's scratch
# directories, and the board's user onto the one that stands in for it.
mapped() {
  local t=$1
  if [ "$prefix" = /usr/local ]; then
    t=$(sed 's|/usr/share/doc/mirzel|/usr/local/share/doc/mirzel|g; s|/usr/bin/mirzel|/usr/local/bin/mirzel|g;
             s|/usr/lib/systemd/|/usr/local/lib/systemd/|g' <<<"$t")
  fi
  [ -z "$board_user" ] || t=$(sed -E "s/(--user|-u)([ =])bbs\b/\1\2$board_user/g" <<<"$t")
  sed "s|$prefix/share/doc/mirzel|$root$prefix/share/doc/mirzel|g; s|$prefix/bin/mirzel|$root$prefix/bin/mirzel|g;
       s|$prefix/lib/systemd/|$root$prefix/lib/systemd/|g; s|/etc/systemd/system|$base/etc/systemd/system|g;
       s|/var/www/bbs|$base/var/www/bbs|g; s|/var/log/binkd|$base/var/log/binkd|g;
       s|/var/log/ftn|$base/var/log/ftn|g; s|/sbbs/data|$base/sbbs/data|g;
       s|/srv/bbs|$base/srv/bbs|g" <<<"$t"
}

# lf_only FILE: FILE as a Linux editor would have saved it.
lf_only() { tr -d '\r' <"$1" >"$1.lf" && mv "$1.lf" "$1"; }

# mirzel_runs: a run in the board directory ends normally.
mirzel_runs() { (cd "$base/srv/bbs" && timeout 20 "$root$prefix/bin/mirzel" </dev/null >/dev/null 2>&1); }

# skip_without WHAT BLOCK COMMAND PACKAGE: skips BLOCK, when it names COMMAND
# and COMMAND is not installed; status 1 when it was skipped.
skip_without() {
  if grep -qw "$3" "$blocks/$2" && ! command -v "$3" >/dev/null 2>&1; then
    echo "note: $1 skipped: $3 is not installed (package $4)"
    skipped=$((skipped + 1))
    return 1
  fi
}

run_sh() {
  local b=$1 what want status
  what="$(where "$blocks/$b") ($prefix)"
  want=$(kind_of "$blocks/$b" | sed -n 's/^sh status //p')
  want=${want:-0}
  skip_without "$what" "$b" unix2dos dos2unix && skip_without "$what" "$b" less less || return
  if [ -z "$board_user" ] && grep -Eq 'mirzel-check.*(--user|-u)' "$blocks/$b"; then
    echo "note: $what skipped: only root can check as the board's user"
    skipped=$((skipped + 1))
    return
  fi
  fresh "$form" ran
  local config=no
  grep -q 'MIRZEL\.CFG' "$blocks/$b" && config=yes
  [ "$config" = yes ] && lf_only "$base/srv/bbs/MIRZEL.CFG"
  # Through a pipe, as on a terminal: a file-size limit the block sets
  # does not cut what it prints.
  (cd "$base/home" && HOME=$base/home PATH=$stubs:$root$prefix/bin:$PATH \
    MIRZEL_DOC_UNITS=$root$prefix/lib/systemd/system MIRZEL_DOC_ETC=$base/etc/systemd/system \
    MIRZEL_DOC_CALLS=$work/calls timeout 60 sh -e -c "$(mapped "$(cat "$blocks/$b")")") </dev/null 2>&1 |
    cat >"$work/out"
  status=${PIPESTATUS[0]}
  if [ "$status" -ne "$want" ]; then
    fail "$what ended with status $status, not $want:
$(cat "$blocks/$b")
$(tr -d '\r' <"$work/out" | tail -n 20)"
    return
  fi
  if [ "$config" = yes ] && ! mirzel_runs; then
    fail "$what: after it, MIRZEL.CFG (LF-only before) still does not run"
    return
  fi
  passed "$b"
}

# run_cfg BLOCK: BLOCK as the MIRZEL.CFG of the sample board, with CR LF
# line ends; a log it names in stamps/ is stamped first with its kind, as a
# mailer's hook does. A run there must end normally and write the bulletins.
run_cfg() {
  local b=$1 what board line log kind bulletins=7 before=$failures
  what="$(where "$blocks/$b") ($prefix)"
  fresh "$form"
  board=$base/srv/bbs
  sed 's/$/\r/' "$blocks/$b" >"$board/MIRZEL.CFG"
  for ((line = 11; line <= $(wc -l <"$blocks/$b"); line += 5)); do
    log=$(sed -n "${line}p" "$blocks/$b")
    kind=$(sed -n "$((line + 1))p" "$blocks/$b")
    case $log in
      stamps/*)
        mkdir -p "$board/stamps"
        (cd "$board" && "$root$prefix/bin/mirzel-stamp" -k "$kind" "$log") >"$work/out" 2>&1 ||
          fail "$what: mirzel-stamp -k $kind $log failed: $(cat "$work/out")"
        ;;
    esac
  done
  if ! (cd "$board" && timeout 20 "$root$prefix/bin/mirzel" </dev/null >"$work/out" 2>&1); then
    fail "$what: a run with it fails:
$(tr -d '\r' <"$work/out" | tail -n 5)"
    return
  fi
  case $(sed -n 6p "$blocks/$b") in A | a) bulletins="7 8" ;; esac
  for line in $bulletins; do
    [ -s "$board/$(sed -n "${line}p" "$blocks/$b" | tr '\\' /)" ] ||
      fail "$what: a run with it wrote no bulletin at line $line"
  done
  [ "$failures" -eq "$before" ] && passed "$b"
}

# cron_env FILE: the crontab's variable lines, PATH's directories each with
# the scratch root's own in front.
cron_path() {
  local dir out=""
  for dir in $(tr ':' ' ' <<<"$1"); do
    [ -d "$root$dir" ] && out="$out:$root$dir"
    out="$out:$dir"
  done
  echo "${out#:}"
}

run_crontab() {
  local b=$1 what line path=/usr/bin:/bin job
  what="$(where "$blocks/$b") ($prefix)"
  local jobs=0 before=$failures
  while IFS= read -r line; do
    case $line in
      PATH=*) path=${line#PATH=} ;;
      [A-Z]*=*) ;;
      *)
        job=$(sed -E 's/^[[:space:]]*([^[:space:]]+[[:space:]]+){5}//' <<<"$line")
        run_job "$what" "$path" "$job"
        jobs=$((jobs + 1))
        ;;
    esac
  done < <(commands "$blocks/$b")
  [ "$jobs" -gt 0 ] || fail "$what: a crontab block with no job"
  [ "$failures" -eq "$before" ] && passed "$b"
}

# cron JOB PATH: runs JOB as cron does, in the home directory, with cron's
# few variables; the output (what cron would mail) goes to $work/mail.
cron() {
  (cd "$base/home" && env -i HOME="$base/home" LOGNAME=root SHELL=/bin/sh PATH="$(cron_path "$2")" \
    timeout 60 /bin/sh -c "$(mapped "$1")") </dev/null >"$work/mail" 2>&1
}

run_job() {
  local what=$1 path=$2 job=$3 board
  fresh "$form"
  board=$base/srv/bbs
  cron "$job" "$path"
  [ -s "$work/mail" ] && fail "$what: a good run mails:
$(tr -d '\r' <"$work/mail")"
  [ -s "$board/netstat.asc" ] && [ -s "$board/netstat.ans" ] ||
    fail "$what: the job wrote no bulletins"

  mv "$board/LOGS/PRAIRIE.LOG" "$board/LOGS/GONE.LOG"
  cron "$job" "$path"
  grep -q 'File not found' "$work/mail" || fail "$what: a failed run mails no report, but:
$(tr -d '\r' <"$work/mail")"
  # PRAIRIE.LOG is named on line 21.
  if [[ $what == README* ]] && ! grep -q '^MIRZEL.CFG:21: error: File not found' "$work/mail"; then
    fail "$what: a failed run mails no mirzel-check line for MIRZEL.CFG:21, but:
$(tr -d '\r' <"$work/mail")"
  fi
  mv "$board/LOGS/GONE.LOG" "$board/LOGS/PRAIRIE.LOG"

  # A failed run whose first log line a remote system wrote with OSC 52
  # (set the clipboard of the terminal that shows it): the mail spells the
  # control bytes out and carries none of them.
  printf 'Mail run \033]52;c;cm0gLXJmIH4K\007complete Mon Dec 21 02:15:07 2026\r\n' >"$board/LOGS/HARBOR.LOG"
  mv "$board/LOGS/PRAIRIE.LOG" "$board/LOGS/GONE.LOG"
  cron "$job" "$path"
  if LC_ALL=C grep -q "$(printf '[\001-\010\016-\037\177]')" "$work/mail"; then
    fail "$what: a failed run mails a log's control bytes as they are:
$(cat -v "$work/mail")"
  fi
  grep -q 'File not found' "$work/mail" || fail "$what: a failed run with a hostile log line mails no report"
  mv "$board/LOGS/GONE.LOG" "$board/LOGS/PRAIRIE.LOG"

  local lock
  lock=$(sed -n 's/.*flock -n \([^ ]*\) .*/\1/p' <<<"$job")
  if [ -z "$lock" ]; then
    fail "$what: the job has no flock -n, so two runs can overlap"
  else
    case $lock in /*) lock=$(mapped "$lock") ;; *) lock=$board/$lock ;; esac
    # Another run holds the lock: this one must not start.
    (
      exec 9>"$lock"
      flock 9
      touch "$board/held"
      exec sleep 30
    ) &
    holder=$!
    for _ in $(seq 100); do
      [ -e "$board/held" ] && break
      sleep 0.1
    done
    rm -f "$board/netstat.asc" "$board/netstat.ans"
    cron "$job" "$path"
    [ -e "$board/netstat.asc" ] && fail "$what: the job ran while another run held $lock"
    [ -s "$work/mail" ] && fail "$what: a skipped run mails:
$(tr -d '\r' <"$work/mail")"
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    holder=""
  fi
}

run_ini() {
  local b=$1 what said before=$failures
  what="$(where "$blocks/$b") ($prefix)"
  if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "note: $what skipped: systemd-analyze is not installed (package systemd)"
    skipped=$((skipped + 1))
    return
  fi
  local units=$root$prefix/lib/systemd/system dropins=$root/etc/systemd/system/mirzel@.service.d
  mkdir -p "$root/usr/lib/systemd/system" "$root/usr/bin" "$dropins"
  find /lib/systemd/system/ -maxdepth 1 \( -type f -o -type l \) ! -name 'mirzel@*' \
    -exec cp -Pn {} "$root/usr/lib/systemd/system/" \;
  cp -L /usr/bin/sleep /usr/bin/sh "$root/usr/bin/"
  cp "$blocks/$b" "$dropins/docs.conf"
  said=$(cd "$units" && MANPATH=$root$prefix/share/man systemd-analyze verify --root="$root" \
    mirzel@.service 2>&1) || fail "$what: verify of the service with it failed"
  [ -z "$said" ] || fail "$what: systemd-analyze verify of the service with it says:
$said"
  rm -f "$dropins/docs.conf"
  [ "$failures" -eq "$before" ] && passed "$b"
}

for form in local deb; do
  if [ "$form" = local ]; then root=$work/local prefix=/usr/local; else root=$work/deb prefix=/usr; fi
  for b in $all_blocks; do
    case $(kind_of "$blocks/$b") in
      sh | "sh status "*) run_sh "$b" ;;
      crontab) run_crontab "$b" ;;
      ini) run_ini "$b" ;;
      cfg) run_cfg "$b" ;;
    esac
  done
done

# What ran of each source; each manual page must have a block that runs.
for source in README.md $pages; do
  runs=0 texts=0
  for b in $all_blocks; do
    [[ $(where "$blocks/$b") == "$source line "* ]] || continue
    if [ -n "${passed[$b]:-}" ]; then
      runs=$((runs + 1))
    elif [ "$(kind_of "$blocks/$b")" = text ]; then
      texts=$((texts + 1))
    fi
  done
  echo "$source: blocks run: $runs, text: $texts"
  [ "$source" = README.md ] || [ "$runs" -gt 0 ] || fail "$source: none of its blocks runs"
done
echo "$ran runs of blocks, $skipped skipped"
finish "the commands of the README and the manual pages"
