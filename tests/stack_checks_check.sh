#!/usr/bin/env bash
# Checks that the installed programs and libraries are built with the stack checks and carry the
# project's guard (hardening/StackGuard.c), not libssp's: each image's symbols (from its debug file in
# the build's release folder) hold the project's seeding of the guard (libssp's object, which defines the
# same guard, could then not be linked in beside it), and the code of each calls __stack_chk_fail from
# its guarded functions. The demo game's code has no local
# array, so no function of it is guarded.
#   tests/stack_checks_check.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd) || exit 2
hall=$build/hall
nm=i686-w64-mingw32-nm
objdump=i686-w64-mingw32-objdump
unguarded_code="Chess/Chess.dll"

mapfile -t binaries < <(cd "$hall" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | sed 's|^\./||' | sort)
[ "${#binaries[@]}" -ge 7 ] || { echo "stack_checks_check: expected the host, the tool and five libraries, found: ${binaries[*]}" >&2; exit 1; }

failures=0
fail() {
    echo "stack_checks_check: $*" >&2
    failures=$((failures + 1))
}
for binary in "${binaries[@]}"; do
    debug=$build/release/$binary.debug
    symbols=$("$nm" "$debug") || { fail "cannot read the symbols of $binary from $debug"; continue; }
    grep -qE ' t _SeedStackGuard$' <<<"$symbols" || fail "$binary does not seed the project's guard"
    # The address of __stack_chk_fail as objdump writes a call's target: hex without leading zeros.
    target=$(awk '$3 == "___stack_chk_fail" {sub(/^0+/, "", $1); print $1}' <<<"$symbols")
    [ -n "$target" ] || { fail "$binary has no __stack_chk_fail"; continue; }
    calls=$("$objdump" -d --no-show-raw-insn "$hall/$binary" | grep -cE "call +0x$target\$")
    if [ "$binary" = "$unguarded_code" ]; then
        [ "$calls" -eq 0 ] || fail "$binary has guarded functions now: take it off the list of code without any"
    elif [ "$calls" -eq 0 ]; then
        fail "$binary has no guarded function: built without -fstack-protector-strong?"
    fi
done
[ "$failures" -eq 0 ] && echo "stack_checks_check: ${#binaries[@]} images with the project's guard, all with code to guard guarded"
exit $((failures > 0))
