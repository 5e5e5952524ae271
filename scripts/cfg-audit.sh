#!/usr/bin/env bash
# Reads the logs of the Control Flow Guard audit (the clang-audit build, cmake/RevuvIrezCfgAudit.c) that
# a run of its tests left in LOGS, prints every call the guard would have refused, and how many calls
# each run of the host checked. Exits 1 when any call was refused or no run of the host is logged.
#
#   scripts/cfg-audit.sh LOGS        (build-clang-audit/cfg-audit after "ctest --preset clang-audit")
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 LOGS" >&2
    exit 2
fi
logs=$1

shopt -s nullglob
files=("$logs"/*.log)
refused=$(cat /dev/null "${files[@]}" | tr -d '\r' | grep '^refused: ' | sort | uniq -c | sort -rn || true)
# One line for each image of each process as it ends: "checked N refused M in NAME".
host_counts=$(cat /dev/null "${files[@]}" | tr -d '\r' |
    sed -n 's/^checked \([0-9]*\) refused [0-9]* in RevuvIrezHall\.exe$/\1/p' | sort -n)
runs=$(grep -c . <<<"$host_counts" || true)

echo "cfg-audit: ${#files[@]} processes logged"
if [ "$runs" -gt 0 ]; then
    median=$(sed -n "$(((runs + 1) / 2))p" <<<"$host_counts")
    echo "cfg-audit: $runs runs of the host to their end checked $(head -n 1 <<<"$host_counts") to" \
        "$(tail -n 1 <<<"$host_counts") indirect calls each, median $median"
fi
# Every image, by name: how many of its ends were logged and the calls it checked in all.
cat /dev/null "${files[@]}" | tr -d '\r' |
    awk '/^checked / { ends[$6]++; calls[$6] += $2 } END { for (n in ends) printf "cfg-audit:   %-28s %6d ends %9d checked calls\n", n, ends[n], calls[n] }' |
    sort

if [ -n "$refused" ]; then
    echo "cfg-audit: calls that a Windows enforcing Control Flow Guard would refuse (count, call):" >&2
    echo "$refused" >&2
    exit 1
fi
if [ "$runs" -eq 0 ]; then
    echo "cfg-audit: no run of the host is logged in $logs" >&2
    exit 1
fi
echo "cfg-audit: no call would be refused"
