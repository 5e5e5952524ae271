#!/usr/bin/env bash
# Times the sealing tool as a whole process, in alternating rounds, and prints each figure's median,
# minimum and maximum in ms with the ratios side by side:
#   1. create from an @LIST of every file of a generated tree of small PE files (100,000 unless
#      SEAL_TIMES_FILES says otherwise) against create --scan of the same tree;
#   2. create --hall and verify --hall on the thousand-library hall of the tests against md5sum over
#      files that hold exactly each library's .text bytes (what the tool digests of it).
#   bench/seal_times.sh ROUNDS [OTHER_REVUVIREZSEAL_EXE]
# With OTHER_REVUVIREZSEAL_EXE (the tool of another build), each of its runs follows the same run of this
# build's, and the ratios of this build to it are printed as well; both must write the same manifests
# (under --deterministic), which the bench checks. The tree, the hall and the .text files are made in a
# fresh folder and removed afterwards; the prefix's server is kept running for the whole bench, so that
# no run pays for its start. Every run reads its files from the system's cache (one run of each first).
set -euo pipefail
rounds=$1
other=${2:-}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${SEAL_TIMES_BUILD:-$here/build}
files=${SEAL_TIMES_FILES:-100000}
. "$here/bench/bench_prefix.sh"
windows() { "$run" winepath -w "$1" | tr -d '\r'; }

tools=("$build/release/RevuvIrezSeal.exe")
names=(this)
if [ -n "$other" ]; then
    tools+=("$(realpath "$other")")
    names+=(other)
fi
key=4142434445464748494a4b4c4d4e4f50 # printable first ten bytes, as every build's key has them

# The tree: folders of a thousand files of 1 KiB each, a PE32 library with a 512-byte .text section
# that holds the file's number, so that no two digests are equal.
echo "seal_times: making $files PE files and the hall" >&2
mkdir "$work/tree"
perl -e '
    my ($root, $count) = @ARGV;
    my $head = "MZ" . ("\0" x 58) . pack("V", 0x40)
        . "PE\0\0" . pack("vvVVVvv", 0x14c, 1, 0, 0, 0, 0xE0, 0x2102)
        . pack("vCCVVVVVV", 0x10b, 0, 0, 0x200, 0, 0, 0x1000, 0x1000, 0x1000)
        . pack("VVVvvvvvvVVVVvvVVVVVV", 0x10000000, 0x1000, 0x200, 6, 1, 0, 0, 6, 1, 0, 0x2000, 0x200,
               0, 2, 0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16) . ("\0" x 128)
        . pack("a8VVVVVVvvV", ".text", 0x200, 0x1000, 0x200, 0x200, 0, 0, 0, 0, 0x60000020);
    $head .= "\0" x (0x200 - length $head);
    open(my $list, ">", "$root.lst") or die;
    for my $n (0 .. $count - 1) {
        my $dir = sprintf("Pack%03d", int($n / 1000));
        mkdir "$root/$dir";
        my $name = sprintf("Lib%05d.dll", $n % 1000);
        open(my $file, ">", "$root/$dir/$name") or die;
        binmode $file;
        print $file $head, pack("V", $n), "\xC3" x 508;
        close $file;
        print $list "$dir\\$name\n";
    }
' "$work/tree" "$files"
"$run" "$build/bin/MakeLibraryHall.exe" "$(windows "$work/hall")" >/dev/null
# Each library's .text bytes as the host's analyzer finds them: the first section whose Characteristics
# hold IMAGE_SCN_CNT_CODE and whose name is ".text" in any case of its letters.
mkdir "$work/text"
find "$work/hall" -type f -print0 | perl -0 -ne '
    chomp; open(my $in, "<", $_) or next; binmode $in; local $/; my $b = <$in>; close $in;
    next if length($b) < 0x40 || substr($b, 0, 2) ne "MZ";
    my $nt = unpack("V", substr($b, 0x3C, 4));
    next if $nt + 0x18 + 0xE0 > length($b) || substr($b, $nt, 4) ne "PE\0\0";
    my $count = unpack("v", substr($b, $nt + 6, 2));
    for my $s (0 .. $count - 1) {
        my $h = $nt + 0x18 + 0xE0 + 40 * $s;
        last if $h + 40 > length($b);
        my ($name, $size, $at, $flags) = unpack("a8 x8 V V x12 V", substr($b, $h, 40));
        next unless ($flags & 0x20) && $name =~ /^\.text\0/i;
        open(my $out, ">", sprintf("'"$work"'/text/%04d.text", $n++)) or die; binmode $out;
        print $out substr($b, $at, $size); close $out; last;
    }'
tree=$(windows "$work/tree")
hall=$(windows "$work/hall")

now_ms() { date +%s%3N; }
timed() { # timed FILE COMMAND...: appends the ms that the command took to FILE
    local file=$1 start
    shift
    start=$(now_ms)
    "$@" >/dev/null 2>&1 || echo "seal_times: $file: exit code $?" >&2
    echo $(($(now_ms) - start)) >>"$work/$file"
}
out() { windows "$work/$1.dat"; }
list_run() { "$run" "$1" create --dir "$tree" --tag Pack --out "$(out "list.$2")" --key "$key" --deterministic "@$tree.lst"; }
scan_run() { "$run" "$1" create --dir "$tree" --tag Pack --scan --out "$(out "scan.$2")" --key "$key" --deterministic; }
create_run() { "$run" "$1" create --hall "$hall" --key "$key" --deterministic; }
verify_run() { "$run" "$1" verify --hall "$hall" --key "$key"; }
md5_run() { md5sum "$work"/text/*.text; }

for round in $(seq 0 "$rounds"); do # round 0 fills the cache and is not counted
    for i in "${!tools[@]}"; do
        for step in list scan create verify; do
            # The manifests written before are on disk first: a run's own writes are waited for, not
            # theirs (the file system flushes them with the first manifest it writes).
            sync
            timed "$i.$step" "${step}_run" "${tools[$i]}" "$i"
        done
        timed "$i.md5" md5_run
        find "$work/hall" -name '*.dat' -print0 | sort -z | xargs -0 md5sum >"$work/$i.hall"
    done
    if [ "$round" = 0 ]; then
        for i in "${!tools[@]}"; do
            cmp -s "$work/list.$i.dat" "$work/scan.$i.dat" ||
                echo "seal_times: ${names[$i]}: the list and the scan wrote different manifests" >&2
            cmp -s "$work/list.0.dat" "$work/list.$i.dat" && cmp -s "$work/0.hall" "$work/$i.hall" ||
                echo "seal_times: ${names[$i]}: its manifests differ from this build's" >&2
            for step in list scan create verify md5; do sed -i 1d "$work/$i.$step"; done
        done
    fi
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
row() { # row LABEL FILE: median, minimum and maximum
    sort -n "$2" | awk -v label="$1" '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%-44s median %7d ms  min %7d  max %7d  (%d runs)\n", label, m, v[1], v[NR], NR }'
}
ratio() { awk -v a="$(median "$2")" -v b="$(median "$3")" -v label="$1" 'BEGIN { printf "  %-42s %6.2f\n", label, a / b }'; }
for i in "${!tools[@]}"; do
    echo "${names[$i]}: ${tools[$i]}"
    row "create @LIST of $files paths" "$work/$i.list"
    row "create --scan of the same tree" "$work/$i.scan"
    row "create --hall (thousand libraries)" "$work/$i.create"
    row "verify --hall" "$work/$i.verify"
    row "md5sum over the libraries' .text bytes" "$work/$i.md5"
    ratio "@LIST / --scan" "$work/$i.list" "$work/$i.scan"
    ratio "create --hall / md5sum" "$work/$i.create" "$work/$i.md5"
    ratio "verify --hall / md5sum" "$work/$i.verify" "$work/$i.md5"
done
if [ -n "$other" ]; then
    echo "this build / other:"
    for step in list scan create verify; do ratio "$step" "$work/0.$step" "$work/1.$step"; done
fi
