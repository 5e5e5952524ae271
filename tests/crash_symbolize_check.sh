#!/usr/bin/env bash
# Makes a freshly installed hall fault in each way the stand-ins know, in the start-up component and in
# the log library, symbolises each crash report with scripts/symbolize.sh and the build's symbol store,
# and checks that the stack names the stand-in's function that faulted and, on the next line, its caller,
# and that each module line of the hall's own binaries gives the debug id that objdump reads from the file.
# Then stores that hold another build's Kickoff.dll as well, or in place of this build's.
#   tests/crash_symbolize_check.sh BUILD_DIR SOURCE_DIR COMPILER_ID
set -uo pipefail
# shellcheck source=tests/crash_hall.sh
source "$(dirname "$0")/crash_hall.sh"
crash_hall_setup "$1" "$2" crash-symbolize

failures=0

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
    done < <(sed -n '/^Modules:/,/^[^[:space:]]/p' "$report" | tr -d '\r' | grep '^[[:space:]]\+0x')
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
#
# With clang the thrower is no longer on the stack when terminate runs: its code catches whatever leaves a
# noexcept function in a handler of that function (__clang_call_terminate), after the unwinding has taken
# the frames above it away, where GCC's run time calls terminate before it unwinds anything. The stack then
# names the noexcept function the exception left, and its caller.
thrown=FaultThrow:FaultThrowOut
[ "$3" = Clang ] && thrown=FaultThrowOut:FaultIfAsked
for entry in \
    Kickoff:read:FaultRead:FaultIfAsked Kickoff:write:FaultWrite:FaultIfAsked Kickoff:thread:FaultWrite:FaultThread \
    Kickoff:abort:FaultAbort:FaultIfAsked Kickoff:throw:$thrown Kickoff:stack:FaultIfAsked:Run \
    Scribo:read:FaultRead:FaultIfAsked Scribo:write:FaultWrite:FaultIfAsked \
    Scribo:thread:FaultWrite:FaultThread Scribo:abort:FaultAbort:FaultIfAsked Scribo:throw:$thrown \
    Scribo:stack:FaultIfAsked:CreateLogObjects; do
    IFS=: read -r component fault function caller <<<"$entry"
    if ! crash_hall_fault "$component" "$fault"; then
        failures=$((failures + 1))
        continue
    fi
    [ "$component:$fault" = Kickoff:read ] && kickoff_read=$report
    check_debug_ids "$report" "$component"
    symbolised=$(bash "$source_dir/scripts/symbolize.sh" "$report" "$work/symbols")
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
# The other build of Kickoff.dll (build/other-build: compiled with other settings, so its code lies
# elsewhere) laid into a copy of the store as its install would lay it: beside this build's file it
# changes nothing; in place of it, each of the component's frames gets no line but the note that its id is
# missing, where a look-up by the module's name would take the other build's lines. The host's frames keep
# theirs.
other=$build/other-build/Kickoff.dll
kickoff_id=$(debug_id "$work/hall/Kickoff.dll")
if [ -z "${kickoff_read:-}" ] || [ ! -f "$other" ] || [ "$(debug_id "$other")" = "$kickoff_id" ]; then
    echo "crash_symbolize_check: no report of Kickoff's read fault, or no other build of Kickoff.dll" >&2
    failures=$((failures + 1))
else
    expected=$(bash "$source_dir/scripts/symbolize.sh" "$kickoff_read" "$work/symbols")
    for store in beside instead; do
        cp -r "$work/symbols" "$work/store-$store"
        [ "$store" = instead ] && rm -r "$work/store-$store/Kickoff.dll/$kickoff_id"
        cmake -DBINARY="$other" -DDEBUG_FILE="$other" -DOBJDUMP=i686-w64-mingw32-objdump \
            -DCMAKE_INSTALL_PREFIX="$work/store-$store" -P "$source_dir/cmake/RevuvIrezDebugStore.cmake" >/dev/null
        symbolised=$(bash "$source_dir/scripts/symbolize.sh" "$kickoff_read" "$work/store-$store")
        kickoff_frames=$(grep '^  #[0-9]* Kickoff\.dll+' <<<"$symbolised")
        if [ "$store" = beside ]; then
            [ "$symbolised" = "$expected" ] && [ "$(find "$work/store-$store/Kickoff.dll" -name '*.debug' | wc -l)" -eq 2 ]
        else
            [ -n "$kickoff_frames" ] && ! grep -qv " (no symbols for id $kickoff_id)\$" <<<"$kickoff_frames" &&
                grep -q '^  #[0-9]* RevuvIrezHall\.exe+0x[0-9a-f]*  .* at .*\.cpp:[0-9]' <<<"$symbolised"
        fi
        if [ $? -ne 0 ]; then
            [ "$store" = beside ] && where="beside" || where="in place of"
            echo "crash_symbolize_check: the store with the other build's Kickoff.dll $where this build's:" >&2
            sed -n '/^Faulting thread /,/^Modules:/p' <<<"$symbolised" >&2
            failures=$((failures + 1))
        fi
    done
fi

[ "$failures" -eq 0 ] && echo "crash_symbolize_check: every fault's stack names its function and its caller," \
    "each from the debug file of the module's id, and the module lines the debug ids of the files: ${file_ids[*]}"
exit $((failures != 0))
