#!/bin/sh
# Prints each test that ctest's last run in BUILD_DIR skipped, with the
# reason the test gave: ctest itself shows only "(Skipped)".
#
#   scripts/skip-reasons.sh BUILD_DIR
set -eu
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
# A test's record holds its output between "Output:" and "<end of
# output>"; a skipped one then says why it passed ("Skip regular
# expression found", "Skipped").  GoogleTest's own frame lines go.
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $3; text = ""; next }
  /^Output:$/ { inside = 1; getline; next }
  /^<end of output>$/ { inside = 0; next }
  inside {
    if ($0 !~ /^(\[|Running main|Note: Google Test filter|$)/)
      text = text "    " $0 "\n"
    next
  }
  /^Skip/ && name != "" {
    printf "skipped: %s\n%s", name, text
    name = ""
  }
' "$log"
