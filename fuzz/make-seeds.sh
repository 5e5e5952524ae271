#!/usr/bin/env bash
# Rewrites fuzz/seeds/ from real inputs: the DLLs of the Windows build (build/bin), the manifests sealed
# at install (build/hall) and one more sealed here by the sealing tool under Wine, the decrypted bodies
# of all three, and small texts as the host reads them. Run after "cmake --build --preset default" and
# a configured fuzz build (scripts/fuzz.sh makes one); then commit what changed.
#
# Seeds stay small: a DLL is kept up to the end of its .text raw data when that is within 8 KiB
# (headers, section table and code section whole, so the analysis succeeds), else its first KiB.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
fuzz_build=${FUZZ_BUILD_DIR:-build-fuzz}
seeds=fuzz/seeds
for needed in "$build/bin/Chess.dll" "$build/hall/RevuvIrezSeal.dat" "$build/hall/Chess/GameSeal.dat" \
    "$fuzz_build/bin/seed_tool"; do
    if [ ! -e "$needed" ]; then
        echo "make-seeds: $needed is missing: build the Windows tree and the fuzz tree first" >&2
        exit 1
    fi
done

rm -rf "$seeds"
mkdir -p "$seeds"/{decrypt_manifest,manifest_body,pe_image,game_dir_config,trust_lookup_key,parse_level} \
    "$seeds"/{extract_switch_name,trim_component_value,join_with_file_dir}

# Manifests: the two sealed at install, and one with a longer, deeper and non-ASCII path.
cp "$build/hall/RevuvIrezSeal.dat" "$seeds/decrypt_manifest/sealed-hall.dat"
cp "$build/hall/Chess/GameSeal.dat" "$seeds/decrypt_manifest/sealed-game.dat"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Games/Échecs de salon/Bin"
cp "$build/bin/Chess.dll" "$work/Games/Échecs de salon/Bin/Chess.dll"
cp "$build/bin/PESample.dll" "$work/PESample.dll"
REVUVIREZ_WINEPREFIX=${REVUVIREZ_WINEPREFIX:-$PWD/$build/wineprefix} bash cmake/wine-run.sh \
    "$build/hall/RevuvIrezSeal.exe" create --dir "Z:$work" --tag "Échecs" --out "Z:$work/GameSeal.dat" \
    "Games/Échecs de salon/Bin/Chess.dll" PESample.dll >/dev/null
cp "$work/GameSeal.dat" "$seeds/decrypt_manifest/sealed-nested.dat"
"$fuzz_build/bin/seed_tool" check "$seeds"/decrypt_manifest/sealed-*.dat
for sealed in "$seeds"/decrypt_manifest/sealed-*.dat; do
    name=$(basename "$sealed" .dat)
    cp "$sealed" "$seeds/manifest_body/$name.dat"
    "$fuzz_build/bin/seed_tool" body "$sealed" "$seeds/manifest_body/body-${name#sealed-}.bin"
done

# Libraries.
for dll in "$build"/bin/{Chess,PESample,Kickoff,Scribo,MorixFact,fabrik2}.dll; do
    code_end=$("$fuzz_build/bin/seed_tool" code-end "$dll")
    keep=1024
    if [ "$code_end" -le 8192 ]; then
        keep=$code_end
    fi
    head -c "$keep" "$dll" >"$seeds/pe_image/$(basename "$dll" .dll)-$keep.bin"
done

# Texts as UTF-16LE, the way the INI service and the file system hand them over.
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
# A capacity byte (255 stands for 260, 254 for 10) in front of the texts.
with_capacity() { printf "\\$(printf '%03o' "$1")"; }

cp config/hall/config.ini "$seeds/game_dir_config/demo-config.ini"
printf 'ConfPath=E:\\\\Games\\\\Chess\\\\Chess.ini\r\nConfPath=E:\\Games\\CHESS\\c.ini\r\n' \
    >"$seeds/game_dir_config/absolute-crlf.ini"
printf 'ConfPath=\\Games\\Chess\\c.ini\nConfPath=Games\\Chess\\c.ini\nconfpath=x\\y.ini\n ConfPath=a\\b.ini\nConfPath=nothing' \
    >"$seeds/game_dir_config/forms.ini"

utf16 'Z:\tmp\hall\Common\Scribo.dll' >"$seeds/trust_lookup_key/plain.bin"
utf16 'C:\\Games\\.\Hall\\\MorixFact.DLL' >"$seeds/trust_lookup_key/doubled.bin"
utf16 '\\srv\share\.\.\Échecs\Chess.dll' >"$seeds/trust_lookup_key/unc.bin"

for word in Trace KEYTRACE warning Error None traces; do
    utf16 "$word" >"$seeds/parse_level/$word.bin"
done

utf16 'Kickoff=KeyTrace' >"$seeds/extract_switch_name/kickoff.bin"
utf16 'a=b=c' >"$seeds/extract_switch_name/two-equals.bin"
utf16 'my switch=Error' >"$seeds/extract_switch_name/blank.bin"
utf16 "$(printf 'n%.0s' {1..63})=Trace" >"$seeds/extract_switch_name/name63.bin"

{ with_capacity 255; utf16 ' 	MorixFact.dll  '; } >"$seeds/trim_component_value/dll.bin"
{ with_capacity 254; utf16 '1 '; } >"$seeds/trim_component_value/switch.bin"
{ with_capacity 255; utf16 'C:\Program Files\Hall\MorixFact.dll'; } >"$seeds/trim_component_value/inner-blank.bin"

{ with_capacity 255; utf16 'Z:\tmp\hall\Morix.ini'; printf '\0\0'; utf16 'Common\MorixFact.dll'; } \
    >"$seeds/join_with_file_dir/relative.bin"
{ with_capacity 255; utf16 'Z:\tmp\hall/conf/Morix.ini'; printf '\0\0'; utf16 'D:\Other\Morix.ini'; } \
    >"$seeds/join_with_file_dir/absolute.bin"
{ with_capacity 24; utf16 'Morix.ini'; printf '\0\0'; utf16 ' 	'; } >"$seeds/join_with_file_dir/blank.bin"

du -sh "$seeds"/* | sed 's/^/make-seeds: /'
