#!/bin/sh
# Installs what building and testing kirtran needs on Debian 12, unless it
# is there already.  Uses sudo when not run as root.
#
#   scripts/deps.sh build     the program alone
#   scripts/deps.sh windows   the program and kirtran.exe, cross-built
#   scripts/deps.sh package   the program and its Debian package
#   scripts/deps.sh test      everything the test suite runs (the default):
#                             adds the i386 architecture for 32-bit Wine,
#                             generates the ru_RU.UTF-8 locale, about 2 GiB
set -eu

what=${1:-test}
build_packages="cmake make g++ libc6-dev"
# dpkg-buildpackage checks for build-essential whatever the package needs.
package_packages="$build_packages build-essential dpkg-dev debhelper"
mingw_packages="g++-mingw-w64-i686-posix"
windows_packages="$build_packages $mingw_packages"
test_packages="$package_packages libgtest-dev strace acl attr clang libclang-rt-14-dev"
# The manual page's checks, ShellCheck, and the Debian package: built,
# checked and its smoke test run.
test_packages="$test_packages groff-base mandoc man-db shellcheck file"
test_packages="$test_packages lintian autopkgtest"
# The judgement's corpus: typeset texts made with Perl's Unicode tables.
test_packages="$test_packages perl"
# The Windows program: cross-built, and run under 32-bit Wine with a Russian
# locale (OEM code page 866, ANSI 1251).
# icoutils' wrestool reads the program's version resource and manifest.
test_packages="$test_packages $mingw_packages wine wine32:i386 locales icoutils"

case $what in
  build) packages=$build_packages ;;
  windows) packages=$windows_packages ;;
  package) packages=$package_packages ;;
  test) packages=$test_packages ;;
  *)
    echo "usage: scripts/deps.sh [build|windows|package|test]" >&2
    exit 2
    ;;
esac

sudo=
[ "$(id -u)" = 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive

# wine32 is an i386 package.
case " $packages " in
  *:i386*)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      $sudo dpkg --add-architecture i386
    fi
    ;;
esac

missing=
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' ||
    missing="$missing $p"
done
if [ -n "$missing" ]; then
  $sudo apt-get update
  # shellcheck disable=SC2086
  $sudo apt-get install -y --no-install-recommends $missing
fi

# The corpus of real texts (tests/corpus/build.sh) is downloaded from the
# archive: the package lists must know its packages.
if [ "$what" = test ] && ! apt-cache show fortunes-ru >/dev/null 2>&1; then
  $sudo apt-get update
fi

# The Russian locale Wine takes its code pages from.
if [ "$what" = test ] && ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  $sudo sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen ||
    echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen
fi
