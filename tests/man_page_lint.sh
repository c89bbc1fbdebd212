#!/bin/sh
# Renders the manual page as man would, with every groff warning turned on,
# and lints it with mandoc where that is installed.  Any warning fails.
#
#   tests/man_page_lint.sh PAGE
set -u
page=$1

# A missing tool skips the check (exit 77), except in CI (CI=true), where
# every check must run.
missing() {
  if [ "${CI-}" = true ]; then
    echo "FAILED: $1 is not installed (CI=true: this check may not skip)"
    exit 1
  fi
  echo "SKIPPED: $1 is not installed (scripts/deps.sh test installs it)"
  exit 77
}

command -v groff >/dev/null 2>&1 || missing groff

status=0
check() {
  # $1 names the check; the rest is the command, whose output must be empty.
  what=$1
  shift
  out=$("$@" 2>&1 >/dev/null)
  if [ -n "$out" ]; then
    echo "$what reports:"
    echo "$out"
    status=1
  else
    echo "$what: clean"
  fi
}

# The default device and the two a terminal gets; -t runs tbl, as man
# does for a page whose first line asks for it.
check "groff -t -ww -z -man" groff -t -ww -z -man "$page"
check "groff -t -ww -z -man -Tutf8" groff -t -ww -z -man -Tutf8 "$page"
check "groff -t -ww -z -man -Tascii" groff -t -ww -z -man -Tascii "$page"

if command -v mandoc >/dev/null 2>&1; then
  out=$(mandoc -T lint "$page" 2>&1)
  if [ -n "$out" ]; then
    echo "mandoc -T lint reports:"
    echo "$out"
    status=1
  else
    echo "mandoc -T lint: clean"
  fi
else
  [ "${CI-}" != true ] || missing mandoc
  echo "mandoc is not installed: its lint is left out"
fi

# What a user of man sees: the page must render and start with its name.
if command -v man >/dev/null 2>&1; then
  shown=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>&1)
  case $shown in
    *NAME*"kirtran - recode a Cyrillic text file"*) echo "man -l: renders" ;;
    *)
      echo "man -l does not show the page:"
      echo "$shown" | head -20
      status=1
      ;;
  esac
fi
exit $status
