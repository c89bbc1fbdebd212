#!/bin/sh
# Builds kirtran and runs every test: the unit and end-to-end tests under
# AddressSanitizer and UBSan, then each further suite in turn.
set -eu
cd "$(dirname "$0")/.."

scripts/deps.sh test

cmake -S . -B build-test -DKIRTRAN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-test -j2
status=0
ctest --test-dir build-test --output-on-failure || status=$?
# ctest shows a skipped test without its reason.
scripts/skip-reasons.sh build-test
[ "$status" = 0 ] || exit "$status"
# The judgement of the code page, and the runs into UTF-8 and out of it,
# measured on real Russian, Ukrainian and Bulgarian texts from Debian's
# packages: the set the judgement was tuned on, and a held-out set it
# never was.
tests/corpus/build.sh build-test/corpus
build-test/kirtran_judge_corpus build-test/corpus
build-test/kirtran_utf8_corpus build-test/corpus
tests/corpus/build.sh build-test/corpus-held-out held-out
build-test/kirtran_judge_corpus build-test/corpus-held-out
build-test/kirtran_utf8_corpus build-test/corpus-held-out
# The Windows program, cross-built, under Wine: the same end-to-end tests
# and the checks only it has.
scripts/test-windows.sh
scripts/fuzz.sh 60

# The Debian package: built, and as root installed, run and removed.
scripts/package-test.sh

echo "All tests passed."
