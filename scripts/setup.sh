#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when they are missing.
#
#   scripts/setup.sh              what the build, the tests, the demo and scripts/reproduce.sh need
#   scripts/setup.sh screenshots  that, and what scripts/screenshots.sh needs besides: an X server
#                                 without a screen, a window manager for the title bars, a Chinese font
#                                 and locale for the prompt's text, and the screenshot tools
set -euo pipefail

need=()
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(mingw-w64 g++-mingw-w64-i686)
command -v i686-w64-mingw32-windres >/dev/null 2>&1 || need+=(binutils-mingw-w64-i686)
# The 64-bit test library is built with the x86-64 compiler.
command -v x86_64-w64-mingw32-gcc-posix >/dev/null 2>&1 || need+=(gcc-mingw-w64-x86-64)
command -v wine >/dev/null 2>&1 || need+=(wine wine64)
dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
command -v clang++ >/dev/null 2>&1 || need+=(clang)
# The clang preset: clang 19, linked by lld 19 (Control Flow Guard); llvm-readobj-19 reads the guard's tables.
command -v clang++-19 >/dev/null 2>&1 || need+=(clang-19)
command -v ld.lld-19 >/dev/null 2>&1 || need+=(lld-19)
command -v llvm-readobj-19 >/dev/null 2>&1 || need+=(llvm-19)
# The clang preset's configure writes its copy of libstdc++.a with python3 (cmake/RevuvIrezEhFrameSymbols.py).
command -v python3 >/dev/null 2>&1 || need+=(python3)
command -v clang-format >/dev/null 2>&1 || need+=(clang-format)
command -v clang-tidy >/dev/null 2>&1 || need+=(clang-tidy)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
command -v flock >/dev/null 2>&1 || need+=(util-linux)
command -v git >/dev/null 2>&1 || need+=(git)
# The signing test: a throwaway certificate, and Authenticode signatures made and checked with it.
command -v openssl >/dev/null 2>&1 || need+=(openssl)
command -v osslsigncode >/dev/null 2>&1 || need+=(osslsigncode)
# The installer: makensis (NSIS 3.08, Unicode) builds it from the install tree.
command -v makensis >/dev/null 2>&1 || need+=(nsis)
# The crash dump test opens the hall's minidumps in lldb.
command -v lldb-19 >/dev/null 2>&1 || need+=(lldb-19)
# The application-manifest test checks the manifests the programs carry for well-formed XML.
command -v xmllint >/dev/null 2>&1 || need+=(libxml2-utils)

chinese_locale=0
if [ "${1:-}" = screenshots ]; then
    command -v Xvfb >/dev/null 2>&1 || need+=(xvfb)
    command -v openbox >/dev/null 2>&1 || need+=(openbox)
    command -v xwd >/dev/null 2>&1 || need+=(x11-apps)
    command -v xwininfo >/dev/null 2>&1 || need+=(x11-utils)
    # Presses the installer's Next button from the keyboard.
    command -v xdotool >/dev/null 2>&1 || need+=(xdotool)
    [ -x /usr/bin/convert ] || need+=(imagemagick)
    dpkg -s fonts-wqy-zenhei >/dev/null 2>&1 || need+=(fonts-wqy-zenhei)
    command -v localedef >/dev/null 2>&1 || need+=(locales)
    locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8' || chinese_locale=1
elif [ -n "${1:-}" ]; then
    echo "usage: scripts/setup.sh [screenshots]" >&2
    exit 2
fi

if [ ${#need[@]} -eq 0 ] && [ "$chinese_locale" = 0 ]; then
    exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if [ ${#need[@]} -gt 0 ]; then
    echo "setup: installing ${need[*]}"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
# Wine takes its ANSI code page from the locale it starts under; the prompt's Chinese needs 936.
if [ "$chinese_locale" = 1 ]; then
    echo "setup: making the zh_CN.UTF-8 locale"
    $SUDO localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
