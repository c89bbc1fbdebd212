#!/bin/sh
# Runs examples/recode-all.cmd in Wine's cmd on scratch directories with
# awkward names, a file the program refuses and an empty one, and checks the
# files, the lines printed and the ERRORLEVEL.  The program is copied beside
# the script as kirtran.exe, where the script looks first.
#
#   tests/recode_all_cmd_test.sh SCRIPT PROGRAM.exe
#
# Uses WINEPREFIX when set, else makes a prefix of its own.  Wine's cmd
# differs from Windows' in places (see the script's comments): what is
# checked here holds on both.
set -u
script=$1
program=$2

if ! command -v wine >/dev/null 2>&1; then
  echo "SKIPPED: wine is not installed"
  exit 77
fi
if [ ! -f "$program" ]; then
  echo "SKIPPED: no Windows program at $program"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kirtran-recode-all-cmd-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$scratch/prefix
  export WINEPREFIX
  wineboot -i >/dev/null 2>&1
fi
t=$scratch/t
mkdir "$t"
cp "$script" "$t/recode-all.cmd"
cp "$program" "$t/kirtran.exe"
problems=0
# shellcheck source=/dev/null  # checked on its own
. "$(dirname "$0")/recode_all_checks.sh"

# Runs the script in directory $1 (relative to $t, the script's own) with
# the remaining arguments; sets $status and $out.
run_in() {
  where=$1
  shift
  (cd "$t/$where" && wine cmd /c "$(relative_script "$where")" "$@" \
    </dev/null >"$scratch/out" 2>&1)
  status=$?
  # The script echoes the program's reasons as the program writes them
  # redirected: in code page 866.
  out=$(tr -d '\r' <"$scratch/out" | iconv -f CP866 -t UTF-8)
}
relative_script() {
  if [ "$1" = . ]; then
    printf '%s\n' recode-all.cmd
  else
    printf '%s\n' '..\recode-all.cmd'
  fi
}

expect_line() {
  printf '%s\n' "$out" | grep -qxF -- "$1" || problem "no line '$1' in:
$out"
}

# ---- In place, 866 to 1251.
d=$t/src
mkdir "$d" "$scratch/originals"
for name in "a b.txt" "-dash.txt" "x^y & z (1).txt" "wow!.txt" "100%.txt"; do
  dos_text "Файл $name" 'Вторая строка' >"$d/$name"
  cp "$d/$name" "$scratch/originals/$name"
done
printf 'dos\r\n\032mark inside\r\n' >"$d/bad.txt"
: >"$d/empty.txt"
dos_text 'Не то расширение' >"$d/notes.txtx"
cp "$d/bad.txt" "$d/notes.txtx" "$scratch/originals/"

run_in src
[ "$status" -eq 1 ] || problem "in place: ERRORLEVEL $status, not 1:
$out"
for name in "a b.txt" "-dash.txt" "x^y & z (1).txt" "wow!.txt" "100%.txt"; do
  recoded_as "$d/$name" "$scratch/originals/$name" CP866 CP1251 ||
    problem "in place: $name not recoded"
done
# Wine's cmd expands "%" in a value once more, so that name is not shown.
for name in "a b.txt" "-dash.txt" "x^y & z (1).txt" "wow!.txt"; do
  expect_line "recoded   \"$name\""
done
for name in bad.txt notes.txtx; do
  cmp -s "$d/$name" "$scratch/originals/$name" || problem "$name changed"
done
# The reason as the program gave it.  Only its ASCII is checked: Wine's
# FOR /F reads the report in the ANSI code page and ECHO writes the OEM
# one, so the Cyrillic letters come out changed, as they do not in
# Windows' own cmd.
printf '%s\n' "$out" | grep -qx 'FAILED    "bad.txt": not a text file of the supported form (.* 2: .* 1A .*)' ||
  problem "no reason for bad.txt in:
$out"
expect_line 'FAILED    "empty.txt": input file empty'
expect_line "2 of 7 files failed (exit code, name):"
expect_line '  804  "bad.txt"'
expect_line '  803  "empty.txt"'
printf '%s\n' "$out" | grep -q notes.txtx && problem "notes.txtx was taken"

# ---- /DOS from a directory whose name starts with a dash into a new one
# with a blank in its name.
mkdir "$t/-in"
win_text 'Письмо' >"$t/-in/one.txt"
win_text 'Второе письмо' >"$t/-in/two words.txt"
cp "$t/-in/one.txt" "$scratch/one.orig"
run_in . /DOS -in "out dir"
[ "$status" -eq 0 ] || problem "into OUTDIR: ERRORLEVEL $status, not 0:
$out"
for name in one.txt "two words.txt"; do
  recoded_as "$t/out dir/$name" "$t/-in/$name" CP1251 CP866 ||
    problem "into OUTDIR: $name not recoded from 1251 to 866"
done
cmp -s "$t/-in/one.txt" "$scratch/one.orig" || problem "an input changed"
expect_line "2 files: 2 recoded, 0 unchanged"

# ---- Safe to run again: a second run leaves the texts as the first made
# them and says so.  (Wine shows no symbolic link as
# one, so the skipping of links is checked only by the POSIX script's
# test.)
prose() {
  "$1" 'Вечером пошёл снег. Дети вышли во двор и стали лепить снеговика,' \
    'а собака бегала вокруг и громко лаяла. Утром двор был белым.'
}
mkdir "$t/again"
prose dos_text >"$t/again/one.txt"
prose dos_text >"$t/again/TWO.TXT"
for round in 1 2; do
  run_in . again
  [ "$status" -eq 0 ] || problem "run $round: ERRORLEVEL $status, not 0:
$out"
  if [ "$round" -eq 1 ]; then
    expect_line 'recoded   "one.txt"'
    expect_line 'recoded   "TWO.TXT"'
    expect_line "2 files: 2 recoded, 0 unchanged"
  else
    expect_line 'unchanged "one.txt"'
    expect_line 'unchanged "TWO.TXT"'
    expect_line "2 files: 0 recoded, 2 unchanged"
  fi
  for name in one.txt TWO.TXT; do
    prose win_text | cmp -s - "$t/again/$name" ||
      problem "run $round: $name is not the text in 1251"
  done
done

# ---- /utf8: a text in 866 and one in 1251 go into UTF-8; a rerun finds
# both in UTF-8 already.
mkdir "$t/u8"
prose dos_text >"$t/u8/dos.txt"
prose win_text >"$t/u8/win.txt"
for round in 1 2; do
  run_in . /utf8 u8
  [ "$status" -eq 0 ] || problem "/utf8, run $round: ERRORLEVEL $status, not 0:
$out"
  if [ "$round" -eq 1 ]; then
    expect_line 'recoded   "dos.txt"'
    expect_line 'recoded   "win.txt"'
    expect_line "2 files: 2 recoded, 0 unchanged"
  else
    expect_line 'unchanged "dos.txt"'
    expect_line 'unchanged "win.txt"'
    expect_line "2 files: 0 recoded, 2 unchanged"
  fi
  for name in dos.txt win.txt; do
    prose utf8_text | cmp -s - "$t/u8/$name" ||
      problem "/utf8, run $round: $name is not the text in UTF-8"
  done
done

# ---- Nothing to do, and wrong command lines.
mkdir "$t/none"
run_in none
[ "$status" -eq 0 ] || problem "no files: ERRORLEVEL $status, not 0"
expect_line 'no *.txt files in "."'
run_in . a b c
[ "$status" -eq 2 ] || problem "three names: ERRORLEVEL $status, not 2"
run_in . missing-dir
[ "$status" -eq 2 ] || problem "missing DIR: ERRORLEVEL $status, not 2"
# Two targets, before any directory is looked at.
for args in "/dos /utf8 u8" "/UTF8 /dos"; do
  # shellcheck disable=SC2086 # the words are the arguments
  run_in . $args
  case $status:$out in
    "2:usage: "*) ;;
    *) problem "'$args': ERRORLEVEL $status, not 2 for usage: $out" ;;
  esac
done
(cd "$t" && KIRTRAN='Z:\no\such.exe' wine cmd /c recode-all.cmd -in \
  </dev/null >"$scratch/out" 2>&1)
status=$?
out=$(tr -d '\r' <"$scratch/out")
[ "$status" -eq 2 ] || problem "missing program: ERRORLEVEL $status, not 2:
$out"

if [ "$problems" -ne 0 ]; then
  echo "$problems problems"
  exit 1
fi
echo "recode-all.cmd: all checks passed"
