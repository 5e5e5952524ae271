#!/usr/bin/env bash
# create --hall on a hall of 300 games, made here, killed (kill -9 of its Linux process under Wine) at
# points of its run; what verify --hall, repair --hall and the next create make of what it left; two
# runs at once; and a dry run, which writes nothing.
#   tests/seal_interrupt_check.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
run="$(cd "$(dirname "$0")/.." && pwd)/cmake/wine-run.sh"
export REVUVIREZ_WINEPREFIX=${REVUVIREZ_WINEPREFIX:-$build/wineprefix}
# The tool takes a key from the environment too: a key the shell sets is not the run's.
export REVUVIREZ_MANIFEST_KEY=
tool="$build/hall/RevuvIrezSeal.exe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
games=300

failures=0
fail() {
    echo "seal_interrupt_check: $*" >&2
    failures=$((failures + 1))
}

# A pause of 2 ms between two looks at the folder, without a process of its own: a read that times out
# on a pipe that nothing writes.
exec {nap_fd}<> <(:)
nap() { read -rt 0.002 -u "$nap_fd" || :; }

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
# A run of the tool, its lines without the CR that Wine's console writes.
# A run of the tool. One that Wine itself could not start ("wine client error": the new process found
# the server going away after a killed run, which happens now and then) is started again; the tool
# never ran then, and each command here is safe to run twice.
seal() {
    local err status try
    for try in 1 2 3; do
        err=$(mktemp "$work/seal.XXXXXX")
        bash "$run" "$tool" "$@" 2>"$err" | tr -d '\r'
        status=${PIPESTATUS[0]}
        if [ "$try" -lt 3 ] && grep -q '^wine client error' "$err"; then
            rm -f "$err"
            sleep 1
            continue
        fi
        cat "$err" >&2
        rm -f "$err"
        return "$status"
    done
}

# A hall with Common\Scribo.dll and games g1...g300, each with its library and extra.dll.
make_hall() {
    local dir=$1 i
    mkdir -p "$dir/Common" "$dir/Config/Dynamic"
    cp "$build/bin/PESample.dll" "$dir/Common/Scribo.dll"
    {
        echo "[Games]"
        for i in $(seq 1 $games); do echo "ConfPath=g$i\\\\g$i.ini"; done
    } >"$dir/config.ini"
    {
        echo "[FileSignCheck]"
        echo "GameNum=$games"
        for i in $(seq 1 $games); do echo "Game$((i - 1))=g$i"; done
    } >"$dir/Config/Dynamic/AuxClientData.ini"
    for i in $(seq 1 $games); do
        mkdir "$dir/g$i"
        cp "$build/bin/PESample.dll" "$dir/g$i/g$i.dll"
        cp "$build/bin/PESample.dll" "$dir/g$i/extra.dll"
    done
}

# The files a run writes, relative to the hall; the policy file last, as the run writes it.
targets=(RevuvIrezSeal.dat)
for i in $(seq 1 $games); do targets+=("g$i/GameSeal.dat"); done
targets+=(RevuvIrezSeal.ini)

hall=$work/hall
make_hall "$hall"
make_hall "$work/reference"
H=$(windows_path "$hall")
# The old set: every library listed, no policy file. The new one leaves extra.dll out through a pattern,
# so that it changes every game's manifest and writes the policy file. Both with --deterministic, so that
# a run on a copy of the hall gives the new set's bytes to compare with.
new_run=(create --hall "$H" --deterministic --exclude extra.dll)
seal create --hall "$H" --deterministic >/dev/null 2>&1 || fail "the old set cannot be sealed"
seal create --hall "$(windows_path "$work/reference")" --deterministic --exclude extra.dll >/dev/null 2>&1 ||
    fail "the new set cannot be sealed"
mkdir "$work/old" "$work/new"
(cd "$hall" && tar -cf "$work/old.tar" RevuvIrezSeal.dat g*/GameSeal.dat) && tar -xf "$work/old.tar" -C "$work/old"
(cd "$work/reference" && tar -cf - RevuvIrezSeal.dat RevuvIrezSeal.ini g*/GameSeal.dat) | tar -xf - -C "$work/new"

# Whether two files are one in bytes, or both missing.
same() {
    if [ -e "$1" ] || [ -e "$2" ]; then cmp -s "$1" "$2"; fi
}

# Which run every file of the hall is from: "old", "new", or "mixed" with counts.
hall_set() {
    local old=0 new=0 target
    for target in "${targets[@]}"; do
        same "$hall/$target" "$work/old/$target" && old=$((old + 1))
        same "$hall/$target" "$work/new/$target" && new=$((new + 1))
    done
    if [ $old -eq ${#targets[@]} ]; then
        echo old
    elif [ $new -eq ${#targets[@]} ]; then
        echo new
    else
        echo "mixed ($old old, $new new of ${#targets[@]})"
    fi
}

# What a run leaves beside the hall's files: .partial and .previous files, the journal, the lock.
leftovers() {
    find "$hall" \( -name '*.partial' -o -name '*.previous' -o -name 'RevuvIrezSeal.journal' -o \
        -name 'RevuvIrezSeal.lock' \) -printf '%P\n' | sort
}

restore_old() {
    rm -f "$hall/RevuvIrezSeal.ini"
    tar -xf "$work/old.tar" -C "$hall"
}

# The journal's phase: "prepared", "committed", or "none".
journal_phase() {
    local first phase
    if { read -r first && read -r phase; } 2>/dev/null <"$hall/RevuvIrezSeal.journal"; then
        echo "${phase#phase }"
    else
        echo none
    fi
}

# The points to kill the run at: each a condition polled on the hall while the run goes on.
at_first_partial() { [ -e "$hall/RevuvIrezSeal.dat.partial" ]; }
# Midway: every new file written (the policy file's last), and half the games' moved in.
at_midway() { [ -e "$hall/RevuvIrezSeal.ini.partial" ] && [ ! -e "$hall/g$((games / 2))/GameSeal.dat.partial" ]; }
at_commit() { [ "$(journal_phase)" = committed ]; }

# Whether the kill found the run where it was meant to: the state the killed run left.
left_at_first_partial() { [ "$(journal_phase)" = none ] && [ -n "$(find "$hall" -name '*.partial' -print -quit)" ]; }
left_at_midway() {
    local partials
    partials=$(find "$hall" -name 'GameSeal.dat.partial' | wc -l)
    [ -e "$hall/RevuvIrezSeal.ini.partial" ] && [ "$partials" -gt 0 ] && [ "$partials" -lt $games ]
}
left_at_commit() { [ "$(journal_phase)" = committed ]; }

# Starts the new run on the old set, kills it when condition holds, and says whether the run was left as
# meant, with the try that was in tries (up to five, when the run was past that point before the kill
# landed).
kill_at() {
    local condition=$1 attempt pid
    for attempt in 1 2 3 4 5; do
        restore_old
        # Started as wine-run.sh, which becomes the Wine process of the tool: $! is what is killed.
        bash "$run" "$tool" "${new_run[@]}" >/dev/null 2>&1 &
        pid=$!
        while kill -0 "$pid" 2>/dev/null && ! $condition; do nap; done
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        if "left_$condition"; then
            tries=$attempt
            return 0
        fi
        # Missed: let the next try start from a settled hall.
        seal repair --hall "$H" >/dev/null 2>&1
    done
    return 1
}

# After a kill: verify names what was left (exit 1), in text and JSON; recovery settles it; every file
# is then from one run, the expected one, with nothing left beside it, and verify --strict passes.
#   check_kill NAME CONDITION EXPECTED-SET RECOVERY...
check_kill() {
    local name=$1 condition=$2 expected=$3
    shift 3
    if ! kill_at "$condition"; then
        fail "$name: the run was never killed at that point"
        return
    fi
    local left count phase
    left=$(leftovers)
    phase=$(journal_phase)
    count=$(printf '%s\n' "$left" | grep -cv -e '^RevuvIrezSeal.journal$' -e '^RevuvIrezSeal.lock$')
    [ -z "$(printf '%s\n' "$left" | grep -x RevuvIrezSeal.lock)" ] ||
        fail "$name: the lock file of the killed run is left: Wine did not remove it"

    seal verify --hall "$H" >"$work/verify.out" 2>"$work/verify.err"
    [ $? -eq 1 ] || fail "$name: verify --hall did not exit 1 on what the killed run left"
    [ "$(grep -c '^RevuvIrez: LEFTOVER ' "$work/verify.out")" -eq "$count" ] ||
        fail "$name: verify --hall named $(grep -c LEFTOVER "$work/verify.out") leftovers, not $count"
    if [ "$phase" != none ]; then
        grep -qxF "RevuvIrez: UNFINISHED $H\\RevuvIrezSeal.journal" "$work/verify.out" ||
            fail "$name: verify --hall did not name the journal UNFINISHED"
    fi
    grep -q 'repair --hall' "$work/verify.err" || fail "$name: verify --hall did not say how to recover"
    local named=$count
    [ "$phase" = none ] || named=$((count + 1))
    seal verify --hall "$H" --format json >"$work/verify.json" 2>/dev/null
    [ "$(grep -c '"type":"leftover"' "$work/verify.json")" -eq "$named" ] ||
        fail "$name: the JSON lines do not name each leftover and the journal"

    "$@" >"$work/recovery.out" 2>"$work/recovery.err"
    [ $? -eq 0 ] || fail "$name: recovery ($*) failed: $(head -3 "$work/recovery.err")"
    [ "$(hall_set)" = "$expected" ] || fail "$name: after recovery the files are $(hall_set), not all $expected"
    [ -z "$(leftovers)" ] || fail "$name: left after recovery: $(leftovers | head -3 | tr '\n' ' ')"
    seal verify --hall "$H" --strict >"$work/strict.out" 2>&1 ||
        fail "$name: verify --hall --strict fails after recovery: $(grep -v ': OK ' "$work/strict.out" | head -3)"
    echo "seal_interrupt_check: $name (try $tries): killed with $count files beside the hall's" \
        "(journal: $phase); recovered"
}

check_kill "killed at the first .partial" at_first_partial old seal repair --hall "$H"
check_kill "killed midway through the moves" at_midway old seal repair --hall "$H"
check_kill "killed right after the commit point" at_commit new seal repair --hall "$H"
# The next create settles the killed run first (undone, and said), then seals anew.
check_kill "killed midway, then created again" at_midway new seal "${new_run[@]}"
grep -qF "note: undid the interrupted run of $H\\RevuvIrezSeal.journal" "$work/recovery.err" ||
    fail "the next create did not say that it undid the interrupted run"

# Two runs at once: while one holds the lock, a second create and a dry run are refused with exit 3 and
# change nothing; the first ends as if alone.
restore_old
bash "$run" "$tool" "${new_run[@]}" >/dev/null 2>&1 &
first=$!
while kill -0 "$first" 2>/dev/null && [ ! -e "$hall/RevuvIrezSeal.lock" ]; do nap; done
seal create --hall "$H" --exclude 'Other*.dll' >/dev/null 2>"$work/second.err" &
second=$!
seal create --hall "$H" --dry-run >/dev/null 2>"$work/dry.err" &
dry=$!
wait "$second"
second_status=$?
wait "$dry"
dry_status=$?
kill -0 "$first" 2>/dev/null || fail "the first run ended before the others were refused: the check proves nothing"
wait "$first"
[ $? -eq 0 ] || fail "the run that holds the lock failed"
[ $second_status -eq 3 ] || fail "a second create --hall exited $second_status, not 3"
grep -q "the hall is busy: " "$work/second.err" && grep -qF "$H\\RevuvIrezSeal.lock" "$work/second.err" ||
    fail "the second create did not name the lock: $(cat "$work/second.err")"
[ $dry_status -eq 3 ] || fail "a dry run beside a running create exited $dry_status, not 3"
[ "$(hall_set)" = new ] || fail "after two runs at once the files are $(hall_set), not all of the first run"
[ -z "$(leftovers)" ] || fail "left after two runs at once: $(leftovers | head -3 | tr '\n' ' ')"

# A dry run changes no byte and no time of the tree, folders included; on the old set it names every
# file the new run would change, and on what a killed run left what it would settle first.
tree_state() {
    (cd "$hall" && find . -printf '%p %y %s %T@ %C@\n' | sort && find . -type f -print0 | sort -z |
        xargs -0 md5sum)
}
dry_run_check() { # dry_run_check NAME EXPECTED-LINE...
    local name=$1 line
    shift
    local before
    before=$(tree_state)
    sleep 0.05 # a time written anew differs from the one before
    seal "${new_run[@]}" --dry-run >"$work/dry.out" 2>"$work/dry.err"
    local status=$?
    [ $status -eq 0 ] || fail "$name: the dry run exited $status"
    [ "$before" = "$(tree_state)" ] || fail "$name: the dry run changed the tree"
    for line in "$@"; do
        grep -qxF -- "$line" "$work/dry.out" || fail "$name: the dry run did not say: $line"
    done
}
restore_old
dry_run_check "a dry run on the old set" \
    "would write $H\\RevuvIrezSeal.dat (unchanged, 1 file)" \
    "would write $H\\g7\\GameSeal.dat (changed, 1 file)" \
    "would write $H\\RevuvIrezSeal.ini (new)"
[ "$(grep -c '(changed, 1 file)$' "$work/dry.out")" -eq $games ] || fail "the dry run did not name every game's change"
if kill_at at_midway; then
    dry_run_check "a dry run on what a killed run left" \
        "would first settle the interrupted run of $H\\RevuvIrezSeal.journal (undo it)"
else
    fail "the run for the dry run was never killed midway"
fi

# The count is printed, not returned: an exit status wraps at 256.
if [ "$failures" -ne 0 ]; then
    echo "seal_interrupt_check: $failures check(s) failed" >&2
    exit 1
fi
echo "seal_interrupt_check: passed"
