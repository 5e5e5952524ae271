#!/usr/bin/env bash
# Turns the stack of a crash report's summary into functions, files and lines.
#
#   scripts/symbolize.sh REPORT.txt SYMBOLS
#
# SYMBOLS is a folder made by "cmake --install build --component debug --prefix SYMBOLS": it holds
# NAME.debug for each of the hall's binaries, in subfolders too. Each frame "MODULE+0xOFFSET" whose module
# has a debug file is followed by its function, file and line from addr2line; a frame of a module without
# one is printed as it is. Every other line of the report is printed unchanged.
set -euo pipefail

if [ $# -ne 2 ] || [ ! -f "$1" ] || [ ! -d "$2" ]; then
    echo "usage: $0 REPORT.txt SYMBOLS" >&2
    exit 2
fi
report=$1
symbols=$2
addr2line=$(command -v i686-w64-mingw32-addr2line || command -v addr2line)
cxxfilt=$(command -v c++filt || command -v i686-w64-mingw32-c++filt)
objdump=$(command -v i686-w64-mingw32-objdump || command -v objdump)

declare -A debug_file image_base
# Sets found to the debug file of a module (case ignored, as Windows names are), empty for none, and
# remembers its preferred image base.
find_debug() {
    local module=$1 key
    key=${module,,}
    if [ -z "${debug_file[$key]+set}" ]; then
        debug_file[$key]=$(find "$symbols" -type f -iname "$module.debug" -print -quit)
        if [ -n "${debug_file[$key]}" ]; then
            image_base[$key]=$("$objdump" -p "${debug_file[$key]}" | awk '$1 == "ImageBase" { print $2; exit }')
        fi
    fi
    found=${debug_file[$key]}
}

while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    if [[ $line =~ ^(.*[[:space:]])([A-Za-z0-9_.-]+)\+0x([0-9a-fA-F]+)(.*)$ ]]; then
        module=${BASH_REMATCH[2]}
        offset=${BASH_REMATCH[3]}
        find_debug "$module"
        file=$found
        if [ -n "$file" ] && [[ $line == *"#"* ]]; then
            base=${image_base[${module,,}]}
            address=$(printf '0x%x' $((16#$base + 16#$offset)))
            # A return address points after the call: look one byte back for a frame other than the first.
            if [[ ! $line =~ \#0[[:space:]] ]]; then
                address=$(printf '0x%x' $((address - 1)))
            fi
            # The innermost function only; PE symbols lose their leading underscore, which c++filt needs.
            where=$("$addr2line" -f -p -e "$file" "$address" | head -n 1 | sed 's/^Z/_Z/' | "$cxxfilt")
            printf '%s  %s\n' "$line" "$where"
            continue
        fi
    fi
    printf '%s\n' "$line"
done <"$report"
