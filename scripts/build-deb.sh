#!/bin/sh
# Builds the Debian package from debian/ with dpkg-buildpackage and prints
# the path of the .deb.  dpkg-buildpackage leaves its results beside the
# source tree: a copy of the tree in build-deb/, without the build
# directories and git's, keeps them there.  Expects what
# `scripts/deps.sh package` installs.
#
#   scripts/build-deb.sh           (the log is build-deb/build.log)
set -eu
cd "$(dirname "$0")/.."

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
rm -rf build-deb
mkdir -p build-deb/kirtran
tar -cf - --exclude=./.git --exclude='./build*' --exclude=./bench/out . |
  tar -xf - -C build-deb/kirtran
(cd build-deb/kirtran && dpkg-buildpackage -us -uc -b >../build.log 2>&1) || {
  echo "dpkg-buildpackage failed; see build-deb/build.log" >&2
  exit 1
}
deb=build-deb/kirtran_${version}_${arch}.deb
[ -f "$deb" ] || {
  echo "no $deb" >&2
  exit 1
}
echo "$deb"
