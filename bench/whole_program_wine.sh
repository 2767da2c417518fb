#!/usr/bin/env bash
# Whole-program figures of the Windows build under Wine on Xvfb, with the
# Linux build's beside them in the same run, and the sizes of brimlook.exe
# and the installer (scripts/windows/package first).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
scripts/windows/package > /dev/null
[ -f build/CMakeCache.txt ] || scripts/setup
cmake --build build --target whole_program > /dev/null
version=$(sed -n 's/.*VERSION = "\([0-9.]*\)".*/\1/p' src/base/config.h)
size() { echo "$(($(stat -c %s "$1") / 1024)) KiB"; }
echo "brimlook.exe: $(size build-win/brimlook.exe); brimlook-setup-$version.exe: $(size build-win/package/brimlook-setup-$version.exe); zip: $(size build-win/package/brimlook-$version-windows.zip)"
echo "--- Linux (X11 on Xvfb)"
build/bench/whole_program
echo "--- Windows (Wine $(wine --version) on Xvfb)"
source scripts/windows/wine-session
wine_session_start "$repo/build-win"
BRIMLOOK_WINDOWS_BUILD="$repo/build-win" build/bench/whole_program
