#!/usr/bin/env bash
# Builds the source tree again in a folder whose path holds blanks, Cyrillic and Chinese, signed with a
# throwaway certificate whose files lie in such a folder too, and checks the chain a release build runs:
# the build, "cmake --install" into another such folder, and the installer target, each tree signed in
# every program and library and sealed (verify --hall --strict), the installer signed. Then the installer
# target is built again: with nothing changed it leaves the signed tree and the installer as they are,
# byte for byte; with a file of the hall's configuration changed it lays the tree out anew, signed again.
#   tests/odd_folder_check.sh SOURCE_DIR
#
# The sources are the working tree's files that git knows (committed or not). Everything stays in a
# folder below TMPDIR, named on failure, and goes on success. CMAKE_BUILD_PARALLEL_LEVEL limits the
# build's jobs (8 unless set).
set -uo pipefail
source_dir=$(cd "$1" && pwd) || exit 2
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-8}
# Wine maps a non-ASCII Unix path to a Windows one only under a UTF-8 locale.
export LC_ALL=C.UTF-8
unset REVUVIREZ_WINEPREFIX

base=$(mktemp -d "${TMPDIR:-/tmp}/x y.XXXXXX") || exit 2
work="$base/Проверка 测试"
src="$work/src"
build="$src/build"
keys="$work/ключ 密钥"
hall="$work/Установка 安装/hall"
tree="$build/installer/hall"
mkdir -p "$src" "$keys"

failures=0
fail() {
    echo "odd_folder_check: $*" >&2
    failures=$((failures + 1))
}
finish() {
    [ -d "$build/wineprefix" ] && WINEPREFIX="$build/wineprefix" wineserver -k 2>/dev/null
    if [ "$failures" -eq 0 ]; then
        rm -rf "$base"
        echo "odd_folder_check: built, installed, signed and sealed in $work"
    else
        echo "odd_folder_check: everything is kept in $work" >&2
    fi
    exit $((failures > 0))
}
# A step that the rest depends on; its output goes to LOG, shown when it fails.
must() {
    local log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        fail "failed: $*"
        finish
    fi
}

(cd "$source_dir" && git ls-files -z | while IFS= read -r -d '' file; do
    [ -f "$file" ] && printf '%s\0' "$file"
done) | tar -C "$source_dir" --null -T - -cf - | tar -C "$src" -xf - || { fail "cannot copy the sources"; finish; }

must "$work/openssl.log" openssl req -x509 -newkey rsa:2048 -nodes -days 2 \
    -subj "/CN=RevuvIrez throwaway code signing" -addext extendedKeyUsage=codeSigning \
    -addext keyUsage=digitalSignature -keyout "$keys/key.pem" -out "$keys/certificate.pem"

cd "$src" || exit 2
must "$work/configure.log" cmake --preset default -DREVUVIREZ_BUILD_TESTS=OFF \
    -DREVUVIREZ_SIGN_CERT="$keys/certificate.pem" -DREVUVIREZ_SIGN_KEY="$keys/key.pem"
must "$work/build.log" cmake --build "$build"
must "$work/install.log" cmake --install "$build" --prefix "$hall"
must "$work/installer.log" cmake --build "$build" --target installer
setup=$(find "$build" -maxdepth 1 -name 'RevuvIrezHall-*-setup.exe')
[ -f "$setup" ] || { fail "the installer target made no installer in $build"; finish; }

run="$src/cmake/wine-run.sh"
win() { "$run" winepath -w "$1" | tr -d '\r'; }
# Every program and library of the hall signed, and the hall sealed and intact to the sealing tool.
check_hall() {
    local folder=$1 file count=0 output
    while IFS= read -r -d '' file; do
        count=$((count + 1))
        osslsigncode verify -CAfile "$keys/certificate.pem" -in "$file" >/dev/null 2>&1 || fail "not signed: $file"
    done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
    [ "$count" -ge 7 ] || fail "expected the host, the tool and five libraries in $folder, found $count"
    if ! output=$("$run" "$folder/RevuvIrezSeal.exe" verify --hall "$(win "$folder")" --strict 2>&1); then
        printf '%s\n' "$output" >&2
        fail "RevuvIrezSeal verify --hall --strict fails on $folder"
    fi
}
check_hall "$hall"
check_hall "$tree"
osslsigncode verify -CAfile "$keys/certificate.pem" -in "$setup" >/dev/null 2>&1 || fail "the installer is not signed"

# The installer target again, nothing changed: the same tree and installer, not laid out or signed anew.
snapshot() { (cd "$tree" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum) && sha256sum "$setup"; }
snapshot >"$work/before.txt"
must "$work/installer-again.log" cmake --build "$build" --target installer
snapshot >"$work/after.txt"
cmp -s "$work/before.txt" "$work/after.txt" ||
    fail "building the installer again changed it or its tree: $(diff "$work/before.txt" "$work/after.txt" | head -5)"

# A changed file of the hall's configuration lays the tree out anew, and the new tree is signed too.
printf '; changed\n' >>"$src/config/hall/Chess/Chess.ini"
must "$work/installer-changed.log" cmake --build "$build" --target installer
tail -n 1 "$tree/Chess/Chess.ini" | grep -qx '; changed' || fail "the changed configuration did not reach the tree"
check_hall "$tree"
finish
