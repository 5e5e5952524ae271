#!/usr/bin/env bash
# Installs what is missing, builds everything from nothing and runs every test: first the native fuzz
# targets (scripts/fuzz.sh: replays their regression inputs and fuzzes each for a bounded time, set by
# FUZZ_SECONDS), then the Windows build in build/ and its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/fuzz.sh
cmake --preset default
cmake --build --preset default
ctest --preset default
