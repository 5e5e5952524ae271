#!/usr/bin/env bash
# Times the crash report of a read fault in the start-up component's Run (from the fault to the summary
# on disk, and to the end of the process) for this build's hall and, when given, a baseline build's, in
# alternating rounds in a Wine prefix of its own, and prints each one's medians side by side with the
# ratio to this build's. See bench/CrashTimes.cpp for where each moment is taken from.
#   bench/crash_times.sh ROUNDS [BASELINE_BUILD_DIR]
# Each build's staged hall (BUILD_DIR/hall, which the build's stage_hall target installs) is copied
# first: a run writes logs into the hall's folder, which a build's own hall must not collect.
set -euo pipefail
rounds=$1
baseline=${2:-}
here=$(cd "$(dirname "$0")/.." && pwd)
export REVUVIREZ_WINEPREFIX=${REVUVIREZ_WINEPREFIX:-$here/build/wineprefix-bench}
run=$here/cmake/wine-run.sh
"$run" cmd /c exit 0 >/dev/null 2>&1
export WINEPREFIX=$REVUVIREZ_WINEPREFIX WINEDEBUG=-all
# An unhandled exception would otherwise wait on winedbg's box.
"$run" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wineserver -p &
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k' EXIT

halls=()
cp -r "$here/build/hall" "$work/this"
halls+=("$("$run" winepath -w "$work/this" | tr -d '\r')")
if [ -n "$baseline" ]; then
    cp -r "$baseline/hall" "$work/baseline"
    halls+=("$("$run" winepath -w "$work/baseline" | tr -d '\r')")
fi
"$run" "$here/build/bin/CrashTimes.exe" "$rounds" "${halls[@]}"
