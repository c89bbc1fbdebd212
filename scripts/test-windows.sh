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
# The Windows package: a ZIP with the program, the README, the licence,
# the changelog and the batch script with its sample, and nothing a
# Windows user cannot use (no shell script, no manual page).
rm -f build-win/kirtran-*-win32.zip
(cd build-win && cpack -G ZIP >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win/CMakeCache.txt)
zip=build-win/kirtran-$version-win32.zip
[ -f "$zip" ] || {
  echo "no $zip"
  exit 1
}
contents=$(cmake -E tar tf "$zip" | sed -n 's|^[^/]*/||p' | grep -v '^$' |
  LC_ALL=C sort | tr '\n' ' ')
expected="CHANGELOG.md LICENSE README.md kirtran.exe recode-all.cmd sample-866.txt "
[ "$contents" = "$expected" ] || {
  echo "the ZIP holds: $contents"
  echo "instead of:    $expected"
  exit 1
}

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
# takes a fraction of a second.
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
# COM1 is the machine's first serial port, which a container may lack; the
# tests' COM1 is a device that is always there.  Read at the server's start.
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d /dev/null /f \
  </dev/null >/dev/null 2>&1
wineserver -k && wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
# A console read in a terminal makes Wine start its desktop process, which
# the first time waits ten seconds for a service; a console program kept
# waiting in the background keeps that done for all later runs.
mkfifo "$WINEPREFIX/hold"
wine cmd /c pause <>"$WINEPREFIX/hold" >/dev/null 2>&1 &

export KIRTRAN_RUNNER=wine
export KIRTRAN_PROGRAM="$root/build-win/kirtran.exe"
export KIRTRAN_WINDOWS_BUILD="$root/build-win"
build-test/kirtran_e2e_tests
build-test/kirtran_windows_tests
# The example batch script for groups of files, in Wine's cmd.
sh tests/recode_all_cmd_test.sh examples/recode-all.cmd build-win/kirtran.exe

echo "Windows tests passed."
