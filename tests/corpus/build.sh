#!/bin/sh
# Builds the corpus of real Russian texts that the judgement of what a text
# is (already recoded, UTF-8) is measured on, from Debian's packages: each
# fortune of every 40th in fortunes-ru and each of its files whole, the
# Russian manual pages, the Debian FAQ and the New Maintainers' Guide in
# Russian, and the hand-made hard cases beside this script.  Each text is
# written three times, with CR LF line breaks: utf8/, 866/ and 1251/
# (glibc iconv, characters a code page lacks transliterated).
#
#   tests/corpus/build.sh OUTDIR
#
# Needs apt-get (the package lists; run apt-get update when they are
# missing), dpkg-deb, iconv, gzip.
set -eu

[ $# -eq 1 ] || {
  echo "usage: build.sh OUTDIR" >&2
  exit 2
}
here=$(cd "$(dirname "$0")" && pwd)
out=$1
packages="fortunes-ru manpages-ru debian-faq-ru maint-guide-ru"

rm -rf "$out/utf8" "$out/866" "$out/1251" "$out/tree"
mkdir -p "$out/debs" "$out/utf8" "$out/866" "$out/1251" "$out/tree"
out=$(cd "$out" && pwd)

# Downloaded once; a rebuild takes them from debs/.  As root, apt
# downloads as its own user _apt, into a directory that user may write.
# shellcheck disable=SC2086 # the package names are words
if ! ls "$out"/debs/*.deb >/dev/null 2>&1; then
  fetch=$(mktemp -d "${TMPDIR:-/tmp}/kirtran-debs-XXXXXX")
  if [ "$(id -u)" = 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$fetch"
  fi
  (cd "$fetch" && apt-get download $packages)
  mv "$fetch"/*.deb "$out/debs/"
  rmdir "$fetch"
fi
for deb in "$out"/debs/*.deb; do
  dpkg-deb -x "$deb" "$out/tree"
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
}

# Markup off, the few entities the pages use turned into characters.
untag() {
  sed -e 's/<[^>]*>//g' -e 's/&nbsp;/ /g' -e 's/&lt;/</g' -e 's/&gt;/>/g' \
    -e 's/&quot;/"/g' -e 's/&amp;/\&/g'
}

fortunes=$out/tree/usr/share/games/fortunes/ru
for f in "$fortunes"/*.u8; do
  name=${f##*/}
  emit "fortunes-${name%.u8}" <"$f"
done
mkdir -p "$out/tree/single"
# shellcheck disable=SC2016 # awk's own variables
cat "$fortunes"/*.u8 | awk -v dir="$out/tree/single" '
  /^%$/ { if (file != "") close(file); n++; file = ""; next }
  n % 40 == 0 { file = dir "/fortune-" n; print > file }'
for f in "$out"/tree/single/*; do
  emit "${f##*/}" <"$f"
done

for f in "$out"/tree/usr/share/man/ru/man*/*.gz; do
  name=${f##*/}
  gzip -dc "$f" | emit "man-${name%.gz}"
done

for f in "$out"/tree/usr/share/doc/debian/FAQ/ru/*.html \
  "$out"/tree/usr/share/doc/maint-guide-ru/html/*.html; do
  name=${f##*/}
  untag <"$f" | emit "html-${name%.html}"
done

for f in "$here"/cases/*.txt; do
  name=${f##*/}
  emit "case-${name%.txt}" <"$f"
done

rm -rf "$out/tree"
echo "corpus: $(find "$out/utf8" -name '*.txt' | wc -l) texts in $out"
