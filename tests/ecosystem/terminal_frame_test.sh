#!/bin/bash
# The example bulletins as an 80-column terminal shows them: each is written
# to a tmux pane and the screen read back with capture-pane. The frame's bars
# must fill columns 17 to 62, the title start in column 30 and the initials
# stand in columns 59 to 61, in the ANSI file (cursor-forward indent) and in
# the plain one (SPACE indent).
# usage: terminal_frame_test.sh MIRZEL SOURCE_DIR; exit 77 when it cannot run here.
set -u
bin=$1
src=$2
# shellcheck source=tests/ecosystem/lib.sh
. "$(dirname "$0")/lib.sh"
need tmux "apt-get install tmux"
need iconv
export LC_ALL=C.UTF-8

work=$(mktemp -d)
socket=mirzel-frame-$$
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

cp -R "$src/examples/." "$work/"
rm -f "$work/netstat.asc" "$work/netstat.ans"
(cd "$work" && timeout 20 "$bin" </dev/null >console.txt 2>&1) || {
  echo "FAIL: mirzel on examples/ exited with $?"
  exit 1
}

# column TEXT LINE: the column, counted from 1, where TEXT first starts; 0 if absent.
column() {
  local before=${2%%"$1"*}
  [ "$before" = "$2" ] && { echo 0; return; }
  echo $((${#before} + 1))
}

# check FILE: shows FILE in a fresh 80x25 pane and checks the screen.
check() {
  local file=$1 screen="" _
  iconv -f CP437 -t UTF-8 "$work/$file" >"$work/$file.utf8" || { fail "$file: iconv"; return; }
  # SHELL: the pane's command runs in it, else in the login shell, which
  # for a system user such as nobody runs nothing.
  SHELL=/bin/sh tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "cat '$work/$file.utf8'; printf '\033[0m[end]'; sleep 30" || { fail "$file: tmux new-session"; return; }
  for _ in $(seq 100); do
    screen=$(tmux -L "$socket" capture-pane -p 2>/dev/null)
    case "$screen" in *"[end]"*) break ;; esac
    sleep 0.1
  done
  tmux -L "$socket" kill-server >/dev/null 2>&1
  case "$screen" in *"[end]"*) ;; *)
    fail "$file: the pane never showed the whole file"
    return
    ;;
  esac

  local bars=0 line first last run margin
  while IFS= read -r line; do
    for block in ▄ ▀; do
      first=$(column "$block" "$line")
      [ "$first" -gt 0 ] || continue
      bars=$((bars + 1))
      run=${line:first-1}
      run=${run%%[!"$block"]*}
      last=$((first + ${#run} - 1))
      if [ "$first" -ne 17 ] || [ "$last" -ne 62 ]; then
        fail "$file: a bar of $block spans columns $first to $last, want 17 to 62"
      fi
      margin=${line:0:16}
      [ -z "${margin// /}" ] || fail "$file: something stands left of a bar: '$margin'"
    done
  done <<<"$screen"
  [ "$bars" -eq 4 ] || fail "$file: $bars bars on the screen, want 4 (two boxes of two)"

  local title
  case "$file" in *.ans) title="Network  Statistics" ;; *) title="Network Statistics" ;; esac
  while IFS= read -r line; do
    case "$line" in
      *"$title"*) [ "$(column "$title" "$line")" -eq 30 ] ||
        fail "$file: the title starts in column $(column "$title" "$line"), want 30" ;;
      *qvx*) [ "$(column qvx "$line")" -eq 59 ] ||
        fail "$file: the initials start in column $(column qvx "$line"), want 59" ;;
    esac
  done <<<"$screen"
  case "$screen" in *"$title"*) ;; *) fail "$file: no title '$title' on the screen" ;; esac
  echo "$file: checked"
}

check netstat.ans
check netstat.asc
finish "2 files"
