#!/usr/bin/env bash
# Opens the minidumps of crashes of a freshly installed hall in lldb (Debian's lldb-19): "image list" names
# each module of the hall with the debug id that objdump reads from its file, and with the debug files of
# those ids from the build's symbol store (scripts/lldb-symbols.sh), "bt" on the faulting thread names the
# stand-in's function, its file and line, and its callers in the component and the host. The log library
# is loaded away from its preferred base, the start-up component at it. A store that holds another build's
# Kickoff.dll in place of this one's gives the component's frames no name.
#   tests/crash_debugger_check.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
lldb=$(command -v lldb-19) || { echo "crash_debugger_check: no lldb-19 (scripts/setup.sh installs it)" >&2; exit 1; }
cxxfilt=$(command -v c++filt || command -v i686-w64-mingw32-c++filt)
# shellcheck source=tests/crash_hall.sh
source "$(dirname "$0")/crash_hall.sh"
crash_hall_setup "$1" "$2" crash-debugger

failures=0
fail() {
    echo "crash_debugger_check: $*" >&2
    failures=$((failures + 1))
}

# Checks that "image list" gives every module of the hall in the dump with its file's id, lldb's
# "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX-AAAAAAAA" being the store's digits with the age in 8 of them, and
# that the host and the component are among them.
check_image_list() {
    local dump=$1 component=$2 checked=" " uuid path file digits id
    while read -r uuid path; do
        file=${path#Z:}
        file=${file//\\//}
        [[ $file == "$work/hall/"* ]] || continue
        digits=${uuid//-/}
        [ "${#digits}" -eq 40 ] && id=$(printf '%s%X' "${digits:0:32}" "$((16#${digits:32}))") || id=-
        [ "$id" = "$(debug_id "$file")" ] || fail "$component: image list gives ${file##*/} the id $uuid"
        checked+="${file##*/} "
    done < <("$lldb" --batch -c "$dump" -o 'image list' 2>&1 |
        sed -n 's/^\[ *[0-9]*\] \([0-9A-F-]*\) *0x[0-9a-f]* \(.*[^ ]\) *$/\1 \2/p')
    [[ $checked == *" RevuvIrezHall.exe "* && $checked == *" $component.dll "* ]] ||
        fail "$component: image list lacks the host or the component, or their ids:$checked"
}

# component, fault, the component's function that calls the faulting one and its file; the host's frames
# below it are checked for a file and line of app/.
for entry in Kickoff,read,StartComponent::Run,Kickoff.cpp Scribo,read,CreateLogObjects,Scribo.cpp; do
    IFS=, read -r component fault caller caller_file <<<"$entry"
    crash_hall_fault "$component" "$fault" || { failures=$((failures + 1)); continue; }
    dump=${report%.txt}.dmp
    check_image_list "$dump" "$component"
    commands=$work/$component.lldb
    bash "$source_dir/scripts/lldb-symbols.sh" "$dump" "$work/symbols" >"$commands" || fail "$component: lldb-symbols.sh failed"
    # lldb names a stdcall function of clang's by the decorated symbol of its debug information
    # ("__ZN...Run...@8"), which it does not demangle; the names are demangled here as
    # scripts/symbolize.sh demangles them.
    stack=$("$lldb" --batch -c "$dump" -s "$commands" -o bt 2>&1 |
        sed -E 's/`_*(Z[NLS0-9][^ @(`]*)@[0-9]+/`_\1/' | "$cxxfilt")
    frame="^ *\*\? *frame #[0-9]*: 0x[0-9a-f]* $component\.dll\`"
    grep -q "^  \* frame #0: 0x[0-9a-f]* $component\.dll\`StandIn::FaultRead() at StandInFault\.h:[0-9]" <<<"$stack" &&
        grep -q "$frame.*$caller\b.* at $caller_file:[0-9]" <<<"$stack" &&
        grep -q "^ *frame #[0-9]*: 0x[0-9a-f]* RevuvIrezHall\.exe\`RevuvIrez::CMain::.* at CMain\.cpp:[0-9]" <<<"$stack" ||
        fail "$component: bt does not name FaultRead, $caller and the host's CMain with their lines:"$'\n'"$stack"
done

# Another build's Kickoff.dll (build/other-build) in the store in place of this build's: no file is
# added for the component, whose frames then name no function, where lldb's own "target symbols add" of
# that file would take it by its name.
kickoff_dump=$(find "$work/Kickoff-read" -name '*.dmp' -print -quit)
kickoff_id=$(debug_id "$work/hall/Kickoff.dll")
other=$build/other-build/Kickoff.dll
if [ -n "$kickoff_dump" ] && [ -f "$other" ] && [ "$(debug_id "$other")" != "$kickoff_id" ]; then
    cp -r "$work/symbols" "$work/store-other"
    rm -r "$work/store-other/Kickoff.dll"
    cmake -DBINARY="$other" -DDEBUG_FILE="$other" -DOBJDUMP=i686-w64-mingw32-objdump \
        -DCMAKE_INSTALL_PREFIX="$work/store-other" -P "$source_dir/cmake/RevuvIrezDebugStore.cmake" >/dev/null
    bash "$source_dir/scripts/lldb-symbols.sh" "$kickoff_dump" "$work/store-other" >"$work/other.lldb"
    grep -qx "# no symbols for id $kickoff_id (Kickoff.dll)" "$work/other.lldb" ||
        fail "the store with another build's Kickoff.dll does not say it lacks $kickoff_id:"$'\n'"$(cat "$work/other.lldb")"
    stack=$("$lldb" --batch -c "$kickoff_dump" -s "$work/other.lldb" -o bt 2>&1)
    grep -q "^  \* frame #0: 0x[0-9a-f]* Kickoff\.dll *$" <<<"$stack" &&
        grep -q "RevuvIrezHall\.exe\`RevuvIrez::CMain::.* at CMain\.cpp:[0-9]" <<<"$stack" ||
        fail "with another build's Kickoff.dll, bt names the component's frames, or not the host's:"$'\n'"$stack"
else
    fail "no dump of Kickoff's read fault, or no other build of Kickoff.dll with an id of its own"
fi

[ "$failures" -eq 0 ] && echo "crash_debugger_check: lldb names every module of the hall with its id and," \
    "with the store's files of those ids, each faulting function, its callers, files and lines"
exit $((failures != 0))
