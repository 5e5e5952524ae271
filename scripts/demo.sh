#!/usr/bin/env bash
# Builds the hall, installs it into build/demo-hall and runs it under Wine, printing what the host does.
#
#   scripts/demo.sh            headless: the start-up component closes its window by itself
#   scripts/demo.sh --visible  on a desktop with a display: the window stays until you close it
set -euo pipefail
cd "$(dirname "$0")/.."

visible=0
[ "${1:-}" = "--visible" ] && visible=1

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
rm -rf build/demo-hall
cmake --install build --prefix build/demo-hall >/dev/null

run=cmake/wine-run.sh
if [ "$visible" = 1 ]; then
    # A prefix of its own that keeps Wine's display driver, so the windows appear on $DISPLAY.
    export REVUVIREZ_WINEPREFIX=${REVUVIREZ_WINEPREFIX:-$PWD/build/wineprefix-desktop}
    export REVUVIREZ_HEADLESS=0
fi
hall=$("$run" winepath -w "$PWD/build/demo-hall" | tr -d '\r')

echo "== RevuvIrez hall demo: $hall"
if [ "$visible" = 1 ]; then
    "$run" build/bin/HallDemo.exe "$hall" Welcome to the hall
else
    "$run" build/bin/HallDemo.exe "$hall" -autoclose=2000 Welcome to the hall
fi
