#!/bin/sh
# The pictures of docs/: renders the three styles afresh from examples/ with
# tools/render-bulletin.sh, checks the frame's place in their pixels, and that
# the committed pictures show the same pixels.
# usage: pictures_test.sh MIRZEL SOURCE_DIR; exit 77 when it cannot run here.
set -u
bin=$1
src=$2
# shellcheck source=tests/ecosystem/lib.sh
. "$(dirname "$0")/lib.sh"
need ansilove "apt-get install ansilove"
need python3 "needed to read the PNG files"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$src/tools/render-bulletin.sh" --examples "$bin" "$work" || {
  echo "FAIL: tools/render-bulletin.sh --examples"
  exit 1
}
for style in x i a; do
  [ -f "$src/docs/bulletin-$style.png" ] || {
    echo "FAIL: docs/bulletin-$style.png is missing"
    exit 1
  }
done
# Nine header lines, then five lines for each network.
lines=$(tr -cd '\n' <"$src/examples/MIRZEL.CFG" | wc -c)
python3 "$src/tests/ecosystem/png_frame.py" $(((lines - 9) / 5)) "$work" "$src/docs"
