#!/usr/bin/env bash
# Installs what is missing, builds everything from nothing and runs every test: first the tree's format
# (scripts/format.sh --check: clang-format with the tree's .clang-format) and the house's static checks
# (scripts/tidy.sh: clang-tidy with the tree's .clang-tidy over the product and the tools), then the native fuzz
# targets (scripts/fuzz.sh: replays their regression inputs and fuzzes each for a bounded time, set by
# FUZZ_SECONDS), then two clean builds of the committed tree compared, with GCC and with clang
# (scripts/reproduce.sh: about a minute and a half each), then the whole Windows tree with clang 19, lld and Control Flow Guard in
# build-clang/ and its tests under Wine, then its audit build in build-clang-audit/ and the tests again
# (scripts/cfg-audit.sh: no call that the guard would refuse), then the Windows build in build/ and its
# tests under Wine. Every Windows build treats warnings as errors here.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/format.sh --check
bash scripts/tidy.sh
bash scripts/fuzz.sh
bash scripts/reproduce.sh
bash scripts/reproduce.sh --preset clang

cmake --preset clang
cmake --build --preset clang
ctest --preset clang

# The same tests against the audit build, whose check routine logs every call that a Windows enforcing
# Control Flow Guard would refuse: any such call fails the run.
cmake --preset clang-audit
cmake --build --preset clang-audit
rm -rf build-clang-audit/cfg-audit
ctest --preset clang-audit
bash scripts/cfg-audit.sh build-clang-audit/cfg-audit

cmake --preset default -DREVUVIREZ_WERROR=ON
cmake --build --preset default
ctest --preset default
