#!/usr/bin/env bash
# Runs one mode of the hall demo on the build and checks what it printed.
#   tests/demo_check.sh BUILD_DIR intact|damaged
set -uo pipefail
build=$1
mode=$2
output=$(bash "$(dirname "$0")/../scripts/run-demo.sh" "$build" "$mode" 2>&1)
status=$?
printf '%s\n' "$output"

failures=0
expect_count() { # expect_count N EXTENDED-REGEX DESCRIPTION
    local found
    found=$(printf '%s\n' "$output" | grep -c -E -- "$2")
    if [ "$found" -ne "$1" ]; then
        echo "demo_check: expected $1 line(s) of $3, found $found" >&2
        failures=$((failures + 1))
    fi
}

[ "$status" -eq 0 ] || { echo "demo_check: run-demo.sh exited with $status" >&2; failures=$((failures + 1)); }
expect_count 1 '^HallDemo: the hall ended with exit code 0$' "a clean end"
expect_count 1 '^\[debugger\] ZeltoHall timestamp WinMain$' "the host's first line"
expect_count 1 '^\[debugger\] Kickoff: window "RevuvIrez Hall" shows "Command line: -autoclose=2500 Welcome to the hall"$' \
    "the component showing its command line"
if ! printf '%s\n' "$output" | grep -q -E '^\[log records\] .* \[Kickoff\] Warning: round 1: warning record'; then
    echo "demo_check: the log library wrote no records" >&2
    failures=$((failures + 1))
fi
case "$mode" in
    intact)
        expect_count 1 '^\[trust log\] \(empty\)$' "an empty trust log"
        expect_count 0 '^\[prompt\]' "prompts"
        ;;
    damaged)
        expect_count 1 '^\[trust log\] ' "trust-log output"
        expect_count 1 '^\[trust log\] .*\\RevuvIrezHall\.exe [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} CheckFileTrust: \{CMain2\} .*\\Common\\Scribo\.dll;  MD5 match failed$' \
            "the damaged library's trust-log line"
        expect_count 1 '^\[prompt\] answered Cancel$' "answered prompts"
        expect_count 1 '^MISMATCH Common\\Scribo\.dll' "the verify line naming the damaged file"
        expect_count 3 '^OK ' "verify lines of intact files"
        ;;
esac
[ "$failures" -eq 0 ] && echo "demo_check: $mode demo as expected"
exit $((failures > 0))
