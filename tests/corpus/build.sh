#!/bin/sh
# Builds a corpus of real Russian, Ukrainian and Bulgarian texts that the
# judgement of the code page is measured on, from Debian's packages.  Two
# sets that share no text:
#
# - tuning (the default), what the judgement's margins were chosen on: each
#   fortune of every 40th in fortunes-ru and each of its files whole, the
#   Russian manual pages, the Debian FAQ and the New Maintainers' Guide in
#   Russian, the Ukrainian manual pages, the even Bulgarian fortunes, and
#   the hand-made hard cases beside this script;
# - held-out, never tuned on: the aptitude manual and the Developer's
#   Reference in Russian, the Ukrainian manual pages for developers, and
#   the odd Bulgarian fortunes.
#
# Each text is written with CR LF line breaks as utf8/, 866/, 1251/,
# 1251nbsp/ (no-break spaces after short words and before dashes,
# typographic quotes and dashes, as word processors set them) and koi8r/
# (glibc iconv, characters a code page lacks transliterated).  The tables
# the judgement scores with are made from other texts (data/letter-pairs).
#
#   tests/corpus/build.sh OUTDIR [tuning|held-out]
#
# Needs apt-get (the package lists; run apt-get update when they are
# missing), dpkg-deb, iconv, gzip, perl.
set -eu

[ $# -eq 1 ] || [ $# -eq 2 ] || {
  echo "usage: build.sh OUTDIR [tuning|held-out]" >&2
  exit 2
}
here=$(cd "$(dirname "$0")" && pwd)
out=$1
set=${2:-tuning}
case $set in
  tuning)
    packages="fortunes-ru manpages-ru debian-faq-ru maint-guide-ru manpages-uk fortunes-bg"
    bg_parity=0
    ;;
  held-out)
    packages="aptitude-doc-ru developers-reference-ru manpages-uk-dev fortunes-bg"
    bg_parity=1
    ;;
  *)
    echo "build.sh: no set $set" >&2
    exit 2
    ;;
esac
forms="utf8 866 1251 1251nbsp koi8r"

for form in $forms tree; do
  rm -rf "${out:?}/$form"
  mkdir -p "$out/$form"
done
mkdir -p "$out/debs"
out=$(cd "$out" && pwd)

# Downloaded once; a rebuild takes them from debs/.  As root, apt
# downloads as its own user _apt, into a directory that user may write.
for package in $packages; do
  if ! ls "$out/debs/${package}"_*.deb >/dev/null 2>&1; then
    fetch=$(mktemp -d "${TMPDIR:-/tmp}/kirtran-debs-XXXXXX")
    if [ "$(id -u)" = 0 ] && id _apt >/dev/null 2>&1; then
      chown _apt "$fetch"
    fi
    (cd "$fetch" && apt-get download "$package")
    mv "$fetch"/*.deb "$out/debs/"
    rmdir "$fetch"
  fi
  dpkg-deb -x "$out/debs/${package}"_*.deb "$out/tree"
done

# One text from UTF-8 on standard input, under NAME.
emit() {
  tr -d '\r\000\032' | sed 's/$/\r/' >"$out/utf8/$1.txt"
  [ -s "$out/utf8/$1.txt" ] || {
    rm -f "$out/utf8/$1.txt"
    return 0
  }
  iconv -c -f UTF-8 -t CP866//TRANSLIT <"$out/utf8/$1.txt" \
    >"$out/866/$1.txt" 2>/dev/null || true
  iconv -c -f UTF-8 -t CP1251//TRANSLIT <"$out/utf8/$1.txt" \
    >"$out/1251/$1.txt" 2>/dev/null || true
  typographic <"$out/utf8/$1.txt" | iconv -c -f UTF-8 -t CP1251//TRANSLIT \
    >"$out/1251nbsp/$1.txt" 2>/dev/null || true
  iconv -c -f UTF-8 -t KOI8-R//TRANSLIT <"$out/utf8/$1.txt" \
    >"$out/koi8r/$1.txt" 2>/dev/null || true
}

# As a word processor sets a text: a no-break space after each word of one
# or two letters and before a dash, the dash long, quotes as angle quotes.
typographic() {
  perl -CSD -pe 's/(?<!\w)(\w{1,2}) /$1\x{A0}/g;
    s/ -+ /\x{A0}\x{2014} /g; s/"([^"]*)"/\x{AB}$1\x{BB}/g'
}

# Markup off, the few entities the pages use turned into characters.
untag() {
  sed -e 's/<[^>]*>//g' -e 's/&nbsp;/ /g' -e 's/&lt;/</g' -e 's/&gt;/>/g' \
    -e 's/&quot;/"/g' -e 's/&amp;/\&/g'
}

mkdir -p "$out/tree/single"
fortunes=$out/tree/usr/share/games/fortunes/ru
if [ "$set" = tuning ]; then
  for f in "$fortunes"/*.u8; do
    name=${f##*/}
    emit "fortunes-${name%.u8}" <"$f"
  done
  # shellcheck disable=SC2016 # awk's own variables
  cat "$fortunes"/*.u8 | awk -v dir="$out/tree/single" '
    /^%$/ { if (file != "") close(file); n++; file = ""; next }
    n % 40 == 0 { file = dir "/fortune-" n; print > file }'
fi
# The Bulgarian fortunes, one text each, half of them in each set.
for f in "$out"/tree/usr/share/games/fortunes/bg/*.u8; do
  [ -f "$f" ] || continue
  # shellcheck disable=SC2016 # awk's own variables
  awk -v dir="$out/tree/single" -v parity="$bg_parity" -v base="${f##*/}" '
    /^%$/ { if (file != "") close(file); n++; file = ""; next }
    n % 2 == parity { file = dir "/bg-" base "-" n; print > file }' "$f"
done
for f in "$out"/tree/single/*; do
  [ -f "$f" ] && emit "${f##*/}" <"$f"
done

for f in "$out"/tree/usr/share/man/ru/man*/*.gz \
  "$out"/tree/usr/share/man/uk/man*/*.gz; do
  [ -f "$f" ] || continue
  lang=${f#"$out"/tree/usr/share/man/}
  name=${f##*/}
  gzip -dc "$f" | emit "man-${lang%%/*}-${name%.gz}"
done

for f in "$out"/tree/usr/share/doc/debian/FAQ/ru/*.html \
  "$out"/tree/usr/share/doc/maint-guide-ru/html/*.html \
  "$out"/tree/usr/share/doc/aptitude/html/ru/*.html \
  "$out"/tree/usr/share/doc/developers-reference/ru/*.html \
  "$out"/tree/usr/share/doc/developers-reference/ru/*/*.html; do
  [ -f "$f" ] || continue
  name=${f##*/}
  untag <"$f" | emit "html-${name%.html}"
done

if [ "$set" = tuning ]; then
  for f in "$here"/cases/*.txt; do
    name=${f##*/}
    emit "case-${name%.txt}" <"$f"
  done
fi

# Single lines, where the letters are fewest: each line with a Cyrillic
# letter of every 20th text, a text of its own.
n=0
for f in "$out"/utf8/*.txt; do
  n=$((n + 1))
  case ${f##*/} in case-*) continue ;; esac
  [ $((n % 20)) -eq 0 ] || continue
  name=${f##*/}
  mkdir -p "$out/tree/lines"
  perl -CSD -ne 'print if /\p{Cyrillic}/' "$f" |
    awk -v dir="$out/tree/lines" -v base="${name%.txt}" \
      '{ file = dir "/line-" base "-" NR; print > file; close(file) }'
done
for f in "$out"/tree/lines/*; do
  [ -f "$f" ] && emit "${f##*/}" <"$f"
done

rm -rf "$out/tree"
echo "corpus: $(find "$out/utf8" -name '*.txt' | wc -l) texts in $out"
