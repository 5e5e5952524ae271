# Sourced by the crash checks: a freshly installed hall of the build with its symbol store, made to fault
# under Wine, and the debug ids of its files.
#   crash_hall_setup BUILD_DIR SOURCE_DIR NAME    sets build, source_dir, work (removed at exit), the hall
#                                                 in $work/hall and the store in $work/symbols
#   crash_hall_fault COMPONENT FAULT              sets report to the summary of that fault's one report
#                                                 (its dump beside it), or returns 1
#   debug_id FILE                                 prints the file's debug id, "-" for none

crash_hall_setup() {
    build=$(cd "$1" && pwd) || exit 2
    source_dir=$(cd "$2" && pwd) || exit 2
    # wine-run.sh finds the build's own prefix from the current folder.
    cd "$build" || exit 2
    work=$(mktemp -d "$build/$3.XXXXXX") || exit 2
    trap 'rm -rf "$work"' EXIT
    # A hall of its own: the runs write logs into the hall's folder, which the staged hall must not collect.
    cmake --install "$build" --prefix "$work/hall" >/dev/null || exit 2
    cmake --install "$build" --component debug --prefix "$work/symbols" >/dev/null || exit 2
    # An unhandled exception would otherwise wait on winedbg's box.
    bash "$source_dir/cmake/wine-run.sh" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD \
        /d 0 /f >/dev/null 2>&1 || exit 2
}

crash_hall_fault() {
    local component=$1 fault=$2 variable local_app_data reports
    variable=REVUVIREZ_${component^^}_FAULT
    local_app_data=$work/$component-$fault
    mkdir -p "$local_app_data"
    # Wine sets LOCALAPPDATA itself from the prefix's profile, so the folder goes in through cmd.
    (cd "$work/hall" && REVUVIREZ_CRASH_DIR="Z:${local_app_data//\//\\}" env "$variable=$fault" \
        timeout 120 bash "$source_dir/cmake/wine-run.sh" cmd /c 'set LOCALAPPDATA=%REVUVIREZ_CRASH_DIR%&& RevuvIrezHall.exe' \
        >/dev/null 2>&1)
    mapfile -t reports < <(find "$local_app_data" -name '*_RevuvIrezHall.txt')
    if [ "${#reports[@]}" -ne 1 ]; then
        echo "${0##*/}: $component $fault: expected one report, found ${#reports[@]}" >&2
        return 1
    fi
    report=${reports[0]}
}

# The debug id of a binary as symbol stores key it, from objdump's reading of its CodeView record: the
# signature (the GUID's fields already in that order), upper case, then the age in hex; "-" for none.
debug_id() {
    local record signature age
    record=$(i686-w64-mingw32-objdump -p "$1" | grep -o 'format RSDS signature [0-9a-f]\{32\} age [0-9]*')
    [ -n "$record" ] || { echo -; return; }
    read -r _ _ _ signature _ age <<<"$record"
    printf '%s%X\n' "${signature^^}" "$age"
}
