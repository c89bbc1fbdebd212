#!/bin/sh
# Builds kirtran and recodes a copy of the sample DOS text, showing it
# before and after.  Installs what the build needs with apt-get first.
set -eu
cd "$(dirname "$0")/.."

scripts/deps.sh build

cmake -S . -B build -DKIRTRAN_TESTS=OFF
cmake --build build -j2

cp examples/sample-866.txt build/demo.txt
echo "build/demo.txt, a copy of examples/sample-866.txt (code page 866):"
iconv -f CP866 -t UTF-8 build/demo.txt
echo
build/kirtran /off build/demo.txt
echo
echo "build/demo.txt now (code page 1251):"
iconv -f CP1251 -t UTF-8 build/demo.txt
