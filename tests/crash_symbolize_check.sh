#!/usr/bin/env bash
# Makes a freshly installed hall fault in each way the stand-ins know, in the start-up component and in
# the log library, symbolises each crash report with scripts/symbolize.sh and the build's debug files,
# and checks that the stack names the stand-in's function that faulted and, on the next line, its caller,
# and that each module line of the hall's own binaries gives the debug id that objdump reads from the file.
#   tests/crash_symbolize_check.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd) || exit 2
source_dir=$(cd "$2" && pwd) || exit 2
# wine-run.sh finds the build's own prefix from the current folder.
cd "$build" || exit 2
work=$(mktemp -d "$build/crash-symbolize.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
# A hall of its own: the runs write logs into the hall's folder, which the staged hall must not collect.
cmake --install "$build" --prefix "$work/hall" >/dev/null || exit 2
cmake --install "$build" --component debug --prefix "$work/symbols" >/dev/null || exit 2
# An unhandled exception would otherwise wait on winedbg's box.
bash "$source_dir/cmake/wine-run.sh" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1 || exit 2

failures=0

# The debug id of a binary as symbol stores key it, from objdump's reading of its CodeView record: the
# signature (the GUID's fields already in that order), upper case, then the age in hex; "-" for none.
debug_id() {
    local record
    record=$(i686-w64-mingw32-objdump -p "$1" | grep -o 'format RSDS signature [0-9a-f]\{32\} age [0-9]*')
    [ -n "$record" ] || { echo -; return; }
    read -r _ _ _ signature _ age <<<"$record"
    printf '%s%X\n' "${signature^^}" "$age"
}
declare -A file_ids
# Checks the debug id of each module line of a report whose file lies in the hall, and that the host and
# the faulting component are among them; a report's own process has loaded at least those.
check_debug_ids() {
    local report=$1 component=$2 checked=" " base size stamp version id path file
    while read -r base size stamp version id path; do
        file=${path#Z:}
        file=${file//\\//}
        [[ $file == "$work/hall/"* ]] || continue
        [ -n "${file_ids[$file]+set}" ] || file_ids[$file]=$(debug_id "$file")
        if [ "$id" != "${file_ids[$file]}" ]; then
            echo "crash_symbolize_check: $component: ${file##*/} shows the debug id $id, objdump reads ${file_ids[$file]}" >&2
            failures=$((failures + 1))
        fi
        checked+="${file##*/} "
    done < <(sed -n '/^Modules:/,$p' "$report" | tr -d '\r' | tail -n +2)
    if [[ $checked != *" RevuvIrezHall.exe "* || $checked != *" $component.dll "* ]]; then
        echo "crash_symbolize_check: $component: the module lines of the host or the component are missing:$checked" >&2
        failures=$((failures + 1))
    fi
}
# component, fault, the function the symbolised stack must name and the one on the line after it, both
# walked, and for a stack overflow the exported call under FaultIfAsked. The run time's terminate code,
# between a throw and abort(), keeps no frame pointer: the walk goes on from the call of the throw, so the
# thrower and its caller are walked too. A recursion's stack names FaultRecurse, then the line that counts
# the frames left out, then the outermost frames: FaultIfAsked and the component's exported call.
for entry in \
    Kickoff:read:FaultRead:FaultIfAsked Kickoff:write:FaultWrite:FaultIfAsked Kickoff:thread:FaultWrite:FaultThread \
    Kickoff:abort:FaultAbort:FaultIfAsked Kickoff:throw:FaultThrow:FaultThrowOut Kickoff:stack:FaultIfAsked:Run \
    Scribo:read:FaultRead:FaultIfAsked Scribo:write:FaultWrite:FaultIfAsked \
    Scribo:thread:FaultWrite:FaultThread Scribo:abort:FaultAbort:FaultIfAsked Scribo:throw:FaultThrow:FaultThrowOut \
    Scribo:stack:FaultIfAsked:CreateLogObjects; do
    IFS=: read -r component fault function caller <<<"$entry"
    variable=REVUVIREZ_${component^^}_FAULT
    local_app_data=$work/$component-$fault
    mkdir -p "$local_app_data"
    # A stack overflow in the start-up component leaves the process running under Wine 8 once its report
    # is written: it is ended after 30 s.
    # Wine sets LOCALAPPDATA itself from the prefix's profile, so the folder goes in through cmd.
    (cd "$work/hall" && REVUVIREZ_CRASH_DIR="Z:${local_app_data//\//\\}" env "$variable=$fault" \
        timeout "$([ "$fault" = stack ] && echo 30 || echo 120)" bash "$source_dir/cmake/wine-run.sh" cmd /c 'set LOCALAPPDATA=%REVUVIREZ_CRASH_DIR%&& RevuvIrezHall.exe' \
        >/dev/null 2>&1)
    mapfile -t reports < <(find "$local_app_data" -name '*_RevuvIrezHall.txt')
    if [ "${#reports[@]}" -ne 1 ]; then
        echo "crash_symbolize_check: $component $fault: expected one report, found ${#reports[@]}" >&2
        failures=$((failures + 1))
        continue
    fi
    check_debug_ids "${reports[0]}" "$component"
    symbolised=$(bash "$source_dir/scripts/symbolize.sh" "${reports[0]}" "$work/symbols")
    frame="^  #[0-9]* $component\.dll+0x[0-9a-f]*  "
    named="\(StandIn::\)\?$function\b.* at .*\.[ch]p\?p\?:[0-9]"
    # The faulting thread's stack, which the other threads' follow.
    stack=$(sed -n '/^Faulting thread /,/^Other threads:/p' <<<"$symbolised")
    grep -A1 "$frame$named" <<<"$stack" | grep -q "$frame\(.*::\)\?$caller\b.* at "
    found=$?
    if [ "$fault" = stack ] && [ $found -eq 0 ]; then
        recursion="$frame\(StandIn::\)\?FaultRecurse\b.* at "
        sed -n '/^  \.\.\. [0-9]* frames repeated \.\.\.$/q;p' <<<"$stack" | tail -n +2 | grep -qv "$recursion" &&
            found=1
        grep -q '^  \.\.\. [0-9]* frames repeated \.\.\.$' <<<"$stack" || found=1
        sed -n '/^  \.\.\. [0-9]* frames repeated \.\.\.$/,$p' <<<"$stack" | grep -q "$frame$named" || found=1
    fi
    if [ $found -ne 0 ]; then
        wanted="$function, then $caller"
        [ "$fault" = stack ] && wanted="FaultRecurse, the frames repeated, then $function and $caller"
        echo "crash_symbolize_check: $component $fault: the stack does not name $wanted:" >&2
        sed -n '/^Faulting thread /,/^Modules:/p' <<<"$symbolised" >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "crash_symbolize_check: every fault's stack names its function and its caller," \
    "and the module lines the debug ids of the files: ${file_ids[*]}"
exit $((failures != 0))
