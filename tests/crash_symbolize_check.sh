#!/usr/bin/env bash
# Makes a freshly installed hall fault in each way the stand-ins know, in the start-up component and in
# the log library, symbolises each crash report with scripts/symbolize.sh and the build's debug files,
# and checks that the stack names the stand-in's function that faulted and, on the next line, its caller.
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
# component, fault, the function the symbolised stack must name and the one on the line after it, both
# walked. The run time's terminate code, between a throw and abort(), keeps no frame pointer, so the
# thrower comes from the scan after the walk, among stale addresses: "-" checks no caller.
for entry in \
    Kickoff:read:FaultRead:FaultIfAsked Kickoff:write:FaultWrite:FaultIfAsked Kickoff:thread:FaultWrite:FaultThread \
    Kickoff:abort:FaultAbort:FaultIfAsked Kickoff:throw:FaultThrow:- \
    Scribo:read:FaultRead:FaultIfAsked Scribo:write:FaultWrite:FaultIfAsked \
    Scribo:thread:FaultWrite:FaultThread Scribo:abort:FaultAbort:FaultIfAsked Scribo:throw:FaultThrow:-; do
    IFS=: read -r component fault function caller <<<"$entry"
    variable=REVUVIREZ_${component^^}_FAULT
    local_app_data=$work/$component-$fault
    mkdir -p "$local_app_data"
    # Wine sets LOCALAPPDATA itself from the prefix's profile, so the folder goes in through cmd.
    (cd "$work/hall" && REVUVIREZ_CRASH_DIR="Z:${local_app_data//\//\\}" env "$variable=$fault" \
        timeout 120 bash "$source_dir/cmake/wine-run.sh" cmd /c 'set LOCALAPPDATA=%REVUVIREZ_CRASH_DIR%&& RevuvIrezHall.exe' \
        >/dev/null 2>&1)
    mapfile -t reports < <(find "$local_app_data" -name '*_RevuvIrezHall.txt')
    if [ "${#reports[@]}" -ne 1 ]; then
        echo "crash_symbolize_check: $component $fault: expected one report, found ${#reports[@]}" >&2
        failures=$((failures + 1))
        continue
    fi
    symbolised=$(bash "$source_dir/scripts/symbolize.sh" "${reports[0]}" "$work/symbols")
    frame="^  #[0-9]* $component\.dll+0x[0-9a-f]*  "
    named="\(StandIn::\)\?$function\b.* at .*\.[ch]p\?p\?:[0-9]"
    if [ "$caller" = - ]; then
        grep -q "^  #[0-9]* $component\.dll+0x[0-9a-f]* .*$named" <<<"$symbolised"
    else
        grep -A1 "$frame$named" <<<"$symbolised" | grep -q "$frame\(.*::\)\?$caller\b.* at "
    fi
    if [ $? -ne 0 ]; then
        echo "crash_symbolize_check: $component $fault: the stack does not name $function, then $caller:" >&2
        sed -n '/^Stack:/,/^Modules:/p' <<<"$symbolised" >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "crash_symbolize_check: every fault's stack names its function and its caller"
exit $((failures != 0))
