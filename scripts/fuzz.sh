#!/usr/bin/env bash
# Builds the native fuzz targets (fuzz/) with clang, libFuzzer, ASan and UBSan in build-fuzz/, replays
# every committed regression input and seed through the targets, then fuzzes each target for a bounded
# time. Exits non-zero on any crash or broken invariant and says where the input that did it is.
#
#   FUZZ_SECONDS   seconds of fuzzing per target (default 60; 0 only replays)
#   FUZZ_JOBS      targets fuzzed at the same time (default: the number of cores)
#
# Corpora grow in build-fuzz/corpus/<target>, seeded from fuzz/seeds/<target>; inputs that crash land in
# build-fuzz/crashes/<target>/, the fuzzer's output in build-fuzz/logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
build=build-fuzz

# Debian's clang and its run-time libraries (libFuzzer and the sanitizers), only when missing.
need=()
command -v clang++ >/dev/null 2>&1 || need+=(clang)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
if [ ${#need[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    echo "fuzz: installing ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"
read -r -a targets < <(tr ';' ' ' <"$build/targets.txt")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# Seeds sealed under another key would only reach the cipher's failure paths.
if ! "$build/bin/seed_tool" check fuzz/seeds/decrypt_manifest/sealed-*.dat; then
    echo "fuzz: the sealed seeds no longer match the manifest key; rerun fuzz/make-seeds.sh" >&2
    exit 1
fi

# Every regression input through every target, and each target's own seeds through it.
mapfile -t regressions < <(find fuzz/regressions -type f ! -name '.*' ! -name '*.md' 2>/dev/null | sort)
replay_failed=0
for target in "${targets[@]}"; do
    mapfile -t seeds < <(find "fuzz/seeds/$target" -type f 2>/dev/null | sort)
    inputs=("${regressions[@]}" "${seeds[@]}")
    [ ${#inputs[@]} -gt 0 ] || continue
    mkdir -p "$build/logs"
    if ! "$build/bin/$target" "${inputs[@]}" >"$build/logs/$target.replay.log" 2>&1; then
        echo "fuzz: $target failed on a committed input; see $build/logs/$target.replay.log" >&2
        grep -E "^Running: |invariant broken|ERROR: |runtime error" "$build/logs/$target.replay.log" | tail -5 >&2
        replay_failed=1
    fi
done
echo "fuzz: replayed ${#regressions[@]} regression inputs and the seeds through ${#targets[@]} targets"
[ "$replay_failed" -eq 0 ] || exit 1
[ "$seconds" -gt 0 ] || exit 0

fuzz_one() {
    local target=$1
    local corpus="$build/corpus/$target" crashes="$build/crashes/$target" log="$build/logs/$target.log"
    rm -rf "$crashes"
    mkdir -p "$corpus" "$crashes"
    cp -n "fuzz/seeds/$target"/* "$corpus"/ 2>/dev/null || true
    local rc=0
    # The outer limit only guards against a fuzzer that does not stop by itself.
    timeout --kill-after=10 $((seconds * 2 + 60)) "$build/bin/$target" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" \
        >"$log" 2>&1 || rc=$?
    echo "$rc" >"$build/logs/$target.rc"
}

echo "fuzz: ${#targets[@]} targets, ${seconds} s each, ${jobs} at a time"
rm -f "$build"/logs/*.rc
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    fuzz_one "$target" &
done
wait

failed=0
printf '%-22s %12s %8s  %s\n' target executions corpus result
for target in "${targets[@]}"; do
    log="$build/logs/$target.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    corpus=$(find "$build/corpus/$target" -type f | wc -l)
    rc=$(cat "$build/logs/$target.rc" 2>/dev/null || echo missing)
    result=ok
    if [ "$rc" != 0 ]; then
        failed=1
        artifact=$(find "$build/crashes/$target" -type f | head -1)
        result="FAILED (exit $rc): ${artifact:-no input saved}; log $log"
    fi
    printf '%-22s %12s %8s  %s\n' "$target" "${runs:-?}" "$corpus" "$result"
done
if [ "$failed" -ne 0 ]; then
    cat >&2 <<EOF
fuzz: a target crashed or broke an invariant. Reproduce with: $build/bin/<target> <input>
      After the fix, commit the input as fuzz/regressions/<target>/<name> so that every run replays it.
EOF
    exit 1
fi
