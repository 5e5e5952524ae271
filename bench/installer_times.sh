#!/usr/bin/env bash
# Times a silent install, a repair (the same installer again) and an uninstall of the demo hall, ROUNDS
# rounds in a Wine prefix of its own, and prints each step's median, minimum and maximum in ms. The
# prefix's server is kept running for the whole bench, so that no step pays for its start. Each step is
# timed from its start to its end ("start /wait"); UNINSTALL_ARGUMENTS (default "/S") are the
# uninstaller's, so that an uninstaller that hands its work to another process can be run in place
# ("/S _?=FOLDER", with FOLDER for the hall's folder) and timed to the end of its work.
#   bench/installer_times.sh SETUP.exe [ROUNDS] [UNINSTALL_ARGUMENTS]
# Two installers side by side: run it once for each, in alternation (bench/installer_times.sh A; ... B).
set -euo pipefail
setup=$(realpath "$1")
rounds=${2:-5}
uninstall_arguments=${3:-/S}
here=$(cd "$(dirname "$0")/.." && pwd)
export REVUVIREZ_WINEPREFIX=${REVUVIREZ_WINEPREFIX:-$here/build/wineprefix-bench}
run=$here/cmake/wine-run.sh
"$run" cmd /c exit 0 >/dev/null 2>&1
export WINEPREFIX=$REVUVIREZ_WINEPREFIX WINEDEBUG=-all
wineserver -p &
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k' EXIT
hall_unix=$work/hall
hall=$("$run" winepath -w "$hall_unix" | tr -d '\r')
windows_setup=$("$run" winepath -w "$setup" | tr -d '\r')

now_ms() { date +%s%3N; }
timed() { # timed FILE COMMAND...: appends the ms that the command and the prefix's processes took
    local file=$1 start
    shift
    start=$(now_ms)
    "$@" >/dev/null 2>&1 || true
    echo $(($(now_ms) - start)) >>"$work/$file"
}
for _ in $(seq "$rounds"); do
    rm -rf "$hall_unix"
    timed install "$run" start /wait "$windows_setup" /S "/D=$hall"
    [ -e "$hall_unix/RevuvIrezHall.exe" ] || echo "installer_times: the install left no hall" >&2
    timed repair "$run" start /wait "$windows_setup" /S "/D=$hall"
    timed uninstall "$run" start /wait "$hall\\Uninstall.exe" ${uninstall_arguments//FOLDER/$hall}
    [ -e "$hall_unix/RevuvIrezHall.exe" ] && echo "installer_times: the uninstall left the hall" >&2
done
for step in install repair uninstall; do
    sort -n "$work/$step" | awk -v step="$step" '{ v[NR] = $1 } END {
        printf "%-10s median %5d ms   min %5d   max %5d   (%d runs)\n", step, v[int((NR + 1) / 2)], v[1], v[NR], NR }'
done
