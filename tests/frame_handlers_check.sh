#!/usr/bin/env bash
# Checks that no installed program or library touches the head of the thread's frame-based exception
# handler list (fs:[0] on 32-bit Windows), which is how an i686 image registers an SEH handler: the images
# are linked with NO_SEH, which promises the loader that none of them ever does. GCC's own unwinding goes
# through DWARF tables; a handler would come from inline assembly or a run-time library linked in.
#   tests/frame_handlers_check.sh HALL_DIR
set -uo pipefail
hall=$(cd "$1" && pwd) || exit 2
objdump=i686-w64-mingw32-objdump

mapfile -t binaries < <(cd "$hall" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | sed 's|^\./||' | sort)
[ "${#binaries[@]}" -ge 7 ] || { echo "frame_handlers_check: expected the host, the tool and five libraries, found: ${binaries[*]}" >&2; exit 1; }

failures=0
for binary in "${binaries[@]}"; do
    listing=$("$objdump" -d --no-show-raw-insn "$hall/$binary") || { echo "frame_handlers_check: cannot disassemble $binary" >&2; exit 1; }
    # The start-up code reads the TEB's self pointer (fs:[0x18]); only offset 0 is the handler list.
    hits=$(grep -E '%fs:0x0([^0-9a-fx]|$)' <<<"$listing")
    if [ -n "$hits" ]; then
        echo "frame_handlers_check: $binary reaches the frame handler list:" >&2
        echo "$hits" >&2
        failures=$((failures + 1))
    fi
    # The flag the check stands for: set on each image.
    characteristics=$("$objdump" -p "$hall/$binary" | awk '$1 == "DllCharacteristics" {print $2}')
    if (( (16#${characteristics:-0} & 0x400) == 0 )); then
        echo "frame_handlers_check: $binary is not marked NO_SEH (DllCharacteristics ${characteristics:-none})" >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "frame_handlers_check: ${#binaries[@]} images, none registers a frame handler"
exit $((failures > 0))
