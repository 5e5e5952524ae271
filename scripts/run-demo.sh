#!/usr/bin/env bash
# Runs the hall installed by the build in BUILD_DIR, headless under Wine, and prints what happened.
#
#   scripts/run-demo.sh BUILD_DIR intact    the hall as installed: no prompt, an empty trust log
#   scripts/run-demo.sh BUILD_DIR damaged   one byte of Common\Scribo.dll's code changed first: the
#                                           prompt is answered, the trust log has the line, and
#                                           RevuvIrezSeal verify names the damaged file
#   scripts/run-demo.sh BUILD_DIR visible   the hall as installed, windows on $DISPLAY until closed
set -euo pipefail
build=$(cd "$1" && pwd)
mode=${2:-intact}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
run=$source_dir/cmake/wine-run.sh

if [ "$mode" = visible ]; then
    # A prefix of its own that keeps Wine's display driver, so the windows appear on $DISPLAY.
    export REVUVIREZ_WINEPREFIX=${REVUVIREZ_WINEPREFIX:-$build/wineprefix-desktop}
    export REVUVIREZ_HEADLESS=0
fi

hall=$build/demo-$mode/hall
appdata=$build/demo-$mode/AppData
rm -rf "$build/demo-$mode"
mkdir -p "$build/demo-$mode"
cmake --install "$build" --prefix "$hall" >/dev/null
win() { "$run" winepath -w "$1" | tr -d '\r'; }

echo "== RevuvIrez hall demo ($mode): $(win "$hall")"
case "$mode" in
    intact)
        "$run" "$build/bin/HallDemo.exe" "$(win "$hall")" --appdata "$(win "$appdata")" -- -autoclose=2500 Welcome to the hall
        ;;
    damaged)
        "$run" "$build/bin/HallDemo.exe" "$(win "$hall")" --appdata "$(win "$appdata")" --answer cancel \
            --damage 'Common\Scribo.dll' -- -autoclose=2500 Welcome to the hall
        echo "== RevuvIrezSeal verify --dir $(win "$hall")"
        "$run" "$hall/RevuvIrezSeal.exe" verify --dir "$(win "$hall")" || true
        ;;
    visible)
        # A prompt, should one show, waits for the person at the display.
        "$run" "$build/bin/HallDemo.exe" "$(win "$hall")" --appdata "$(win "$appdata")" --answer none \
            -- Welcome to the hall
        ;;
    *)
        echo "run-demo.sh: unknown mode $mode (intact, damaged or visible)" >&2
        exit 2
        ;;
esac
