#!/bin/sh
# Builds kirtran and installs it, with what the build needs first.  Runs
# as root or, for the steps that need it, through sudo.
#
#   scripts/install.sh                  the Debian package (dynamically
#                                       linked and hardened), with dpkg
#   scripts/install.sh cmake [PREFIX]   a statically linked program under
#                                       PREFIX (default /usr/local)
#   scripts/install.sh remove           removes the Debian package
set -eu
cd "$(dirname "$0")/.."

sudo=
[ "$(id -u)" = 0 ] || sudo=sudo

case ${1:-deb} in
  deb)
    scripts/deps.sh package
    deb=$(scripts/build-deb.sh)
    $sudo dpkg -i "$deb"
    ;;
  cmake)
    prefix=${2:-/usr/local}
    scripts/deps.sh build
    cmake -S . -B build -DKIRTRAN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
    cmake --build build -j2
    # A prefix of the user's own needs no sudo.
    mkdir -p "$prefix" 2>/dev/null || true
    if [ -w "$prefix" ]; then
      cmake --install build --prefix "$prefix"
    else
      $sudo cmake --install build --prefix "$prefix"
    fi
    ;;
  remove) $sudo dpkg -r kirtran ;;
  *)
    echo "usage: scripts/install.sh [deb | cmake [PREFIX] | remove]" >&2
    exit 2
    ;;
esac
