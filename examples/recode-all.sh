#!/bin/sh
# Recodes every *.txt file of a directory with kirtran, one run per file
# (the extension in any letter case: LETTER.TXT too).  Symbolic links are
# skipped, so each file is recoded once and none outside the directory.
#
#   recode-all.sh [/dos|/utf8] [DIR [OUTDIR]]
#
# DIR is the current directory when none is given.  Without OUTDIR each file
# is recoded in place (kirtran /off); with OUTDIR the recoded text goes there
# under the same name, replacing a file of that name without asking (OUTDIR
# is made when missing).  /dos recodes from 1251 to 866 instead of from 866
# to 1251, /utf8 from 866 or 1251 into UTF-8; a file in UTF-8 goes into
# 1251, or 866 with /dos.  The option is passed on to kirtran as it is.
#
# One line per file: "recoded", "unchanged" (already in the code page the
# run makes, or UTF-8 with /utf8: kirtran leaves it as it is) or "FAILED"
# with the reason; then the files that failed with their exit codes.  Safe
# to run again: a rerun over a directory finds every file unchanged and
# changes no byte.  Exit status: 0 when no file failed, 1 when any failed,
# 2 for a wrong command line (/dos and /utf8 together too).  KIRTRAN names
# the program (default: kirtran).
set -u

program=${KIRTRAN:-kirtran}
me=${0##*/}

usage() {
  echo "usage: $me [/dos|/utf8] [DIR [OUTDIR]]" >&2
  exit 2
}

# What an exit code means; a POSIX shell sees 801..809 as 33..41.
meaning() {
  case $1 in
    33) echo "command line wrong" ;;
    34) echo "input file not found" ;;
    35) echo "input file empty" ;;
    36) echo "not a text file of the supported form" ;;
    37) echo "input file cannot be opened or read" ;;
    38) echo "temporary file cannot be created" ;;
    39) echo "writing the temporary file failed" ;;
    40) echo "output directory missing" ;;
    41) echo "output file cannot be replaced" ;;
    126 | 127) echo "$program cannot be run" ;;
    *)
      if [ "$1" -gt 128 ]; then
        echo "killed by signal $(($1 - 128))"
      else
        echo "failed"
      fi
      ;;
  esac
}

# The code page the texts go into: /dos or /utf8, one of them at most.
target=
case ${1-} in
  /[dD][oO][sS] | /[uU][tT][fF]8)
    target=$1
    shift
    case ${1-} in
      /[dD][oO][sS] | /[uU][tT][fF]8) usage ;;
    esac
    ;;
esac
[ $# -le 2 ] || usage
dir=${1-.}
outdir=${2-}
[ -n "$dir" ] || usage

if [ ! -d "$dir" ]; then
  printf '%s: no directory "%s"\n' "$me" "$dir" >&2
  exit 2
fi
if [ $# -eq 2 ]; then
  [ -n "$outdir" ] || usage
  if ! mkdir -p -- "$outdir"; then
    printf '%s: cannot make the directory "%s"\n' "$me" "$outdir" >&2
    exit 2
  fi
fi
if ! command -v "$program" >/dev/null 2>&1; then
  printf '%s: %s not found (set KIRTRAN to the program)\n' "$me" "$program" >&2
  exit 2
fi
# kirtran runs in the directory that receives the output, so its temporary
# file is made beside the output (where the user may write, and on the same
# file system); every path is made absolute for that.
absolute() {
  case $1 in
    /*) (cd "$1" && pwd) ;;
    *) (cd "./$1" && pwd) ;;
  esac
}
case $program in
  */*) program=$(absolute "$(dirname "$program")")/${program##*/} ;;
esac
dir_path=$(absolute "$dir") || exit 2
if [ -n "$outdir" ]; then
  outdir=$(absolute "$outdir") || exit 2
fi

total=0
failed=0
unchanged=0
failures=
# Every name starts with "/", so none can read as an option, whatever its
# first character.
for file in "$dir_path"/*.[tT][xX][tT]; do
  name=${file##*/}
  if [ -L "$file" ]; then
    printf 'skipped %s: a symbolic link\n' "$name"
    continue
  fi
  [ -f "$file" ] || continue
  total=$((total + 1))
  if [ -n "$outdir" ]; then
    set -- "$file" "$outdir/$name"
  else
    set -- "$file"
  fi
  # The program's report tells a text left unchanged, and the cause of a
  # refused one on the line after the message.
  # shellcheck disable=SC2086 # $target is one word or none
  report=$("$program" /off $target "$@" </dev/null 2>&1)
  code=$?
  if [ "$code" -eq 0 ]; then
    case $report in
      *" уже в кодовой странице "* | *" уже в кодировке UTF-8: "*)
        unchanged=$((unchanged + 1))
        printf 'unchanged %s\n' "$name"
        ;;
      *) printf 'recoded   %s\n' "$name" ;;
    esac
  else
    failed=$((failed + 1))
    cause=$(printf '%s\n' "$report" |
      sed -n '/ не поддерживается$/{n;/^ : : : :$/!p;}')
    printf 'FAILED    %s: %s%s\n' "$name" "$(meaning "$code")" \
      "${cause:+ ($cause)}"
    failures="$failures$(printf '  %3d  %s' "$code" "$name")
"
  fi
done

if [ "$total" -eq 0 ]; then
  printf 'no *.txt files in "%s"\n' "$dir"
  exit 0
fi
if [ "$failed" -eq 0 ]; then
  printf '%d files: %d recoded, %d unchanged\n' "$total" \
    $((total - unchanged)) "$unchanged"
  exit 0
fi
printf '%d of %d files failed (exit code, name):\n%s' "$failed" "$total" \
  "$failures"
exit 1
