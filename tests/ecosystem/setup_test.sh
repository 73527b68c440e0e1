#!/bin/bash
# The newcomer's ./setup on a Debian machine played by stubs: as root it
# installs what is missing with apt-get, as a user through sudo, and where
# there is no sudo, sudo refuses or apt-get fails it names the packages and
# stops with status 1 before make; with nothing missing, or no dpkg (not
# Debian), it asks for nothing and runs make.
# Only dpkg-query, id, sudo, apt-get and make are stubs; ./setup and
# tools/install-deps.sh run as they are, with nothing else on PATH.
# usage: setup_test.sh SOURCE_DIR
set -u
src=$1
# shellcheck source=tests/ecosystem/lib.sh
. "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The machine: $work/uid is what id -u says, $work/installed (when there)
# says every package is installed, $work/apt-status is apt-get's status.
bin=$work/bin
mkdir -p "$bin"
for tool in dirname grep env cat; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
cat >"$bin/id" <<EOF
#!/bin/sh
[ "\$1" = -u ] && exec cat "$work/uid"
exit 1
EOF
cat >"$bin/dpkg-query" <<EOF
#!/bin/sh
[ -e "$work/installed" ] && echo "install ok installed" && exit 0
exit 1
EOF
cat >"$bin/apt-get" <<EOF
#!/bin/sh
echo "apt-get \$* (\${DEBIAN_FRONTEND:-no front end})" >>"$work/calls"
exit \$(cat "$work/apt-status")
EOF
cat >"$bin/make" <<EOF
#!/bin/sh
echo "make \$*" >>"$work/calls"
EOF
# sudo as it is for a sudoer: the environment cleared, the command run.
cat >"$work/sudo-works" <<EOF
#!/bin/sh
echo "sudo" >>"$work/calls"
exec env -i PATH="$bin" "\$@"
EOF
cat >"$work/sudo-refuses" <<'EOF'
#!/bin/sh
echo "sudo: you are not in the sudoers file." >&2
exit 1
EOF
chmod +x "$bin"/* "$work"/sudo-*

build="g++ cmake make"
tests="$build libgtest-dev"
update="apt-get update -qq (no front end)"
# Each row: name | uid | sudo (works, refuses, none) | packages (missing,
# installed, or no dpkg at all) | apt-get's status | arguments | status wanted | the calls
# wanted, in order, ";" between them, each a pattern of the start of one |
# a text the output must hold.
while IFS='|' read -r name uid sudo packages apt args want calls text; do
  [ -z "$name" ] && continue
  echo "$uid" >"$work/uid"
  echo "$apt" >"$work/apt-status"
  rm -f "$work/calls" "$work/installed" "$bin/sudo"
  [ "$packages" = installed ] && : >"$work/installed"
  [ "$packages" = "no dpkg" ] && mv "$bin/dpkg-query" "$work/dpkg-query"
  [ "$sudo" = none ] || ln -s "$work/sudo-$sudo" "$bin/sudo"
  # shellcheck disable=SC2086 # the row's arguments, word by word
  out=$(cd "$work" && timeout 30 env -i PATH="$bin" /bin/sh "$src/setup" $args 2>&1)
  status=$?
  got=()
  [ -s "$work/calls" ] && mapfile -t got <"$work/calls"
  IFS=';' read -r -a wanted <<<"$calls"
  [ "$status" -eq "$want" ] || fail "$name: status $status, want $want: $out"
  # The calls, one by one, each starting as wanted.
  if [ "${#got[@]}" -ne "${#wanted[@]}" ]; then
    fail "$name: ${#got[@]} calls, want ${#wanted[@]}: $(printf '%s; ' "${got[@]}")"
  else
    for i in "${!wanted[@]}"; do
      # shellcheck disable=SC2053 # the wanted call is a pattern
      [[ "${got[$i]}" == ${wanted[$i]}* ]] || fail "$name: call $i is '${got[$i]}', want '${wanted[$i]}'"
    done
  fi
  [[ "$out" == *"$text"* ]] || fail "$name: the output does not say '$text': $out"
  [ -e "$work/dpkg-query" ] && mv "$work/dpkg-query" "$bin/dpkg-query"
done <<EOF
root installs|0|none|missing|0|demo|0|$update;apt-get install -y -qq $build (noninteractive);make demo|installing: $build
a sudoer installs through sudo|1000|works|missing|0|test|0|sudo;$update;sudo;apt-get install -y -qq $tests * (noninteractive);make test|installing: $tests
whom sudo refuses|1000|refuses|missing|0|demo|1||could not install: $build
no sudo at all|1000|none|missing|0|test|1||missing packages: $tests
apt-get fails|0|none|missing|100|demo|1|$update|could not install: $build
nothing missing|1000|none|installed|0|demo|0|make demo|
not Debian|0|none|no dpkg|0|test|0|make test|
no command|1000|none|missing|0||2||usage: ./setup demo|test
an unknown command|1000|none|missing|0|build|2||usage: ./setup demo|test
two commands|0|none|missing|0|demo test|2||usage: ./setup demo|test
--help|1000|none|missing|0|--help|0||  test  install what the tests need
EOF
# ./setup test asks for what make test uses and for nothing that only the
# other targets use: no browser, second compiler, valgrind or packaging tool.
echo 0 >"$work/uid"
echo 0 >"$work/apt-status"
rm -f "$work/calls" "$work/installed" "$bin/sudo"
(cd "$work" && timeout 30 env -i PATH="$bin" /bin/sh "$src/setup" test >/dev/null 2>&1)
asked=$(grep '^apt-get install' "$work/calls")
[ -n "$asked" ] || fail "./setup test as root with nothing installed installed nothing"
for p in chromium clang valgrind lintian dpkg-dev; do
  case " $asked " in *" $p "*) fail "./setup test installs $p, which make test does not use: $asked" ;; esac
done
finish "./setup as root, through sudo, refused and without sudo"
