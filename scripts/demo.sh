#!/usr/bin/env bash
# Builds the hall from nothing, installs it and runs it under Wine, printing what the host does: its
# debugger output, the damaged-files prompt if one shows, the log library's records and the trust log.
#
#   scripts/demo.sh            the intact, sealed hall, headless
#   scripts/demo.sh --damaged  the same hall with one byte of Common\Scribo.dll's code changed
#   scripts/demo.sh --visible  on a desktop with a display: the hall's window stays until you close it
set -euo pipefail
cd "$(dirname "$0")/.."

mode=intact
case "${1:-}" in
    "") ;;
    --damaged) mode=damaged ;;
    --visible) mode=visible ;;
    *) echo "usage: scripts/demo.sh [--damaged|--visible]" >&2; exit 2 ;;
esac

bash scripts/setup.sh
cmake --preset default >/dev/null
# The hall and the demo's runner alone: the tests and the installer are the test command's.
cmake --build --preset default --target demo >/dev/null
exec bash scripts/run-demo.sh build "$mode"
