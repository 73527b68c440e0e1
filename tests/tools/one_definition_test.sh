#!/bin/sh
# tools/one-definition.cmake on small trees in a scratch directory: an inline
# variable of one name in one namespace defined in two files stops it, with
# both files named; the same name in another namespace, in an anonymous
# namespace, in a class or in one file only does not.
# usage: one_definition_test.sh SOURCE_DIR
set -u
src=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# tree NAME: an empty tree to lay files into.
tree() { rm -rf "${scratch:?}/$1"; mkdir -p "$scratch/$1/src/a" "$scratch/$1/src/b"; }
check() { cmake -DROOT="$scratch/$1" -DSTAMP="$scratch/$1.stamp" -P "$src/tools/one-definition.cmake" 2>&1; }
fail() { echo "FAIL: $*"; status=1; }

tree clash
printf 'namespace mirzel {\ninline constexpr int kBlockSize = 512;\n}  // namespace mirzel\n' \
  >"$scratch/clash/src/a/a.h"
cat >"$scratch/clash/src/b/b.h" <<'CODE'
namespace mirzel::stamp {
inline constexpr int kOther = 1;
}  // namespace mirzel::stamp
namespace mirzel {
inline constexpr int kBlockSize = 65536;
}  // namespace mirzel
CODE
out=$(check clash) && fail "a clash passed"
printf '%s\n' "$out" | grep -q 'mirzel::kBlockSize: in src/a/a.h and in src/b/b.h' ||
  fail "the clash was not named: $out"
[ ! -e "$scratch/clash.stamp" ] || fail "a clash left its stamp"

tree apart
cat >"$scratch/apart/src/a/a.h" <<'CODE'
namespace mirzel {
namespace {
inline constexpr int kLocal = 1;
}  // namespace
inline constexpr int kBlockSize = 512;
inline constexpr char kName[] = "a";
}  // namespace mirzel
CODE
cat >"$scratch/apart/src/b/b.h" <<'CODE'
namespace mirzel::stamp {
inline constexpr int kBlockSize = 65536;
}  // namespace mirzel::stamp
namespace mirzel {
namespace {
inline constexpr int kLocal = 2;
}  // namespace
struct Reader {
  static inline constexpr int kBlockSize = 2;
};
}  // namespace mirzel
CODE
out=$(check apart) || fail "names of their own scope were taken for a clash: $out"
[ -e "$scratch/apart.stamp" ] || fail "no stamp was written"

# The tree as it is has no clash.
out=$(cmake -DROOT="$src" -DSTAMP="$scratch/tree.stamp" \
  -P "$src/tools/one-definition.cmake" 2>&1) || fail "the tree has a clash: $out"
exit $status
