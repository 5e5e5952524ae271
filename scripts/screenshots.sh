#!/usr/bin/env bash
# Takes the pictures of what a person sees: the README's two, the demo hall's window and the
# damaged-files prompt of the same hall with one byte of Common\Scribo.dll's code changed, and the release
# pages' two of the installer, its welcome and folder pages. All are taken on an X server without a
# screen (Xvfb), with a window manager for the title bars (openbox), and with Wine under a Chinese locale
# and font, so that the prompt's text renders and the installer speaks Chinese.
#
#   scripts/screenshots.sh [OUT_DIR]    (default docs/: hall-window.png, damaged-files-prompt.png,
#                                        installer-welcome.png, installer-folder.png)
#
# It installs what is missing (scripts/setup.sh screenshots), builds, and runs the visible demo in a
# Wine prefix of its own, build/wineprefix-screenshots, which keeps Wine's display driver.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
out=$(mkdir -p "${1:-docs}" && cd "${1:-docs}" && pwd)

bash scripts/setup.sh screenshots
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
build=$source_dir/build

export REVUVIREZ_WINEPREFIX=$build/wineprefix-screenshots
export REVUVIREZ_HEADLESS=0
# Code page 936 for the prompt's text: Wine takes the ANSI code page from the locale it starts under.
export LANG=zh_CN.UTF-8
run=$source_dir/cmake/wine-run.sh
readonly PromptCaption="Zelto游戏大厅文件破损"
readonly WindowCaption="RevuvIrez Hall"
readonly InstallerCaption="RevuvIrez Hall 安装"

work=$(mktemp -d "${TMPDIR:-/tmp}/revuvirez-screenshots.XXXXXX")
server=""
manager=""
cleanup() {
    WINEPREFIX=$REVUVIREZ_WINEPREFIX wineserver -k 2>/dev/null || true
    [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A free display of the server's own choosing.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "screenshots: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")
openbox >"$work/openbox.log" 2>&1 &
manager=$!

# Waits up to a minute for a window of the given name (the first start of a prefix takes a while).
wait_for_window() {
    for _ in $(seq 300); do
        xwininfo -name "$1" >/dev/null 2>&1 && { sleep 1; return 0; }
        sleep 0.2
    done
    echo "screenshots: no window \"$1\" appeared" >&2
    return 1
}

# Takes the named window with its frame from the screen into a PNG file of at most 256 colours.
take() {
    take_window "$(xwininfo -name "$1" | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')" "$2"
}

# The same for a window given by its id.
take_window() {
    local id=$1 file=$2 info x y width height left right top bottom
    info=$(xwininfo -id "$id")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    width=$(sed -n 's/.*Width: *//p' <<<"$info")
    height=$(sed -n 's/.*Height: *//p' <<<"$info")
    # The window manager's frame around it: left, right, top (the title bar), bottom.
    read -r left right top bottom < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
    local frame="$((width + left + right))x$((height + top + bottom))+$((x - left))+$((y - top))"
    xwd -root -silent | convert xwd:- -crop "$frame" +repage -strip "PNG8:$file"
    echo "screenshots: $file"
}

# Changes one byte in the middle of a PE file's .text section.
damage_code() {
    local line size offset position byte
    line=$(i686-w64-mingw32-objdump -h "$1" | awk '$2 == ".text" { print $3, $6 }')
    size=$((16#${line%% *}))
    offset=$((16#${line##* }))
    position=$((offset + size / 2))
    byte=$(od -An -tu1 -j "$position" -N1 "$1" | tr -d ' ')
    # The format is the new byte itself, as an octal escape.
    printf "$(printf '\\%03o' $((byte ^ 0xff)))" | dd of="$1" bs=1 seek="$position" conv=notrunc status=none
}

# The visible demo; its window closes itself once it has been taken.
REVUVIREZ_KICKOFF_AUTOCLOSE=60000 bash scripts/run-demo.sh "$build" visible >"$work/demo.log" 2>&1 &
demo=$!
wait_for_window "$WindowCaption"
take "$WindowCaption" "$out/hall-window.png"
WINEPREFIX=$REVUVIREZ_WINEPREFIX wineserver -k
wait "$demo" || true

# The same hall, damaged; the prompt waits for an answer, which nobody gives: the prefix's processes end.
hall=$build/demo-visible/hall
damage_code "$hall/Common/Scribo.dll"
mkdir -p "$work/AppData"
AppData=$("$run" winepath -w "$work/AppData" | tr -d '\r') "$run" "$hall/RevuvIrezHall.exe" Welcome to the hall \
    >"$work/damaged.log" 2>&1 &
damaged=$!
wait_for_window "$PromptCaption"
take "$PromptCaption" "$out/damaged-files-prompt.png"
WINEPREFIX=$REVUVIREZ_WINEPREFIX wineserver -k
wait "$damaged" || true

# The installer's first two pages, in Chinese: the welcome page, then the folder page after Enter (its
# default button, Next), in the same window, whose title then ends in a blank. It installs nothing: the
# prefix's processes end once both are taken.
cmake --build --preset default --target installer >/dev/null
version=$(sed -n 's/^REVUVIREZ_VERSION:STRING=//p' "$build/CMakeCache.txt")
"$run" "$build/RevuvIrezHall-$version-setup.exe" >"$work/installer.log" 2>&1 &
setup=$!
wait_for_window "$InstallerCaption"
window=$(xwininfo -name "$InstallerCaption" | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
take_window "$window" "$out/installer-welcome.png"
xdotool key --window "$window" Return
sleep 2
take_window "$window" "$out/installer-folder.png"
WINEPREFIX=$REVUVIREZ_WINEPREFIX wineserver -k
wait "$setup" || true
