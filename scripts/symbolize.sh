#!/usr/bin/env bash
# Turns the stacks of a crash report's summary into functions, files and lines.
#
#   scripts/symbolize.sh REPORT.txt SYMBOLS
#
# SYMBOLS is a symbol store that "cmake --install build --component debug --prefix SYMBOLS" fills, one
# release after another: MODULE/ID/MODULE.debug for each of the hall's binaries. The summary's
# "Modules:" section gives each module's debug id ("  0xBASE 0xSIZE STAMP VERSION ID PATH", "-" for a
# module without one). Each frame "#N MODULE+0xOFFSET", wherever it stands in the report, is followed by
# its function, file and line from the debug file of that module's id; a frame of a module whose id the
# store does not hold is followed by "(no symbols for id ID)", and one of a module without an id, or not
# among the modules, is printed as it is. Every other line of the report is printed unchanged.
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

# The debug id of each module of the summary, by its file name in lower case (Windows ignores case).
declare -A module_id
while read -r _ _ _ _ id path; do
    name=${path##*\\}
    [ -n "$name" ] && module_id[${name,,}]=$id
done < <(sed -n '/^Modules:/,/^[^[:space:]]/p' "$report" | tr -d '\r' | grep '^[[:space:]]\+0x')

# The debug id of a binary or debug file as the summary gives it, from its CodeView record; "-" for none.
file_id() {
    local record signature age
    record=$("$objdump" -p "$1" | grep -o 'format RSDS signature [0-9a-f]\{32\} age [0-9]*') || true
    [ -n "$record" ] || { echo -; return; }
    read -r _ _ _ signature _ age <<<"$record"
    printf '%s%X\n' "${signature^^}" "$age"
}

declare -A debug_file image_base
# Sets found to the store's debug file for a module and its id, empty for none, and remembers its preferred
# image base. A file that carries another id than its folder's (copied in by hand) is not taken: its lines
# would be another build's.
find_debug() {
    local module=$1 id=$2 key file
    key=${module,,}/$id
    if [ -z "${debug_file[$key]+set}" ]; then
        file=$symbols/$module/$id/$module.debug
        if [ ! -f "$file" ]; then
            # The report may spell the module's name in another case than the store's folder.
            file=$(cd "$symbols" && find . -mindepth 3 -maxdepth 3 -type f -iname "$module.debug" |
                while IFS= read -r candidate; do
                    [ "${candidate,,}" = "./${key,,}/${module,,}.debug" ] && { echo "$symbols/${candidate#./}"; break; }
                done) || true
        fi
        if [ -n "$file" ] && [ "$(file_id "$file")" != "$id" ]; then
            file=
        fi
        debug_file[$key]=$file
        if [ -n "$file" ]; then
            image_base[$key]=$("$objdump" -p "$file" | awk '$1 == "ImageBase" { print $2; exit }')
        fi
    fi
    found=${debug_file[$key]}
}

while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    if [[ $line =~ ^[[:space:]]*#[0-9]+[[:space:]]+([A-Za-z0-9_.-]+)\+0x([0-9a-fA-F]+)([[:space:]]|$) ]]; then
        module=${BASH_REMATCH[1]}
        offset=${BASH_REMATCH[2]}
        id=${module_id[${module,,}]:--}
        if [ "$id" != - ]; then
            find_debug "$module" "$id"
            if [ -z "$found" ]; then
                printf '%s  (no symbols for id %s)\n' "$line" "$id"
                continue
            fi
            address=$(printf '0x%x' $((16#${image_base[${module,,}/$id]} + 16#$offset)))
            # A return address points after the call: look one byte back for a frame other than the first.
            if [[ ! $line =~ \#0[[:space:]] ]]; then
                address=$(printf '0x%x' $((address - 1)))
            fi
            # The innermost function only, its name demangled. GCC's PE symbols lose the leading
            # underscore that c++filt needs; clang's stdcall ones keep the PE underscore before it and
            # gain the size of the arguments ("__ZN...Ev@4"), which c++filt does not read either.
            where=$("$addr2line" -f -p -e "$found" "$address" | head -n 1 |
                sed -E 's/^_*(Z[NLS0-9][^ @]*)(@[0-9]+)? /_\1 /' | "$cxxfilt")
            printf '%s  %s\n' "$line" "$where"
            continue
        fi
    fi
    printf '%s\n' "$line"
done <"$report"
