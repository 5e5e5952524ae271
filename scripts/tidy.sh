#!/usr/bin/env bash
# The house's static checks: clang-tidy with the tree's .clang-tidy over the product's and the tools'
# sources (not the tests, the benchmarks or the fuzz targets), compiled as the clang preset compiles
# them. Prints each finding and exits 1 when there is any.
#
#   scripts/tidy.sh           every source
#   scripts/tidy.sh FILE...   those files
#
# The compile commands come from a configure-only folder of its own, build-tidy/ (nothing is built).
set -euo pipefail
cd "$(dirname "$0")/.."

folders=(abi app crash framework trust manifest logging util components tools)
cmake -S . -B build-tidy -G Ninja --toolchain cmake/toolchain-i686-w64-mingw32-clang.cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DREVUVIREZ_BUILD_TESTS=OFF -DREVUVIREZ_TIDY_COMMANDS=ON \
    -DREVUVIREZ_BUILD_INSTALLER=OFF >build-tidy.log 2>&1 || { cat build-tidy.log >&2; exit 1; }
rm -f build-tidy.log

if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files -- "${folders[@]/%//*.cpp}" "${folders[@]/%//*.c}")
fi
# Headers are checked as the sources that include them see them, once per finding.
header_filter="^$(pwd)/($(IFS='|'; echo "${folders[*]}"))/"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
printf '%s\0' "${files[@]}" |
    xargs -0 -r -P "$(nproc)" -n 4 clang-tidy --quiet -p build-tidy --header-filter="$header_filter" \
    >"$out" 2>/dev/null || status=1
# One line a finding (a header's finding comes once for each source that includes it).
findings=$(grep -E '^[^ ].*: (warning|error): ' "$out" | sort -u || true)
if [ -n "$findings" ] || [ $status -ne 0 ]; then
    # The whole text of each finding, with its source lines, for the reader.
    cat "$out"
    count=$(printf '%s\n' "$findings" | grep -c . || true)
    echo "tidy: $count findings in ${#files[@]} sources" >&2
    exit 1
fi
echo "tidy: no findings in ${#files[@]} sources (.clang-tidy)"
