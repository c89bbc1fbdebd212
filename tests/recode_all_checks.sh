# shellcheck shell=sh
# What both example-script tests use to build texts and check results.
# Sourced; the caller sets problems=0 first.

problem() {
  echo "FAIL: $*"
  problems=$((problems + 1))
}

# Text in code page 866 or 1251, or in UTF-8, with DOS line breaks.
dos_text() {
  printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP866
}
win_text() {
  printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP1251
}
utf8_text() {
  printf '%s\r\n' "$@"
}

# Whether file $1 holds what iconv makes of $2 from code page $3 to $4.
recoded_as() {
  iconv -f "$3" -t "$4" "$2" | cmp -s - "$1"
}
