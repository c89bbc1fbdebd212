#!/bin/sh
# Cross-builds kirtran.exe and runs the end-to-end tests against it under
# Wine, then the checks that only the Windows program has.  Expects the
# native tests built in build-test (scripts/test.sh does that first) and
# the packages of scripts/deps.sh.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
  -DKIRTRAN_TESTS=OFF
cmake --build build-win -j2

# A Russian Windows: OEM code page 866, ANSI code page 1251.  No Mono or
# Gecko, no window system, and a prefix of our own, removed at the end.
export LC_CTYPE=ru_RU.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
WINEPREFIX=$(mktemp -d /tmp/kirtran-wine-XXXXXX)
export WINEPREFIX
stop_wine() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
trap 'exit 1' INT TERM HUP
# One server for every run, and the prefix set up once: each run then
# takes a fraction of a second.  The desktop process wineboot leaves
# running is what a console read needs; started by a run in a terminal
# instead, it would cost that run ten seconds.
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

export KIRTRAN_RUNNER=wine
export KIRTRAN_PROGRAM="$root/build-win/kirtran.exe"
export KIRTRAN_WINDOWS_BUILD="$root/build-win"
build-test/kirtran_e2e_tests
build-test/kirtran_windows_tests

echo "Windows tests passed."
