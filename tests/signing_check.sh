#!/usr/bin/env bash
# Signs the installed hall's programs and libraries with Authenticode, before or after sealing, and
# checks that the hall is intact to the host and to the sealing tool and that the signatures hold.
#   tests/signing_check.sh BUILD_DIR seal-then-sign|sign-then-seal
#
# The certificate is a throwaway one, made here for code signing and trusted as its own CA. The hall
# and everything made for the check stay in BUILD_DIR/signing-ORDER for a look after a failure.
set -uo pipefail
build=$(cd "$1" && pwd) || exit 2
order=$2
case "$order" in
    seal-then-sign | sign-then-seal) ;;
    *) echo "usage: tests/signing_check.sh BUILD_DIR seal-then-sign|sign-then-seal" >&2; exit 2 ;;
esac
run=$(cd "$(dirname "$0")/.." && pwd)/cmake/wine-run.sh
# Wine runs in the build's own prefix, which wine-run.sh finds from the current folder.
cd "$build" || exit 2
work=$build/signing-$order
hall=$work/hall
rm -rf "$work"
mkdir -p "$work/unsigned" "$work/AppData"

failures=0
fail() {
    echo "signing_check: $*" >&2
    failures=$((failures + 1))
}
# A step that the rest depends on.
must() { "$@" || { echo "signing_check: failed: $*" >&2; exit 1; }; }
win() { "$run" winepath -w "$1" | tr -d '\r'; }
# The tool takes a REVUVIREZ_MANIFEST_KEY of the environment before the key it was built with, which the
# installed host reads: the shell's own is not passed on.
seal_tool() { env -u REVUVIREZ_MANIFEST_KEY "$run" "$hall/RevuvIrezSeal.exe" "$@" | tr -d '\r'; }

must openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=RevuvIrez throwaway code signing" \
    -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
    -keyout "$work/key.pem" -out "$work/certificate.pem" 2>/dev/null

must cmake --install "$build" --prefix "$hall" >/dev/null
must cp "$hall/RevuvIrezSeal.dat" "$work/unsigned/RevuvIrezSeal.dat"
must cp "$hall/Chess/GameSeal.dat" "$work/unsigned/GameSeal.dat"
mapfile -t binaries < <(cd "$hall" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | sed 's|^\./||' | sort)
[ "${#binaries[@]}" -ge 7 ] || fail "expected the host, the tool and five libraries, found: ${binaries[*]}"

sign_all() {
    local file
    for file in "${binaries[@]}"; do
        must cp "$hall/$file" "$work/unsigned/$(basename "$file")"
        must osslsigncode sign -certs "$work/certificate.pem" -key "$work/key.pem" -n "RevuvIrez Hall" -h sha256 \
            -in "$hall/$file" -out "$hall/$file.signed" >/dev/null
        must mv "$hall/$file.signed" "$hall/$file"
        cmp -s "$hall/$file" "$work/unsigned/$(basename "$file")" && fail "$file is unchanged by signing"
    done
}

# The paths a manifest lists, as its dump gives them after the entry point and the digest.
listed() { seal_tool dump --file "$(win "$1")" | sed -n 's/^[0-9a-f]\{8\} [0-9a-f]\{32\} //p'; }

# Seals the hall again as the install step does, from the files as they now are.
seal_all() {
    mapfile -t hall_files < <(listed "$work/unsigned/RevuvIrezSeal.dat")
    mapfile -t game_files < <(listed "$work/unsigned/GameSeal.dat")
    must seal_tool create --deterministic --dir "$(win "$hall")" --tag RevuvIrez "${hall_files[@]}" >/dev/null
    must seal_tool create --deterministic --dir "$(win "$hall/Chess")" --tag Chess \
        --out "$(win "$hall/Chess/GameSeal.dat")" "${game_files[@]}" >/dev/null
}

if [ "$order" = seal-then-sign ]; then
    sign_all
else
    # Signed first, then sealed: the manifests come out as they did from the unsigned files, because
    # they describe only the code section and the entry point, which signing leaves alone.
    sign_all
    seal_all
    cmp -s "$hall/RevuvIrezSeal.dat" "$work/unsigned/RevuvIrezSeal.dat" ||
        fail "the hall manifest of the signed files differs from the unsigned files' one"
    cmp -s "$hall/Chess/GameSeal.dat" "$work/unsigned/GameSeal.dat" ||
        fail "the game manifest of the signed files differs from the unsigned files' one"
fi

for file in "${binaries[@]}"; do
    if ! result=$(osslsigncode verify -CAfile "$work/certificate.pem" -in "$hall/$file" 2>&1); then
        printf '%s\n' "$result" >&2
        fail "osslsigncode does not accept the signature of $file"
    fi
done

# What the host checks: the hall manifest's four libraries and the game's one. The two programs are in
# no manifest, and the installed policy file leaves them out, so the signed hall passes --strict.
verify_output=$(seal_tool verify --hall "$(win "$hall")" --strict) || fail "RevuvIrezSeal verify --hall --strict failed"
printf '%s\n' "$verify_output"
[ "$(grep -c '^[A-Za-z]*: OK ' <<<"$verify_output")" -eq 5 ] || fail "expected five OK lines from verify"
grep -Ev '^[A-Za-z]*: (OK|UNLISTED) ' <<<"$verify_output" | grep -q . && fail "verify reported other lines"

demo_output=$("$run" "$build/bin/HallDemo.exe" "$(win "$hall")" --appdata "$(win "$work/AppData")" \
    -- -autoclose=1500 Signed | tr -d '\r') || fail "HallDemo failed"
printf '%s\n' "$demo_output"
grep -qx 'HallDemo: the hall ended with exit code 0' <<<"$demo_output" || fail "the hall did not end cleanly"
grep -qx '\[debugger\] Kickoff: window "RevuvIrez Hall" shows "Command line: -autoclose=1500 Signed"' \
    <<<"$demo_output" || fail "the start-up component did not run"
grep -q '^\[prompt\]' <<<"$demo_output" && fail "the signed hall showed the damaged-files prompt"
grep -qx '\[trust log\] (empty)' <<<"$demo_output" || fail "the trust log is not empty"

[ "$failures" -eq 0 ] && echo "signing_check: $order: signed, intact, no prompt"
exit $((failures > 0))
