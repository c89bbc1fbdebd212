#include "convert/judge.h"

namespace {

// What a byte is when a text is read in one code page.
enum ByteClass : unsigned char {
  kOther,  // ASCII: ends a word
  kJunk,   // above 0x7F and no letter
  kLower,
  kUpper,
  kInside,  // may stand inside a word (soft hyphen, apostrophe)
};

struct ClassTables {
  unsigned char dos[256];
  unsigned char win[256];
};

void mark(unsigned char* table, const char* bytes, ByteClass value) {
  for (const char* p = bytes; *p != 0; ++p)
    table[static_cast<unsigned char>(*p)] = value;
}

ClassTables make_class_tables() {
  ClassTables t;
  for (int i = 0; i < 256; ++i) {
    ByteClass c = i < 0x80 ? kOther : kJunk;
    t.dos[i] = c;
    t.win[i] = c;
  }
  // 866: А-Я, а-п, р-я, then Ё ё Є є Ї ї Ў ў.
  for (int i = 0x80; i <= 0x9F; ++i)
    t.dos[i] = kUpper;
  for (int i = 0xA0; i <= 0xAF; ++i)
    t.dos[i] = kLower;
  for (int i = 0xE0; i <= 0xEF; ++i)
    t.dos[i] = kLower;
  for (int i = 0xF0; i <= 0xF7; ++i)
    t.dos[i] = (i & 1) ? kLower : kUpper;
  // 1251: А-Я, а-я, and the letters of other Cyrillic languages.
  for (int i = 0xC0; i <= 0xDF; ++i)
    t.win[i] = kUpper;
  for (int i = 0xE0; i <= 0xFF; ++i)
    t.win[i] = kLower;
  mark(t.win, "\x80\x81\x8a\x8c\x8d\x8e\x8f\xa1\xa3\xa5\xa8\xaa\xaf\xb2\xbd",
       kUpper);
  mark(t.win, "\x83\x90\x9a\x9c\x9d\x9e\x9f\xa2\xb3\xb4\xb8\xba\xbc\xbe\xbf",
       kLower);
  mark(t.win, "\x92\xad", kInside);
  return t;
}

const ClassTables& class_tables() {
  static const ClassTables tables = make_class_tables();
  return tables;
}

void end_word(Reading* r) {
  if (r->run >= 2) {
    ++r->words;
    bool plain = r->run_upper == 0 || r->run_upper == r->run ||
                 (r->run_upper == 1 && r->run_starts_upper);
    if (!plain)
      ++r->mixed_case;
  }
  r->run = 0;
  r->run_upper = 0;
}

void read_byte(Reading* r, unsigned char c) {
  switch (c) {
    case kLower:
    case kUpper:
      if (r->junk_after_letter)
        ++r->torn;
      r->junk_after_letter = false;
      if (r->run == 0)
        r->run_starts_upper = c == kUpper;
      ++r->run;
      r->run_upper += c == kUpper;
      ++r->letters;
      break;
    case kJunk:
      if (r->run > 0)
        r->junk_after_letter = true;
      end_word(r);
      break;
    case kInside:
      break;
    default:
      r->junk_after_letter = false;
      end_word(r);
      break;
  }
}

// The usual decoder, restricted to what Unicode allows: no overlong
// forms, no surrogates, nothing above U+10FFFF.
void read_utf8(Utf8Look* u, unsigned char c) {
  if (u->pending > 0) {
    if (c < u->low || c > u->high) {
      u->broken = true;
      return;
    }
    u->low = 0x80;
    u->high = 0xBF;
    if (--u->pending == 0)
      ++u->sequences;
    return;
  }
  if (c < 0x80)
    return;
  if (c >= 0xC2 && c <= 0xDF) {
    u->pending = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    u->pending = 2;
    if (c == 0xE0)
      u->low = 0xA0;
    if (c == 0xED)
      u->high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    u->pending = 3;
    if (c == 0xF0)
      u->low = 0x90;
    if (c == 0xF4)
      u->high = 0x8F;
  } else {
    u->broken = true;
  }
}

bool has_bom(const TextClues& clues) {
  return clues.looked >= 3 && clues.head[0] == 0xEF && clues.head[1] == 0xBB &&
         clues.head[2] == 0xBF;
}

// UTF-8 that no 866 or 1251 text forms by chance: every word of either
// needs a high byte next to ASCII or two leading bytes in a row, which
// UTF-8 never holds.
const uint32_t kUtf8Sequences = 6;

// The reading of the code page a run would make, and of the one it reads.
const Reading& target_reading(Direction direction, const TextClues& clues) {
  return direction == Direction::DosToWin ? clues.win : clues.dos;
}
const Reading& source_reading(Direction direction, const TextClues& clues) {
  return direction == Direction::DosToWin ? clues.dos : clues.win;
}

// Enough words, nearly all of them whole and in plain case.
const uint32_t kPlainWords = 12;

bool plain_words(const Reading& r) {
  return r.words >= kPlainWords && r.mixed_case * 16 <= r.words &&
         r.torn * 16 <= r.words;
}

// Read in the wrong code page, Russian words tear apart or mix their
// case: one word in eight spoilt is far more than any real text shows
// read in its own.
bool falls_apart(const Reading& r) {
  return r.words < kPlainWords || (r.mixed_case + r.torn) * 8 >= r.words;
}

// The text read in the target code page is plain Cyrillic, and read in
// the code page the run reads it falls apart: only the target code page
// joins its letters into words.
bool reads_as_target(Direction direction, const TextClues& clues) {
  return plain_words(target_reading(direction, clues)) &&
         falls_apart(source_reading(direction, clues));
}

// The row only the target code page fills with common letters (р-я in
// 1251, а-п in 866: about a third and two thirds of a Russian text's
// small letters) against the same row of the other code page, over the
// whole text: a text that mixes the two, also past the part looked at,
// is no candidate.
bool rows_fit_target(Direction direction, const TextClues& clues) {
  bool to_win = direction == Direction::DosToWin;
  uint64_t target_row = to_win ? clues.row_f : clues.row_a;
  uint64_t source_row = to_win ? clues.row_a : clues.row_f;
  bool source_block = to_win ? clues.block_of_a : clues.block_of_f;
  return source_row * 4 <= target_row && !source_block;
}

// Whether a verdict other than "recode" may still come.  For a text in
// the code page the run reads, both are ruled out within its first few
// hundred bytes: its first Cyrillic word breaks UTF-8, and read in the
// target code page its words tear apart from the start.  A text that
// begins so and turns plain later is no plain text either.
bool still_possible(Direction direction, const TextClues& clues) {
  if (!clues.utf8.broken && !clues.utf8_pair_seen)
    return true;
  const Reading& target = target_reading(direction, clues);
  uint32_t spoilt = target.mixed_case + target.torn;
  return spoilt < 16 || spoilt * 16 <= target.words;
}

}  // namespace

void look_at_text(Direction direction, TextClues* clues,
                  const unsigned char* data, size_t size, uint64_t offset) {
  if (offset >= kLookSize || !clues->open)
    return;
  uint64_t left = kLookSize - offset;
  size_t n = size < left ? size : static_cast<size_t>(left);
  const ClassTables& tables = class_tables();
  size_t i = 0;
  for (; i < 3 && offset + i < 3 && i < n; ++i)
    clues->head[offset + i] = data[i];
  i = 0;
  while (i < n) {
    // Checked at the same places of the text however it comes in blocks.
    uint64_t at = offset + i;
    size_t step_end =
        static_cast<size_t>((at / kLookStep + 1) * kLookStep - offset);
    size_t end = step_end < n ? step_end : n;
    for (; i < end; ++i) {
      unsigned char c = data[i];
      // ASCII after ASCII changes nothing: the common case runs fast.
      if (c < 0x80 && clues->idle)
        continue;
      clues->idle = c < 0x80;
      if (!clues->utf8.broken)
        read_utf8(&clues->utf8, c);
      read_byte(&clues->dos, tables.dos[c]);
      read_byte(&clues->win, tables.win[c]);
    }
    if (end == step_end && !still_possible(direction, *clues)) {
      // Nothing but "recode" is left: the rest runs without judgement.
      clues->looked = offset + end;
      clues->open = false;
      return;
    }
  }
  clues->looked = offset + n;
  if (clues->looked == kLookSize) {
    // The look is over: from here on only a candidate is counted.
    bool utf8 = !clues->utf8.broken && !clues->utf8_pair_seen &&
                (has_bom(*clues) || clues->utf8.sequences > 0);
    clues->open = utf8 || reads_as_target(direction, *clues);
  }
}

void count_rows(TextClues* clues, uint64_t row_a, uint64_t row_f) {
  clues->row_a += row_a;
  clues->row_f += row_f;
  // A block of the other code page is seen even where the rest of a long
  // text outweighs it; 64 letters or more make a part, not a stray sign.
  clues->block_of_a = clues->block_of_a || (row_a >= 64 && row_a > row_f * 2);
  clues->block_of_f = clues->block_of_f || (row_f >= 64 && row_f > row_a * 2);
}

Verdict judge_text(Direction direction, const TextClues& clues, uint64_t size,
                   unsigned char last) {
  if (!clues.open || size == 0)
    return Verdict::Recode;
  // A word that the text ends in is a word too.
  TextClues ended = clues;
  end_word(&ended.dos);
  end_word(&ended.win);
  bool whole = size <= kLookSize;
  bool utf8_complete = whole ? ended.utf8.pending == 0 : last < 0xC0;
  if (utf8_complete && !ended.utf8.broken && !ended.utf8_pair_seen &&
      (has_bom(ended) || ended.utf8.sequences >= kUtf8Sequences))
    return Verdict::Utf8;
  if (reads_as_target(direction, ended) && rows_fit_target(direction, ended))
    return Verdict::AlreadyTarget;
  return Verdict::Recode;
}
