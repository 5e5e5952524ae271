#!/usr/bin/env bash
# Checks what the install lays out for a release: programs and libraries without debug sections, each
# naming its debug file in .gnu_debuglink and carrying the same debug id (CodeView GUID and age) as that
# file; the debug files only in the "debug" install component, laid out as a symbol store by each binary's
# name and id (into a folder whose name holds a blank); no path
# of the source or build folder in any of them; and a crash address in the stripped host symbolised
# through its debug file.
#   tests/debug_files_check.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
# shellcheck source=tests/crash_hall.sh
source "$(dirname "$0")/crash_hall.sh" # debug_id
build=$(cd "$1" && pwd) || exit 2
source_dir=$(cd "$2" && pwd) || exit 2
tools=i686-w64-mingw32
# The install step's sealing tool runs in the build's own Wine prefix, which wine-run.sh finds from the
# current folder.
cd "$build" || exit 2
work=$build/debug-files-check
rm -rf "$work"

failures=0
fail() {
    echo "debug_files_check: $*" >&2
    failures=$((failures + 1))
}
must() { "$@" || { echo "debug_files_check: failed: $*" >&2; exit 1; }; }

must cmake --install "$build" --prefix "$work/hall" >/dev/null
store="$work/debug store"
must cmake --install "$build" --component debug --prefix "$store" >/dev/null

mapfile -t binaries < <(cd "$work/hall" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | sed 's|^\./||' | sort)
[ "${#binaries[@]}" -ge 7 ] || fail "expected the host, the tool and five libraries, found: ${binaries[*]}"
[ -z "$(find "$work/hall" -name '*.debug')" ] || fail "the plain install has debug files"
[ "$(cd "$store" && find . -type f | wc -l)" -eq "${#binaries[@]}" ] ||
    fail "the debug component has other files than one per binary"

for file in "${binaries[@]}"; do
    sections=$($tools-objdump -h "$work/hall/$file" | awk '$1 ~ /^[0-9]+$/ { print $2 }')
    grep -q '^\.debug' <<<"$sections" && fail "$file has debug sections"
    grep -qx '\.gnu_debuglink' <<<"$sections" || fail "$file has no .gnu_debuglink"
    must $tools-objcopy --dump-section .gnu_debuglink="$work/link" "$work/hall/$file" "$work/scratch"
    # The section holds the file name, ended by a null character and padded, then the file's CRC.
    linked=$(tr '\0' '\n' <"$work/link" | head -n 1)
    [ "$linked" = "$(basename "$file").debug" ] || fail "$file names another debug file: $linked"
    # objcopy keeps the .buildid section, which holds the debug directory and its record, in both.
    id=$(debug_id "$work/hall/$file")
    [ "$id" != - ] || fail "$file has no CodeView record"
    name=$(basename "$file")
    debug=$store/$name/$id/$name.debug
    [ -f "$debug" ] || fail "the symbol store has no ${debug#"$store"/}"
    $tools-objdump -h "$debug" | grep -q ' \.debug_info ' || fail "${debug#"$store"/} has no .debug_info"
    [ "$id" = "$(debug_id "$debug")" ] || fail "${debug#"$store"/} carries another debug id than $file"
done

# Paths of this machine's folders stay out of every installed file, at any depth, and out of the debug
# information.
while IFS= read -r -d '' file; do
    for folder in "$source_dir" "$build"; do
        strings -a "$file" | grep -qF "$folder" && fail "${file#"$work"/} holds the path $folder"
    done
done < <(find "$work/hall" "$store" -type f -print0)

# A code address of the host, symbolised from the stripped copy: addr2line follows its .gnu_debuglink to
# the debug file beside it (and checks its CRC); without that file there is nothing to find.
host_debug=$store/RevuvIrezHall.exe/$(debug_id "$work/hall/RevuvIrezHall.exe")/RevuvIrezHall.exe.debug
must mkdir -p "$work/crash"
must cp "$work/hall/RevuvIrezHall.exe" "$work/crash/"
address=$($tools-nm "$host_debug" | awk '$3 ~ /GetConfigFileTime/ { print $1; exit }')
[ -n "$address" ] || fail "the host's debug file has no symbol GetConfigFileTime"
without=$($tools-addr2line -f -e "$work/crash/RevuvIrezHall.exe" "0x$address" | tr '\n' ' ')
must cp "$host_debug" "$work/crash/"
with=$($tools-addr2line -f -e "$work/crash/RevuvIrezHall.exe" "0x$address" | tr '\n' ' ')
echo "debug_files_check: 0x$address without the debug file: $without"
echo "debug_files_check: 0x$address with the debug file: $with"
grep -q 'GetConfigFileTime' <<<"$without" && fail "the stripped host alone still names its functions"
grep -Eq 'GetConfigFileTime.*/logging/LogConfig\.cpp:[0-9]+ $' <<<"$with" ||
    fail "the debug file does not give the function and its source line"

[ "$failures" -eq 0 ] && echo "debug_files_check: ${#binaries[@]} binaries stripped, their debug files apart and found"
exit $((failures > 0))
