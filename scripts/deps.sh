#!/bin/sh
# Installs what building and testing kirtran needs on Debian 12, unless it
# is there already.  Uses sudo when not run as root.
#
#   scripts/deps.sh build    the program alone
#   scripts/deps.sh test     everything the test suite runs (the default)
set -eu

what=${1:-test}
build_packages="cmake make g++ libc6-dev"
test_packages="$build_packages libgtest-dev strace acl attr clang libclang-rt-14-dev"
# The manual page's checks, ShellCheck and the Debian package.
test_packages="$test_packages groff-base mandoc man-db shellcheck dpkg-dev file"

case $what in
  build) packages=$build_packages ;;
  test) packages=$test_packages ;;
  *)
    echo "usage: scripts/deps.sh [build|test]" >&2
    exit 2
    ;;
esac

missing=
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' ||
    missing="$missing $p"
done
[ -z "$missing" ] && exit 0

sudo=
[ "$(id -u)" = 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
# shellcheck disable=SC2086
$sudo apt-get install -y --no-install-recommends $missing
