#!/usr/bin/env bash
# The house format: every C and C++ source of the tree laid out as .clang-format says.
#
#   scripts/format.sh           formats the files in place
#   scripts/format.sh --check   changes nothing; names each file and line that differs, exits 1 if any
#
# The files are those git tracks (and, outside a git checkout, every .c, .cpp and .h below the tree).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=(-i)
case "${1:-}" in
    --check) mode=(--dry-run -Werror) ;;
    "") ;;
    *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.c' '*.cpp' '*.h' | xargs -0 -r clang-format "${mode[@]}"
else
    find . -path ./build -prune -o -path './build-*' -prune -o \
        \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -r clang-format "${mode[@]}"
fi
[ "${1:-}" = --check ] && echo "format: every C and C++ file as .clang-format lays it out"
exit 0
