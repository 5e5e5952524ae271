#!/usr/bin/env bash
# Reads the Control Flow Guard table of each of the hall's images that the clang build links and the
# vtables of the project's own classes in it (every vtable but those of the C++ run time's and
# GoogleTest's classes), and fails for each slot whose function the table does not list: a virtual call
# through that slot, checked by the project's code, would end the process on a Windows that enforces the
# guard. Of the run time's own classes it checks what(), which the project's code calls through
# std::exception (the crash reporter's terminate handler); cmake/RevuvIrezCfgRunTimeTargets.c lists
# those. Reads the linked images with their symbols (bin/).
#   tests/cfg_vtables_check.sh BUILD_DIR
set -uo pipefail
build=$1
readobj=$(command -v llvm-readobj-19) || { echo "cfg_vtables_check: no llvm-readobj-19 (scripts/setup.sh)" >&2; exit 1; }
nm=i686-w64-mingw32-nm
objdump=i686-w64-mingw32-objdump

# A vtable is the project's when its class is not the run time's or GoogleTest's, or when it is a run-time
# template made for one of the project's classes (std::shared_ptr's control block of a project class).
# REVUVIREZ_CFG_ALL_VTABLES=1 takes every vtable as the project's, the run time's too, for a look at all of them.
project='(9RevuvIrez|5Morix|7StandIn)'
[ "${REVUVIREZ_CFG_ALL_VTABLES:-0}" = 1 ] && project='.'

failures=0
checked_slots=0
checked_vtables=0
for name in RevuvIrezHall.exe RevuvIrezSeal.exe Kickoff.dll MorixFact.dll fabrik2.dll Scribo.dll Chess.dll; do
    image=$build/bin/$name
    if [ ! -f "$image" ]; then
        echo "cfg_vtables_check: $image is missing" >&2
        failures=$((failures + 1))
        continue
    fi
    base=$((16#$("$objdump" -p "$image" | awk '$1 == "ImageBase" { print $2; exit }')))
    # The valid call targets, as addresses relative to the image.
    table=$("$readobj" --coff-load-config "$image" |
        awk '/^GuardFidTable \[/ { on = 1; next } on && /^\]/ { on = 0 } on { print $1 }' |
        while read -r va; do printf '%d\n' $((va - base)); done)
    if [ -z "$table" ]; then
        echo "cfg_vtables_check: $name has no table of call targets" >&2
        failures=$((failures + 1))
        continue
    fi
    # Sections: name, address relative to the image, size, file offset.
    sections=$("$objdump" -h "$image" | perl -lane "print join ' ', \$F[1], hex(\$F[3]) - $base, hex(\$F[2]), hex(\$F[5]) if \$F[0] =~ /^\\d+\$/")
    read -r _ text_start text_size _ < <(grep '^\.text ' <<<"$sections")
    # Every symbol by address, so that a vtable ends where the next symbol begins.
    symbols=$("$nm" -n "$image" | perl -lane "print hex(\$F[0]) - $base, ' ', \$F[2] if @F == 3")
    result=$(awk -v base="$base" -v text_start="$text_start" -v text_end="$((text_start + text_size))" \
        -v image="$image" -v sections="$sections" -v table="$table" -v project="$project" '
        BEGIN {
            n = split(table, entries, "\n")
            for (i = 1; i <= n; ++i) listed[entries[i] + 0] = 1
            for (i = 1; i <= n; ++i) if (entries[i] % 16 != 0) slot_all[int(entries[i] / 16)] = 1
            ns = split(sections, lines, "\n")
            for (i = 1; i <= ns; ++i) { split(lines[i], f, " "); s_rva[i] = f[2]; s_size[i] = f[3]; s_off[i] = f[4] }
        }
        { addr[NR] = $1; sym[NR] = $2 }
        END {
            for (i = 1; i < NR; ++i) {
                if (sym[i] !~ /^__ZTV/) continue
                library = sym[i] ~ /^__ZTV(S|NSt|N9__gnu_cxx|N10__cxxabiv1|N7testing)/ && sym[i] !~ project
                start = addr[i]; end = addr[i + 1]
                for (s = 1; s <= ns; ++s) if (start >= s_rva[s] && start < s_rva[s] + s_size[s]) break
                if (s > ns) continue
                if (!library) printf "V %s\n", sym[i]
                cmd = sprintf("od -A n -t u4 -v -j %d -N %d \"%s\"", s_off[s] + start - s_rva[s], end - start, image)
                slot = 0
                while ((cmd | getline words) > 0) {
                    nw = split(words, w, " ")
                    for (k = 1; k <= nw; ++k) {
                        target = w[k] - base
                        if (target < text_start || target >= text_end) continue # offsets, type info
                        ++slot
                        if (!(target in listed) && !(int(target / 16) in slot_all))
                            printf "%s %s %d 0x%x\n", library ? "R" : "U", sym[i], slot, target + base
                        else if (!library)
                            printf "L\n"
                    }
                }
                close(cmd)
            }
        }' <<<"$symbols")
    checked_vtables=$((checked_vtables + $(grep -c '^V ' <<<"$result")))
    checked_slots=$((checked_slots + $(grep -c '^[LU]' <<<"$result")))
    names=$("$nm" -C "$image")
    while read -r kind vtable slot address; do
        [ -n "$vtable" ] || continue
        function=$(awk -v a="$(printf '%08x' $((address)))" '$1 == a { $1 = ""; $2 = ""; print }' <<<"$names")
        # Of the run time's classes only what() counts, which the project calls through std::exception.
        [ "$kind" = R ] && ! grep -q '::what() const$' <<<"$function" && continue
        function=$(head -n 1 <<<"$function")
        echo "cfg_vtables_check: $name: $(c++filt "${vtable#_}"), slot $slot: $address ${function:-(no symbol)} is not in the table of call targets" >&2
        failures=$((failures + 1))
    done < <(grep '^[UR] ' <<<"$result")
done

if [ "$checked_vtables" -eq 0 ]; then
    echo "cfg_vtables_check: no vtable of the project's classes found" >&2
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "cfg_vtables_check: $checked_slots slots of $checked_vtables vtables of the project's classes, each in its image's table"
exit $((failures != 0))
