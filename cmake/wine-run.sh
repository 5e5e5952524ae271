#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own prefix.
#
# The prefix is REVUVIREZ_WINEPREFIX when set, otherwise "wineprefix" in the build folder (the nearest
# folder above the current one that holds a CMakeCache.txt). It is created once, under a lock, because
# ctest starts tests in parallel. The null graphics driver lets windows and message boxes work without
# a display; REVUVIREZ_HEADLESS=0 at creation keeps the prefix's driver as it is for a desktop session.
set -euo pipefail

find_build_dir() {
    local dir
    dir=$(pwd -P)
    while [ "$dir" != "/" ]; do
        if [ -f "$dir/CMakeCache.txt" ]; then
            printf '%s\n' "$dir"
            return 0
        fi
        dir=$(dirname "$dir")
    done
    return 1
}

prefix=${REVUVIREZ_WINEPREFIX:-}
if [ -z "$prefix" ]; then
    if build_dir=$(find_build_dir); then
        prefix=$build_dir/wineprefix
    else
        prefix=${XDG_CACHE_HOME:-$HOME/.cache}/revuvirez/wineprefix
    fi
fi
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# The prefix never needs Mono or Gecko; without this wineboot would offer to install them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}

if [ ! -f "$prefix/.revuvirez-ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/.revuvirez-ready" ]; then
            wineboot -i >/dev/null 2>&1
            if [ "${REVUVIREZ_HEADLESS:-1}" != "0" ]; then
                wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
            fi
            wineserver -w
            touch "$prefix/.revuvirez-ready"
        fi
    ) 9>"$prefix.lock"
fi

exec wine "$@"
