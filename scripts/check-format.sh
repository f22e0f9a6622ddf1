#!/usr/bin/env bash
# Checks that every C++ file of src/, tests/, bench/ and fuzz/ is formatted as .clang-format says
# (Debian 12's clang-format 14: another version may format differently). Prints each file that
# is not, with the first places, and exits 1. With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run --Werror)
[ "${1:-}" != --fix ] || mode=(-i)

# The files git knows (a fresh clone has no others); outside a git work tree, what find sees.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
    'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
else
  mapfile -d '' files < <(find src tests bench fuzz -name node_modules -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
fi
[ ${#files[@]} -gt 0 ] || { echo "no C++ files found" >&2; exit 1; }

report=$(mktemp)
trap 'rm -f "$report"' EXIT
if printf '%s\0' "${files[@]}" | xargs -0 clang-format "${mode[@]}" 2>"$report"; then
  echo "format: ${#files[@]} C++ files clean"
  exit 0
fi
[ "${mode[0]}" != -i ] || { cat "$report" >&2; exit 1; }
sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/off-format: \1/p' "$report" | sort -u
head -n 20 "$report"
echo "format: scripts/check-format.sh --fix formats them"
exit 1
