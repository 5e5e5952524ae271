#!/usr/bin/env bash
# Times a silent install, a repair (the same installer again) and an uninstall of the demo hall, for one
# or more installers in alternating rounds in a Wine prefix of its own, and prints each step's median,
# minimum and maximum in ms, with each installer's medians as a ratio to the first one's.
#   bench/installer_times.sh ROUNDS SETUP.exe[=UNINSTALL_ARGUMENTS] ...
# UNINSTALL_ARGUMENTS (default "/S") are the uninstaller's, FOLDER in them standing for the hall's
# folder: an uninstaller that hands its work to a copy of itself and returns at once is timed to the
# end of its work when run in place ("/S _?=FOLDER"). The prefix's server is kept running for the whole
# bench, so that no step pays for its start; each step is timed from its start to its end ("start
# /wait").
set -euo pipefail
rounds=$1
shift
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
. "$here/bench/bench_prefix.sh"
hall_unix=$work/hall
hall=$("$run" winepath -w "$hall_unix" | tr -d '\r')

names=()
setups=()
arguments=()
for setup in "$@"; do
    file=${setup%%=*}
    [ "$file" = "$setup" ] && args=/S || args=${setup#*=}
    names+=("$(basename "$file")")
    setups+=("$("$run" winepath -w "$(realpath "$file")" | tr -d '\r')")
    arguments+=("${args//FOLDER/$hall}")
done

now_ms() { date +%s%3N; }
timed() { # timed FILE COMMAND...: appends the ms that the command took to FILE
    local file=$1 start
    shift
    start=$(now_ms)
    "$@" >/dev/null 2>&1 || true
    echo $(($(now_ms) - start)) >>"$work/$file"
}
for _ in $(seq "$rounds"); do
    for i in "${!setups[@]}"; do
        rm -rf "$hall_unix"
        timed "$i.install" "$run" start /wait "${setups[$i]}" /S "/D=$hall"
        [ -e "$hall_unix/RevuvIrezHall.exe" ] || echo "installer_times: $i: the install left no hall" >&2
        timed "$i.repair" "$run" start /wait "${setups[$i]}" /S "/D=$hall"
        # shellcheck disable=SC2086 # the uninstaller's arguments, one a word
        timed "$i.uninstall" "$run" start /wait "$hall\\Uninstall.exe" ${arguments[$i]}
        sleep 0.2
        [ -e "$hall_unix/RevuvIrezHall.exe" ] && echo "installer_times: $i: the uninstall left the hall" >&2
    done
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for step in install repair uninstall; do
    first=$(median "$work/0.$step")
    for i in "${!setups[@]}"; do
        sort -n "$work/$i.$step" | awk -v step="$step" -v name="${names[$i]}" -v first="$first" '
            { v[NR] = $1 } END { m = v[int((NR + 1) / 2)]
            printf "%-10s %-34s median %5d ms  min %5d  max %5d  (%d runs)  x%.2f\n", step, name, m, v[1], v[NR], NR, m / first }'
    done
done
