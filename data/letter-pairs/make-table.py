#!/usr/bin/env python3
"""Builds src/convert/letter_pairs.inc, the judgement's tables, from the
texts beside this script (ru.txt, uk.txt, bg.txt: see README).

    data/letter-pairs/make-table.py > src/convert/letter_pairs.inc

Each character of a text is a class: one of the 38 Cyrillic letters of
Russian, Ukrainian, Belarusian and Bulgarian (case folded), a boundary
(blank, punctuation, digit, Latin letter), or junk (box drawing, signs, the
letters of other languages).  The score of a pair is log2 P(second | first),
in sixteenths of a bit, counted over the three texts (each language given
the same weight).  The tables of what each byte is in 866, 1251 and KOI8-R
come from Python's own codecs.
"""
import math
import os
import sys
import unicodedata

LETTERS = "абвгдежзийклмнопрстуфхцчшщъыьэюяёіїєґў"
BOUNDARY = len(LETTERS)
JUNK = BOUNDARY + 1
CLASSES = JUNK + 1
SKIP = 0xFF  # soft hyphen: inside a word, no character of its own
UPPER = 0x40
HIGH_SIGN = 0x80  # a blank or sign above ASCII: rarer than its class says
SCALE = 16
PAGES = [("Dos", "cp866"), ("Win", "cp1251"), ("Koi", "koi8_r")]


def char_class(ch):
    """The class of a character, with UPPER for a capital letter."""
    if ch == "\u00ad":
        return SKIP
    low = ch.lower()
    if len(low) == 1 and low in LETTERS:
        return LETTERS.index(low) | (UPPER if ch != low else 0)
    if ord(ch) < 0x80:
        return BOUNDARY
    cat = unicodedata.category(ch)
    if cat[0] in "PZ":
        return BOUNDARY
    return JUNK


def page_classes(codec):
    row = []
    for b in range(256):
        try:
            ch = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            row.append(JUNK)
            continue
        c = char_class(ch)
        row.append(c | HIGH_SIGN if c == BOUNDARY and b >= 0x80 else c)
    return row


def pair_counts(text):
    counts = [[0] * CLASSES for _ in range(CLASSES)]
    prev = BOUNDARY
    for ch in text:
        c = char_class(ch)
        if c == SKIP:
            continue
        c &= ~UPPER
        counts[prev][c] += 1
        prev = c
    return counts


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    total = [[0.0] * CLASSES for _ in range(CLASSES)]
    for lang in ("ru", "uk", "bg"):
        with open(os.path.join(here, lang + ".txt"), encoding="utf-8") as f:
            counts = pair_counts(f.read())
        n = sum(map(sum, counts))
        for a in range(CLASSES):
            for b in range(CLASSES):
                total[a][b] += counts[a][b] / n
    score = [[0] * CLASSES for _ in range(CLASSES)]
    floor = -14 * SCALE  # a pair no text shows
    for a in range(CLASSES):
        row = sum(total[a])
        for b in range(CLASSES):
            if a == JUNK or b == JUNK:
                # No text has junk: next to a letter it is as rare as
                # a pair never seen; among blanks and junk it is no clue.
                letter = a < BOUNDARY or b < BOUNDARY
                score[a][b] = floor if letter else -SCALE
                continue
            p = total[a][b] / row if row > 0 else 0.0
            s = round(math.log2(p) * SCALE) if p > 0 else floor
            score[a][b] = max(s, floor)
    out = sys.stdout
    out.write("// Made by data/letter-pairs/make-table.py; do not edit.\n")
    out.write("// clang-format off\n")
    out.write("const int kLetterCount = %d;\n" % len(LETTERS))
    out.write("const unsigned char kPageClasses[%d][256] = {\n" % len(PAGES))
    for name, codec in PAGES:
        row = page_classes(codec)
        out.write("    // %s\n    {" % codec)
        for i, v in enumerate(row):
            if i % 16 == 0:
                out.write("\n        ")
            out.write("0x%02X," % v)
        out.write("\n    },\n")
    out.write("};\n")
    out.write("const int16_t kPairScore[%d][%d] = {\n" % (CLASSES, CLASSES))
    for a in range(CLASSES):
        out.write("    {" + ",".join("%d" % s for s in score[a]) + "},\n")
    out.write("};\n// clang-format on\n")


main()
