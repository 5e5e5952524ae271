#!/usr/bin/env bash
# Makes the hall's installer from the build's install tree four times, as the build does: two unsigned
# and two signed with a throwaway certificate at a fixed signing time, each pair in folders of their own.
# Each pair must be byte-identical; osslsigncode must accept the signed installer and the uninstaller it
# installs (a program of its own, signed as makensis writes it), and reject an unsigned one.
#   tests/installer_check.sh BUILD_DIR MAKENSIS BUILD_INSTALLER_SCRIPT TREE SETTINGS_MERGE
#
# Everything made for the check stays in BUILD_DIR/installer-check for a look after a failure.
set -uo pipefail
build=$(cd "$1" && pwd) || exit 2
makensis=$2
script=$3
tree=$4
settings_merge=$5
run=$(cd "$(dirname "$0")/.." && pwd)/cmake/wine-run.sh
# Wine runs in the build's own prefix, which wine-run.sh finds from the current folder.
cd "$build" || exit 2
work=$build/installer-check
rm -rf "$work"
mkdir -p "$work"

failures=0
fail() {
    echo "installer_check: $*" >&2
    failures=$((failures + 1))
}
must() { "$@" || { echo "installer_check: failed: $*" >&2; exit 1; }; }

must openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=RevuvIrez throwaway code signing" \
    -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
    -keyout "$work/key.pem" -out "$work/certificate.pem" 2>/dev/null
# The signing key as a PKCS#12 file, its password in a file of its own, as a release machine keeps it.
printf 'throwaway-password\n' >"$work/password.txt"
must openssl pkcs12 -export -in "$work/certificate.pem" -inkey "$work/key.pem" -out "$work/signing.p12" \
    -passout file:"$work/password.txt"

# make NAME [SIGNING SETTINGS]: an installer into work/NAME. (makensis warns of a plain "setup.exe": the
# platform applies compatibility shims to programs of that name.)
setup=RevuvIrezHall-1.2.3-setup.exe
make() {
    local name=$1
    shift
    must cmake -DMAKENSIS="$makensis" -DTREE="$tree" -DVERSION=1.2.3 \
        -DOUTPUT="$work/$name/$setup" -DWORK="$work/$name" \
        -DSETTINGS_MERGE="$settings_merge" "$@" -P "$script" >"$work/$name.log" 2>&1
}
make plain-a
make plain-second
signing=(-DOSSLSIGNCODE="$(command -v osslsigncode)" -DSIGN_PKCS12="$work/signing.p12"
    -DSIGN_PASSWORD_FILE="$work/password.txt" -DSIGN_TIME=1767225600)
make signed-a "${signing[@]}"
make signed-second "${signing[@]}"

for kind in plain signed; do
    cmp "$work/$kind-a/$setup" "$work/$kind-second/$setup" || fail "two $kind installers of one tree differ"
done
cmp -s "$work/plain-a/$setup" "$work/signed-a/$setup" && fail "the signed installer is the unsigned one"

verify() { osslsigncode verify -CAfile "$work/certificate.pem" -in "$1" >"$work/verify.log" 2>&1; }
verify "$work/plain-a/$setup" && fail "osslsigncode accepts the unsigned installer"
verify "$work/signed-a/$setup" || { cat "$work/verify.log" >&2; fail "osslsigncode rejects the signed installer"; }
# The settings merge that the installer carries and runs is the signed copy.
verify "$work/signed-a/RevuvIrezSettingsMerge.exe" ||
    { cat "$work/verify.log" >&2; fail "osslsigncode rejects the settings merge the installer carries"; }

# The uninstaller is inside the installer: install to get it (from a path without blanks, through cmd,
# which passes /D= as written), then uninstall. Its exit code is the uninstall's; its copy in %TEMP%
# removes the uninstaller and the hall's folder just after the first process has ended.
hall=$work/hall
windows_hall=$("$run" winepath -w "$hall" | tr -d '\r')
must "$run" cmd /c "$("$run" winepath -w "$work/signed-a/$setup" | tr -d '\r') /S /D=$windows_hall"
if [ -f "$hall/Uninstall.exe" ]; then
    verify "$hall/Uninstall.exe" || { cat "$work/verify.log" >&2; fail "osslsigncode rejects the uninstaller"; }
    must "$run" cmd /c "$windows_hall\\Uninstall.exe /S"
    for _ in $(seq 100); do
        [ -e "$hall" ] || break
        sleep 0.1
    done
    if [ -e "$hall" ]; then
        fail "the uninstaller left $(cd "$hall" && find . -mindepth 1 | tr '\n' ' ')"
        rm -rf "$hall"
    fi
else
    fail "the signed installer installed no uninstaller into $hall"
fi

[ "$failures" -eq 0 ] && echo "installer_check: identical pairs, signed installer and uninstaller accepted"
exit $((failures > 0))
