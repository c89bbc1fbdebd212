#!/bin/sh
# Builds the fuzz targets with clang's libFuzzer (in build-fuzz) and runs
# each for SECONDS, 60 unless given.  Each starts from a copy of its corpus
# in fuzz/corpus, so the inputs it adds stay out of the source tree.  Fails
# when a target crashes, hangs, trips a sanitizer or disagrees with its
# model; the input that did it is left in build-fuzz/runs/TARGET/.
#
#   scripts/fuzz.sh [SECONDS]
set -eu
cd "$(dirname "$0")/.."

seconds=${1:-60}

cmake -S . -B build-fuzz -DKIRTRAN_FUZZ=ON -DKIRTRAN_TESTS=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j2 --target kirtran_block_fuzz \
  kirtran_block_avx2_fuzz kirtran_block_sse2_fuzz kirtran_utf8_fuzz \
  kirtran_options_fuzz

# fuzz TARGET CORPUS [LIBFUZZER FLAGS...]
fuzz() {
  target=$1
  corpus=$2
  shift 2
  work=build-fuzz/runs/$target
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp fuzz/corpus/"$corpus"/* "$work/corpus/"
  echo "== $target, $seconds s"
  if ! "build-fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/" "$@" "$work/corpus" \
    >"$work/log" 2>&1; then
    grep -E 'fuzz: |ERROR: |runtime error' "$work/log" | head -n 5
    tail -n 12 "$work/log"
    echo "$target FAILED; the whole log is in $work/log.  To run the input"
    echo "again: build-fuzz/$target $work/crash-* (or timeout-*, oom-*)"
    return 1
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$work/log"
}

failed=0
# Room for blocks longer than 255 vector steps.
fuzz kirtran_block_fuzz block -max_len=16384 || failed=1
fuzz kirtran_block_avx2_fuzz block -max_len=16384 || failed=1
fuzz kirtran_block_sse2_fuzz block -max_len=16384 || failed=1
fuzz kirtran_utf8_fuzz utf8 -max_len=4096 || failed=1
fuzz kirtran_options_fuzz options || failed=1
exit $failed
