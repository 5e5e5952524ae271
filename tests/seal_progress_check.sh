#!/usr/bin/env bash
# The sealing tool's progress line: shown on a console (a pseudo-terminal, which Wine makes the
# program's console), never when the standard error is a file.
#   tests/seal_progress_check.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
run="$(cd "$(dirname "$0")/.." && pwd)/cmake/wine-run.sh"
export REVUVIREZ_WINEPREFIX=${REVUVIREZ_WINEPREFIX:-$build/wineprefix}
tool="$build/hall/RevuvIrezSeal.exe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in $(seq 1 40); do
    mkdir -p "$work/hall/d$((i % 4))"
    cp "$build/bin/PESample.dll" "$work/hall/d$((i % 4))/lib$i.dll"
done
hall="Z:$(printf '%s' "$work/hall" | tr / '\\')"

failures=0
check() { # check DESCRIPTION COMMAND...: the command's status must be 0
    local description=$1
    shift
    if ! "$@"; then
        echo "seal_progress_check: $description" >&2
        failures=$((failures + 1))
    fi
}

# On a console: "N of M files", the last one for all of them, and the line cleared at the end.
script -q -e -c "bash \"$run\" \"$tool\" create --dir '$hall' --tag RevuvIrez --scan" "$work/create.tty" >/dev/null
check "create exited with an error on a console" [ $? -eq 0 ]
check "no progress line of create on the console" grep -q "RevuvIrezSeal: sealing 40 of 40 files" "$work/create.tty"
check "create's result missing on the console" grep -q "sealed 40 files into" "$work/create.tty"
script -q -e -c "bash \"$run\" \"$tool\" verify --hall '$hall'" "$work/verify.tty" >/dev/null
check "verify exited with an error on a console" [ $? -eq 0 ]
check "no progress line of verify on the console" grep -q "RevuvIrezSeal: checking 40 of 40 files" "$work/verify.tty"

# In files: the results only.
bash "$run" "$tool" create --dir "$hall" --tag RevuvIrez --scan >"$work/create.out" 2>"$work/create.err"
check "create failed with its output in files" [ $? -eq 0 ]
check "create wrote to a standard error that is a file" [ ! -s "$work/create.err" ]
bash "$run" "$tool" verify --hall "$hall" 2>&1 | cat >"$work/verify.out"
check "a progress line went into a pipe" bash -c "! grep -q ' of 40 files' '$work/verify.out'"
check "verify's lines missing in the pipe" [ "$(grep -c '^RevuvIrez: OK ' "$work/verify.out")" -eq 40 ]

# The count is printed, not returned: an exit status wraps at 256.
if [ "$failures" -ne 0 ]; then
    echo "seal_progress_check: $failures check(s) failed" >&2
    exit 1
fi
echo "seal_progress_check: passed"
