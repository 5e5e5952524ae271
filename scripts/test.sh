#!/usr/bin/env bash
# Installs what is missing, builds everything from nothing in build/ and runs every test under Wine,
# then builds the native fuzz targets, replays their regression inputs and fuzzes each for a bounded
# time (scripts/fuzz.sh; FUZZ_SECONDS sets the time per target).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default
cmake --build --preset default
ctest --preset default
bash scripts/fuzz.sh
