# Sourced by the benchmark scripts, after they set "here" (the source tree) and "build" (the build
# folder): the benchmarks' own Wine prefix (REVUVIREZ_WINEPREFIX, by default wineprefix-bench in the
# build folder), made ready, with its server kept running for the whole benchmark so that no timed run
# pays for starting it; "run" is the Wine runner and "work" a folder of the run's own, removed with the
# server at the end.
export REVUVIREZ_WINEPREFIX=${REVUVIREZ_WINEPREFIX:-$build/wineprefix-bench}
run=$here/cmake/wine-run.sh
"$run" cmd /c exit 0 >/dev/null 2>&1
export WINEPREFIX=$REVUVIREZ_WINEPREFIX WINEDEBUG=-all
wineserver -p &
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k' EXIT
