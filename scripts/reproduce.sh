#!/usr/bin/env bash
# Builds one commit twice from nothing, in two temporary folders of different names, one build after
# the other, installs each build's hall and its debug files, builds each one's installer, and compares
# the two trees and the two installers byte for byte. Both builds sign, as a release build does, with one
# throwaway certificate made here with openssl (its key's password in a file) and the commit's time as
# the signing time and the binaries' time stamp; each signature is checked against the certificate.
# Prints each file that differs or that only one tree has, and exits 1 when there is any; 0 when the
# trees are identical.
#
#   scripts/reproduce.sh [--preset NAME] [--keep] [COMMIT]
#
# COMMIT defaults to HEAD (what is committed, not the working tree). --preset picks the configure preset
# (default "default"; "clang" for the clang build). --keep leaves the two folders behind for a closer
# look. CMAKE_BUILD_PARALLEL_LEVEL limits the build's jobs, as for any CMake build.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=default
keep=0
commit=HEAD
while [ $# -gt 0 ]; do
    case "$1" in
        --preset) preset=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "reproduce.sh: unknown option $1" >&2; exit 2 ;;
        *) commit=$1; shift ;;
    esac
done
bash scripts/setup.sh

revision=$(git rev-parse --verify "$commit^{commit}")

work=$(mktemp -d "${TMPDIR:-/tmp}/revuvirez-reproduce.XXXXXX")
cleanup() {
    # Each build ran its tools in a Wine prefix of its own; its server goes before the folder does.
    for prefix in "$work"/*/wineprefix; do
        [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
    done
    if [ "$keep" = 1 ]; then
        echo "reproduce: the builds are kept in $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

# The throwaway signing certificate, for code signing and trusted as its own CA in the check below; the
# key in a PKCS#12 file whose password is in a file, as a release machine keeps them.
signing=$work/signing
mkdir -p "$signing"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=RevuvIrez throwaway code signing" \
    -addext extendedKeyUsage=codeSigning -addext keyUsage=digitalSignature \
    -keyout "$signing/key.pem" -out "$signing/certificate.pem" 2>/dev/null
openssl rand -hex 16 >"$signing/password.txt"
openssl pkcs12 -export -in "$signing/certificate.pem" -inkey "$signing/key.pem" -out "$signing/signing.p12" \
    -passout file:"$signing/password.txt"
epoch=$(git log -1 --format=%ct "$revision")

# Runs a command with its output in LOG, which is shown when the command fails.
logged() {
    local log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "reproduce: failed: $* (the whole output is in $log)" >&2
        keep=1
        return 1
    fi
}

# One build of the commit in FOLDER: its own copy of the sources, its own build folder (the preset's,
# below the sources) and Wine prefix (FOLDER/wineprefix, where the install step runs the sealing tool);
# the hall installed into FOLDER/tree/hall, the debug files into FOLDER/tree/debug and the installer
# copied into FOLDER/tree/installer.
build_once() {
    local folder=$1 build
    export REVUVIREZ_WINEPREFIX=$folder/wineprefix
    mkdir -p "$folder/src"
    git archive --format=tar "$revision" | tar -x -C "$folder/src"
    cd "$folder/src"
    logged "$folder/configure.log" cmake --preset "$preset" -DREVUVIREZ_BUILD_TESTS=OFF \
        -DREVUVIREZ_SOURCE_DATE_EPOCH="$epoch" -DREVUVIREZ_SIGN_PKCS12="$signing/signing.p12" \
        -DREVUVIREZ_SIGN_PASSWORD_FILE="$signing/password.txt"
    build=$(sed -n 's/^-- Build files have been written to: //p' "$folder/configure.log")
    logged "$folder/build.log" cmake --build "$build"
    logged "$folder/install.log" cmake --install "$build" --prefix "$folder/tree/hall"
    logged "$folder/install-debug.log" cmake --install "$build" --component debug --prefix "$folder/tree/debug"
    logged "$folder/installer.log" cmake --build "$build" --target installer
    mkdir -p "$folder/tree/installer"
    cp "$build"/RevuvIrezHall-*-setup.exe "$folder/tree/installer/"
    cd - >/dev/null
}

# The two folders' names differ in length too, so that no path of the build folder can hide in
# padding.
first=$work/a
second=$work/second-build
started=$(date +%s)
echo "reproduce: building $revision with preset $preset in $first"
build_once "$first"
echo "reproduce: building it again in $second"
build_once "$second"
echo "reproduce: both builds took $(($(date +%s) - started)) s"

listing() { (cd "$1" && find . -type f | LC_ALL=C sort); }
differ=0
while IFS= read -r file; do
    if [ ! -f "$first/tree/$file" ]; then
        echo "only in the second build: ${file#./}"
        differ=1
    elif [ ! -f "$second/tree/$file" ]; then
        echo "only in the first build: ${file#./}"
        differ=1
    elif ! cmp -s "$first/tree/$file" "$second/tree/$file"; then
        echo "differs: ${file#./}"
        differ=1
    fi
done < <(LC_ALL=C sort -u <(listing "$first/tree") <(listing "$second/tree"))

# Signed they must be, or two unsigned trees would pass as well: every program and library of the hall
# and the installer.
while IFS= read -r file; do
    if ! osslsigncode verify -CAfile "$signing/certificate.pem" -in "$first/tree/$file" >/dev/null 2>&1; then
        echo "not signed: ${file#./}"
        differ=1
    fi
done < <(cd "$first/tree" && find hall installer -type f \( -iname '*.exe' -o -iname '*.dll' \) | LC_ALL=C sort)

# The key's password reaches osslsigncode through its file only: it is in no log of the builds, in no
# cache and in no file the build wrote.
password=$(head -n 1 "$signing/password.txt")
while IFS= read -r file; do
    echo "the signing key's password is in ${file#"$work"/}"
    differ=1
done < <(grep -rlF -- "$password" "$first" "$second" 2>/dev/null || true)

count=$(listing "$first/tree" | wc -l)
if [ "$differ" = 0 ]; then
    echo "reproduce: the two installed trees and installers are identical and signed ($count files)"
fi
exit "$differ"
