#!/bin/sh
# Runs examples/recode-all.sh on scratch directories with awkward names,
# a file the program refuses and an empty one, and checks the files, the
# lines printed and the exit status.
#
#   tests/recode_all_test.sh SCRIPT PROGRAM
set -u
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
KIRTRAN=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
export KIRTRAN

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kirtran-recode-all-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
problems=0
# shellcheck source=/dev/null  # checked on its own
. "$(dirname "$0")/recode_all_checks.sh"

# Runs the script in directory $1 with the remaining arguments; sets
# $status and $out.
run_in() {
  where=$1
  shift
  out=$(cd "$where" && sh "$script" "$@" 2>&1)
  status=$?
}

expect_line() {
  printf '%s\n' "$out" | grep -qxF -- "$1" || problem "no line '$1' in:
$out"
}

# ---- In place, 866 to 1251, in the current directory.
d=$scratch/in-place
mkdir -p "$d/dir.txt"
dos_text 'Привет, мир' 'Вторая строка' >"$d/a b.txt"
dos_text 'Кавычки' >"$d/it's \"q\".txt"
dos_text 'Дефис' >"$d/-dash.txt"
printf 'dos\r\n\032mark inside\r\n' >"$d/bad.txt"
: >"$d/empty.txt"
dos_text 'Заглавными' >"$d/LETTER.TXT"
dos_text 'Другое расширение' >"$d/keep.txtx"
mkdir "$scratch/originals"
cp "$d"/* "$scratch/originals/" 2>/dev/null
# Links are skipped: the file it leads to in the directory is recoded once,
# the one outside not at all.
ln -s "a b.txt" "$d/link.txt"
dos_text 'Снаружи' >"$scratch/outside.txt"
cp "$scratch/outside.txt" "$scratch/outside.orig"
ln -s "$scratch/outside.txt" "$d/away.TXT"

run_in "$d"
[ "$status" -eq 1 ] || problem "in place: exit status $status, not 1"
for name in "a b.txt" "it's \"q\".txt" "-dash.txt" LETTER.TXT; do
  recoded_as "$d/$name" "$scratch/originals/$name" CP866 CP1251 ||
    problem "in place: $name not recoded (once)"
  expect_line "recoded   $name"
done
for name in bad.txt empty.txt keep.txtx; do
  cmp -s "$d/$name" "$scratch/originals/$name" || problem "$name changed"
done
cmp -s "$scratch/outside.txt" "$scratch/outside.orig" ||
  problem "a file outside the directory changed"
[ -L "$d/link.txt" ] || problem "link.txt is no longer a link"
expect_line "skipped link.txt: a symbolic link"
expect_line "skipped away.TXT: a symbolic link"
expect_line "FAILED    bad.txt: not a text file of the supported form (Строка 2: байт 1A не в конце файла)"
expect_line "FAILED    empty.txt: input file empty"
expect_line "2 of 6 files failed (exit code, name):"
expect_line "   36  bad.txt"
expect_line "   35  empty.txt"
printf '%s\n' "$out" | grep -q keep.txtx && problem "keep.txtx was taken"
printf '%s\n' "$out" | grep -q dir.txt && problem "the directory was taken"
[ -z "$(find "$scratch" -name 'ktr*.tmp')" ] || problem "temporary file left"

# ---- /DOS from a directory whose name starts with a dash into a new one
# with a blank in its name, run from elsewhere.
d=$scratch/work
mkdir -p "$d/-in"
win_text 'Письмо' 'Строка два' >"$d/-in/one.txt"
win_text 'Ещё одно' >"$d/-in/two words.txt"
cp "$d/-in/one.txt" "$scratch/one.orig"
run_in "$d" /DOS -in "out dir"
[ "$status" -eq 0 ] || problem "into OUTDIR: exit status $status, not 0:
$out"
for name in one.txt "two words.txt"; do
  recoded_as "$d/out dir/$name" "$d/-in/$name" CP1251 CP866 ||
    problem "into OUTDIR: $name not recoded from 1251 to 866"
done
cmp -s "$d/-in/one.txt" "$scratch/one.orig" || problem "an input changed"
expect_line "2 files: 2 recoded, 0 unchanged"

# An existing file in OUTDIR is replaced without a question.
run_in "$d" /dos -in "out dir"
[ "$status" -eq 0 ] || problem "second run into OUTDIR: exit status $status"
recoded_as "$d/out dir/one.txt" "$d/-in/one.txt" CP1251 CP866 ||
  problem "second run into OUTDIR: one.txt not replaced"

# ---- Safe to run again: a second run in the same direction leaves the
# texts as the first made them, byte for byte, and says so; a short
# heading and a text with no-break spaces too.
prose() {
  "$1" 'Вечером пошёл снег. Дети вышли во двор и стали лепить снеговика,' \
    'а собака бегала вокруг и громко лаяла. Утром двор был белым.'
}
d=$scratch/again
mkdir -p "$d/in"
prose dos_text >"$d/in/one.txt"
prose dos_text >"$d/in/TWO.TXT"
dos_text 'Разрешение зависимостей' >"$d/in/heading.txt"
for round in 1 2; do
  run_in "$d" in
  [ "$status" -eq 0 ] || problem "in place, run $round: exit status $status"
  if [ "$round" -eq 1 ]; then
    expect_line "recoded   one.txt"
    expect_line "recoded   TWO.TXT"
    expect_line "recoded   heading.txt"
    expect_line "3 files: 3 recoded, 0 unchanged"
  else
    expect_line "unchanged one.txt"
    expect_line "unchanged TWO.TXT"
    expect_line "unchanged heading.txt"
    expect_line "3 files: 0 recoded, 3 unchanged"
  fi
  for name in one.txt TWO.TXT; do
    prose win_text | cmp -s - "$d/in/$name" ||
      problem "in place, run $round: $name is not the text in 1251"
  done
  win_text 'Разрешение зависимостей' | cmp -s - "$d/in/heading.txt" ||
    problem "in place, run $round: heading.txt is not the text in 1251"
done
rm "$d/in/heading.txt"
# A text in 1251 as a word processor sets it: no-break spaces, angle
# quotes, long dashes.
mkdir -p "$d/typeset"
printf 'Он\302\240сказал: \302\253Я\302\240приду\302\273\302\240\342\200\224 и\302\240ушёл.\r\n' |
  iconv -f UTF-8 -t CP1251 >"$d/typeset/a.txt"
cp "$d/typeset/a.txt" "$scratch/typeset.orig"
run_in "$d" typeset
expect_line "unchanged a.txt"
cmp -s "$d/typeset/a.txt" "$scratch/typeset.orig" ||
  problem "a 1251 text with no-break spaces was changed"
# A mixed text is refused, naming the line.
mkdir -p "$d/mixed"
{
  prose win_text
  prose win_text
  prose dos_text
} >"$d/mixed/m.txt"
run_in "$d" mixed
[ "$status" -eq 1 ] || problem "mixed: exit status $status, not 1"
expect_line "FAILED    m.txt: not a text file of the supported form (Строка 5 в кодовой странице 866, остальной текст в 1251)"
prose win_text >"$d/in/one.txt"
prose win_text >"$d/in/TWO.TXT"
for round in 1 2; do
  run_in "$d" /dos in out
  [ "$status" -eq 0 ] || problem "into OUTDIR, run $round: exit status $status"
  expect_line "2 files: 2 recoded, 0 unchanged"
  for name in one.txt TWO.TXT; do
    prose dos_text | cmp -s - "$d/out/$name" ||
      problem "into OUTDIR, run $round: $name is not the text in 866"
  done
  # The output recoded already is the input now: copied as it is.
  run_in "$d" /dos out out2
  prose dos_text | cmp -s - "$d/out2/one.txt" ||
    problem "into OUTDIR, run $round: a text in 866 was changed"
done

# ---- /utf8: a text in 866 and one in 1251 go into UTF-8; a rerun finds
# both in UTF-8 already, in place and into OUTDIR.
d=$scratch/utf8
mkdir -p "$d/in"
prose dos_text >"$d/in/dos.txt"
prose win_text >"$d/in/win.txt"
for round in 1 2; do
  run_in "$d" /utf8 in
  [ "$status" -eq 0 ] || problem "/utf8, run $round: exit status $status:
$out"
  if [ "$round" -eq 1 ]; then
    expect_line "recoded   dos.txt"
    expect_line "recoded   win.txt"
    expect_line "2 files: 2 recoded, 0 unchanged"
  else
    expect_line "unchanged dos.txt"
    expect_line "unchanged win.txt"
    expect_line "2 files: 0 recoded, 2 unchanged"
  fi
  for name in dos.txt win.txt; do
    prose utf8_text | cmp -s - "$d/in/$name" ||
      problem "/utf8, run $round: $name is not the text in UTF-8"
  done
done
run_in "$d" /UTF8 in out
expect_line "2 files: 0 recoded, 2 unchanged"
prose utf8_text | cmp -s - "$d/out/win.txt" ||
  problem "/utf8 into OUTDIR: a text in UTF-8 was changed"
# And back: UTF-8 goes into 1251 by default.
run_in "$d" in
expect_line "2 files: 2 recoded, 0 unchanged"
prose win_text | cmp -s - "$d/in/dos.txt" ||
  problem "UTF-8 in place: dos.txt is not the text in 1251"

# ---- Run from a directory the user may not write: the temporary files
# are made beside the outputs.
if [ "$(id -u)" -ne 0 ]; then
  mkdir -p "$scratch/locked" "$scratch/writable"
  dos_text 'Строка' >"$scratch/writable/a.txt"
  chmod 555 "$scratch/locked"
  run_in "$scratch/locked" "$scratch/writable"
  [ "$status" -eq 0 ] || problem "from a locked directory: exit status $status:
$out"
  chmod 755 "$scratch/locked"
fi

# ---- Nothing to do, and wrong command lines.
mkdir "$scratch/none"
run_in "$scratch/none"
[ "$status" -eq 0 ] || problem "no files: exit status $status, not 0"
expect_line 'no *.txt files in "."'

for args in "a b c" "/dos a b c" "missing-dir"; do
  # shellcheck disable=SC2086 # the words are the arguments
  run_in "$scratch" $args
  [ "$status" -eq 2 ] || problem "'$args': exit status $status, not 2"
done
# Two targets, before any directory is looked at.
for args in "/dos /utf8 in-place" "/UTF8 /dos"; do
  # shellcheck disable=SC2086 # the words are the arguments
  run_in "$scratch" $args
  case $status:$out in
    "2:usage: "*) ;;
    *) problem "'$args': exit status $status, not 2 for usage: $out" ;;
  esac
done
out=$(cd "$scratch/in-place" &&
  KIRTRAN=$scratch/no-such-program sh "$script" 2>&1)
status=$?
[ "$status" -eq 2 ] || problem "missing program: exit status $status, not 2"

if [ "$problems" -ne 0 ]; then
  echo "$problems problems"
  exit 1
fi
echo "recode-all.sh: all checks passed"
