#!/usr/bin/env bash
# Checks the application manifest (RT_MANIFEST, resource 1) of an installed program: the platform's
# activation-context parser takes it, xmllint finds it well-formed, and it holds the entries the
# programs rely on. With "broken" it checks the check itself on BrokenManifest.exe, whose manifest
# has an element left open: both the parser and xmllint must refuse that one. With "versions" it has
# Wine present itself as Windows 7, 8, 8.1 and 10 to OSVersionProbe.exe, which carries the host's
# manifest, and checks the version reported and the host's classification of it.
#   tests/app_manifest_check.sh BUILD_DIR PROGRAM.exe|broken|versions
#
# Windows' loader checks a manifest more strictly than Wine's parser does; that stricter check is not
# made here.
set -uo pipefail
build=$(cd "$1" && pwd) || exit 2
program=$2
run=$(cd "$(dirname "$0")/.." && pwd)/cmake/wine-run.sh
command -v xmllint >/dev/null 2>&1 || { echo "app_manifest_check: xmllint missing (scripts/setup.sh)" >&2; exit 2; }
# Wine runs in the build's own prefix, which wine-run.sh finds from the current folder.
cd "$build" || exit 2
work=$build/app-manifest/${program%.exe}
rm -rf "$work"
mkdir -p "$work"
win() { "$run" winepath -w "$1" | tr -d '\r'; }
probe() { "$run" "$build/bin/ManifestProbe.exe" "$(win "$1")" "$(win "$2")"; }

if [ "$program" = broken ]; then
    probe "$build/bin/BrokenManifest.exe" "$work/manifest.xml"
    status=$?
    [ "$status" -eq 4 ] || { echo "app_manifest_check: the parser took a broken manifest ($status)" >&2; exit 1; }
    if xmllint --noout "$work/manifest.xml" 2>/dev/null; then
        echo "app_manifest_check: xmllint took a broken manifest" >&2
        exit 1
    fi
    exit 0
fi

if [ "$program" = versions ]; then
    # Wine's per-program setting, so that the other tests in the prefix keep their version. Windows 11
    # reports 10.0 as Windows 10 does (Wine has no setting of its own for it). Without the manifest's
    # supportedOS entries, 8.1 and 10 would both report 6.2.
    key='HKCU\Software\Wine\AppDefaults\OSVersionProbe.exe'
    failures=0
    for row in win7:6.1:11 win8:6.2:20 win81:6.3:20 win10:10.0:20; do
        IFS=: read -r setting version code <<<"$row"
        "$run" reg add "$key" /v Version /d "$setting" /f >/dev/null 2>&1 || { echo "app_manifest_check: reg add" >&2; exit 1; }
        got=$("$run" "$build/bin/OSVersionProbe.exe" | tr -d '\r')
        if [ "$got" != "$version $code" ]; then
            echo "app_manifest_check: as $setting: \"$got\", expected \"$version $code\"" >&2
            failures=$((failures + 1))
        fi
    done
    "$run" reg delete "$key" /f >/dev/null 2>&1
    [ "$failures" -eq 0 ]
    exit
fi

must() { "$@" || { echo "app_manifest_check: failed: $*" >&2; exit 1; }; }
must probe "$build/hall/$program" "$work/manifest.xml"
must xmllint --noout "$work/manifest.xml"

failures=0
# The text of an XPath expression over the manifest; elements are matched by namespace and local
# name, because each part of a manifest has a namespace of its own.
value() { xmllint --xpath "$1" "$work/manifest.xml" 2>/dev/null; }
expect() {
    local what=$1 wanted=$2 expression=$3 got
    got=$(value "$expression")
    if [ "$got" != "$wanted" ]; then
        echo "app_manifest_check: $program: $what: \"$got\", expected \"$wanted\"" >&2
        failures=$((failures + 1))
    fi
}
element() { printf "*[local-name()='%s' and namespace-uri()='%s']" "$1" "$2"; }
asm1=urn:schemas-microsoft-com:asm.v1
asm3=urn:schemas-microsoft-com:asm.v3
compatibility=urn:schemas-microsoft-com:compatibility.v1

level="/$(element assembly $asm1)/$(element trustInfo $asm3)/$(element security $asm3)"
level+="/$(element requestedPrivileges $asm3)/$(element requestedExecutionLevel $asm3)"
expect "execution level" "asInvoker" "string($level/@level)"
expect "uiAccess" "false" "string($level/@uiAccess)"

supported="/$(element assembly $asm1)/$(element compatibility $compatibility)"
supported+="/$(element application $compatibility)/$(element supportedOS $compatibility)"
expect "supportedOS entries" 4 "count($supported)"
for release in 7:35138b9a-5d96-4fbd-8e2d-a2440225f93a 8:4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
    8.1:1f676c76-80e1-4239-95bb-83d0f6d0da78 10-and-11:8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    expect "supportedOS of Windows ${release%%:*}" 1 "count($supported[@Id='{${release#*:}}'])"
done

settings="/$(element assembly $asm1)/$(element application $asm3)/$(element windowsSettings $asm3)"
expect "dpiAwareness" "PerMonitorV2" \
    "normalize-space($settings/$(element dpiAwareness http://schemas.microsoft.com/SMI/2016/WindowsSettings))"
expect "dpiAware" "true/pm" \
    "normalize-space($settings/$(element dpiAware http://schemas.microsoft.com/SMI/2005/WindowsSettings))"

controls="/$(element assembly $asm1)/$(element dependency $asm1)/$(element dependentAssembly $asm1)"
controls+="/$(element assemblyIdentity $asm1)[@name='Microsoft.Windows.Common-Controls']"
expect "Common Controls dependency" 1 "count($controls)"
expect "Common Controls version" "6.0.0.0" "string($controls/@version)"
expect "Common Controls key" "6595b64144ccf1df" "string($controls/@publicKeyToken)"
expect "Common Controls type" "win32" "string($controls/@type)"

[ "$failures" -eq 0 ]
