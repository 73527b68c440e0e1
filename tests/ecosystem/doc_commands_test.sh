#!/bin/bash
# Runs the commands of README.md and of docs/mirzel.1 as a sysop would, on
# fresh installs into scratch roots: the README's own install commands make
# them (`sudo make install` under /usr/local, `make package` and `dpkg -i`
# under /usr), then every other example runs against each install.
#
# Every code block says what it is. In the README a fenced block's info
# string: `sh` (commands on an installed system), `sh install` (the install
# commands, run in the source tree), `sh source` (make targets of the source
# tree, or `./setup` of one, checked with make -n: running `make test` from a
# test would recurse), `crontab`, `ini` (a drop-in for mirzel@.service) or
# `text` (not run); an indented code block is refused. In the manual page a comment `.\" KIND`
# right before each .EX does the same.
#
# Paths are mapped onto the scratch roots: /usr/... onto the install (read
# /usr/local for /usr, as the README says, for the install from source),
# /etc/systemd/system onto the install's root, /srv/bbs onto a fresh copy of
# the installed sample, ~ onto a fresh home. sudo runs its command as it is;
# systemctl and journalctl, with no systemd to talk to, only check that the
# unit they name is installed. A sh block must end with status 0; one that
# touches MIRZEL.CFG starts from an LF-only copy (a Linux editor's file) and
# must leave one that runs. A crontab job must print nothing after a good run
# (cron mails nothing), print the report after a failed one (the README's,
# also mirzel-check's line that names the file and the line the run stopped
# at), and do nothing while another run holds its flock -n lock.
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
holder=""
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ran=0
skipped=0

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
# The manual page: .\" KIND, then .EX ... .EE, with the roff escapes undone.
awk -v out="$blocks" '
  /^\.\\" / { marker = substr($0, 5); next }
  /^\.EX/ {
    n++; file = sprintf("%s/manpage-%02d", out, n)
    kind = marker; if (kind == "") kind = "(none)"
    printf "%s\n", kind > (file ".kind"); close(file ".kind")
    printf "docs/mirzel.1 line %d", NR > (file ".where"); close(file ".where")
    printf "" > file; inside = 1; next
  }
  /^\.EE/ { inside = 0; close(file); next }
  inside {
    line = $0
    gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\\(dq/, "\"", line)
    gsub(/\\&/, "", line); gsub(/\\%/, "", line); gsub(/\\e/, "\\", line)
    print line >> file; next
  }
  { if ($0 !~ /^\.RS/) marker = "" }
' "$src/docs/mirzel.1"
[ -f "$blocks/refused" ] && fail "$(cat "$blocks/refused")"

where() { cat "$1.where"; }
kind_of() { cat "$1.kind"; }
all_blocks=$(ls "$blocks" | grep -v '\.' | sort)
for b in $all_blocks; do
  case $(kind_of "$blocks/$b") in
    sh | "sh install" | "sh source" | crontab | ini | text) ;;
    *) fail "$(where "$blocks/$b"): a code block of unknown kind '$(kind_of "$blocks/$b")'" ;;
  esac
done

# commands FILE: the block's lines without comments and empty lines.
commands() { sed 's/[[:space:]]#.*$//; /^[[:space:]]*#/d; /^[[:space:]]*$/d' "$1"; }

# --- sh source: every line a make target that exists, or ./setup of one ---
setup_usage=$(sh "$src/setup" --help 2>&1)
for b in $all_blocks; do
  [ "$(kind_of "$blocks/$b")" = "sh source" ] || continue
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
    ran=$((ran + 1))
  done < <(commands "$blocks/$b")
done

# --- stubs ---
stubs=$work/stubs
mkdir -p "$stubs"
real_make=$(command -v make)
real_dpkg=$(command -v dpkg)
cat >"$stubs/sudo" <<'EOF'
#!/bin/sh
# As it is: these scratch roots need no other user.
[ "${1:-}" = -u ] && shift 2
exec "$@"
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
# below the install's prefix, or a drop-in directory the block made).
cat >"$stubs/systemctl" <<'EOF'
#!/bin/sh
echo "systemctl $*" >>"$MIRZEL_DOC_CALLS"
for a in "$@"; do
  case $a in
    *.service | *.timer | *.path)
      unit=$(echo "$a" | sed 's/@[^.]*\./@./')
      [ -f "$MIRZEL_DOC_UNITS/$unit" ] || { echo "systemctl: no unit $unit installed" >&2; exit 1; }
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
    finish "the commands of the README and the manual page"
  fi
  ran=$((ran + 1))
done
[ "$installs" -eq 1 ] || fail "the README has $installs blocks of install commands, want 1"
[ -x "$work/local/usr/local/bin/mirzel" ] || fail "the README's install put no usr/local/bin/mirzel"
[ -x "$work/deb/usr/bin/mirzel" ] || fail "the README's install put no usr/bin/mirzel"
[ "$failures" -eq 0 ] || finish "the commands of the README and the manual page"

# --- the examples, on each install ---
# fresh FORM: a new home and board directory; FORM is local or deb.
fresh() {
  base=$work/run-$1
  rm -rf "$base"
  mkdir -p "$base/home" "$base/srv"
  cp -R "$root$prefix/share/doc/mirzel/examples" "$base/srv/bbs"
}

# mapped TEXT: TEXT with the paths of the docs put onto this form's scratch
# directories.
mapped() {
  local t=$1
  if [ "$prefix" = /usr/local ]; then
    t=$(sed 's|/usr/share/doc/mirzel|/usr/local/share/doc/mirzel|g; s|/usr/bin/mirzel|/usr/local/bin/mirzel|g;
             s|/usr/lib/systemd/|/usr/local/lib/systemd/|g' <<<"$t")
  fi
  sed "s|$prefix/share/doc/mirzel|$root$prefix/share/doc/mirzel|g; s|$prefix/bin/mirzel|$root$prefix/bin/mirzel|g;
       s|$prefix/lib/systemd/|$root$prefix/lib/systemd/|g; s|/etc/systemd/system|$root/etc/systemd/system|g;
       s|/srv/bbs|$base/srv/bbs|g" <<<"$t"
}

# lf_only FILE: FILE as a Linux editor would have saved it.
lf_only() { tr -d '\r' <"$1" >"$1.lf" && mv "$1.lf" "$1"; }

# mirzel_runs: a run in the board directory ends normally.
mirzel_runs() { (cd "$base/srv/bbs" && timeout 20 "$root$prefix/bin/mirzel" </dev/null >/dev/null 2>&1); }

run_sh() {
  local b=$1 what
  what="$(where "$blocks/$b") ($prefix)"
  if grep -q 'unix2dos' "$blocks/$b" && ! command -v unix2dos >/dev/null 2>&1; then
    echo "note: $what skipped: unix2dos is not installed (package dos2unix)"
    skipped=$((skipped + 1))
    return
  fi
  fresh "$form"
  local config=no
  grep -q 'MIRZEL\.CFG' "$blocks/$b" && config=yes
  [ "$config" = yes ] && lf_only "$base/srv/bbs/MIRZEL.CFG"
  mkdir -p "$root/etc/systemd/system"
  if ! (cd "$base/home" && HOME=$base/home PATH=$stubs:$root$prefix/bin:$PATH \
    MIRZEL_DOC_UNITS=$root$prefix/lib/systemd/system MIRZEL_DOC_CALLS=$work/calls \
    timeout 60 sh -e -c "$(mapped "$(cat "$blocks/$b")")") </dev/null >"$work/out" 2>&1; then
    fail "$what failed:
$(cat "$blocks/$b")
$(tr -d '\r' <"$work/out" | tail -n 20)"
    return
  fi
  if [ "$config" = yes ] && ! mirzel_runs; then
    fail "$what: after it, MIRZEL.CFG (LF-only before) still does not run"
  fi
  ran=$((ran + 1))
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
  local jobs=0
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
  ran=$((ran + 1))
}

run_ini() {
  local b=$1 what said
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
  ran=$((ran + 1))
}

for form in local deb; do
  if [ "$form" = local ]; then root=$work/local prefix=/usr/local; else root=$work/deb prefix=/usr; fi
  for b in $all_blocks; do
    case $(kind_of "$blocks/$b") in
      sh) run_sh "$b" ;;
      crontab) run_crontab "$b" ;;
      ini) run_ini "$b" ;;
    esac
  done
done
echo "$ran commands and blocks run, $skipped skipped"
finish "the commands of the README and the manual page"
