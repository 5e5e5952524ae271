#!/usr/bin/env bash
# Prints the lldb commands that give each module of a crash dump its debug file from a symbol store, by
# the module's debug id, for lldb to run on the dump:
#
#   lldb-19 -c REPORT.dmp -s <(scripts/lldb-symbols.sh REPORT.dmp SYMBOLS)
#
# SYMBOLS is a store that "cmake --install build --component debug --prefix SYMBOLS" fills:
# MODULE/ID/MODULE.debug. lldb names each module of the dump by the CodeView record the dump carries for
# it ("image list": GUID and age, "DDB32025-D046-65CA-9821-7894E13CD5E6-00000001"), which is the store's
# id in other digits. For each module whose id the store holds, "target symbols add" gives it the file,
# and "target modules load" lays the file's sections at the module's load address: lldb knows the module
# only from the dump (the binary is not at hand), and without that it would look a module that Windows
# loaded away from its preferred base up at the addresses of that base. A module whose id the store lacks
# gets a comment line saying so.
set -euo pipefail

if [ $# -ne 2 ] || [ ! -f "$1" ] || [ ! -d "$2" ]; then
    echo "usage: $0 REPORT.dmp SYMBOLS" >&2
    exit 2
fi
dump=$1
symbols=$2
lldb=$(command -v lldb-19 || command -v lldb)
objdump=$(command -v i686-w64-mingw32-objdump || command -v objdump)

# "[ 26] DDB32025-D046-65CA-9821-7894E13CD5E6-00000001 0x65140000 Z:\hall\Kickoff.dll"; modules without a
# record have no id column.
"$lldb" --batch -c "$dump" -o 'image list' 2>/dev/null |
    sed -n 's/^\[ *[0-9]*\] \([0-9A-F-]\{45\}\) \(0x[0-9a-f]*\) \(.*[^ ]\) *$/\1 \2 \3/p' |
    while read -r uuid base path; do
        module=${path##*\\}
        digits=${uuid//-/}
        id=$(printf '%s%X' "${digits:0:32}" "$((16#${digits:32}))")
        file=$symbols/$module/$id/$module.debug
        if [ ! -f "$file" ]; then
            echo "# no symbols for id $id ($module)"
            continue
        fi
        # Each allocated section of the file at the module's base plus the section's offset from the
        # file's preferred base ("objdump -h" gives a section's name and address, its flags on the next line).
        image=$("$objdump" -p "$file" | awk '$1 == "ImageBase" { print $2; exit }')
        sections=
        while read -r name vma; do
            sections+=$(printf ' %s 0x%x' "$name" $((base + 16#$vma - 16#$image)))
        done < <("$objdump" -h "$file" | awk '$1 ~ /^[0-9]+$/ { name = $2; vma = $4 } /ALLOC/ { print name, vma }')
        printf 'target symbols add "%s"\n' "$file"
        printf 'target modules load --file "%s"%s\n' "$module" "$sections"
    done
