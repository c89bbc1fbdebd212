// Judging what a text really is, so that a run never recodes a text that
// is already in the code page it would make, nor a UTF-8 text.
//
// A wrong "already recoded" leaves a file unconverted without a word, so
// a verdict other than "recode" needs overwhelming evidence; anything less
// is recoded as it always was.  The clues are gathered while the recoding
// pass reads the text anyway:
//
// - the first kLookSize bytes are looked at one by one: are they valid
//   UTF-8, and how do their letters join into words when read in 866 and
//   when read in 1251 (a reading that is wrong tears words apart and mixes
//   upper and lower case inside them);
// - while a verdict other than "recode" is still possible, the vector
//   loops also count, over the whole text, the bytes of the row each code
//   page alone fills with common letters (0xA0-0xAF: 866 а-п; 0xF0-0xFF:
//   1251 р-я), and look for byte pairs that UTF-8 never holds.  Once the
//   look has ruled both out (as it does for a text in the code page the
//   run reads), the loops run as they would without any judgement.
#ifndef KIRTRAN_CONVERT_JUDGE_H_
#define KIRTRAN_CONVERT_JUDGE_H_

#include <cstddef>
#include <cstdint>

#include "convert/codepage.h"

// The bytes looked at one by one, at most; every kLookStep bytes the look
// ends early when only "recode" is left.
const uint64_t kLookSize = 64 * 1024;
const uint64_t kLookStep = 128;

// How the letters join into words when the bytes are read in one code
// page.  A word is a run of two letters or more of that code page.
struct Reading {
  uint32_t letters = 0;
  uint32_t words = 0;
  uint32_t mixed_case = 0;  // words neither lower, Capitalised nor UPPER
  uint32_t torn = 0;        // a high byte that is no letter between letters
  // The run of letters going on, and what came just before.
  uint32_t run = 0;
  uint32_t run_upper = 0;
  bool run_starts_upper = false;
  bool junk_after_letter = false;
};

struct Utf8Look {
  uint32_t sequences = 0;                 // complete multi-byte sequences
  unsigned pending = 0;                   // continuation bytes still due
  unsigned char low = 0x80, high = 0xBF;  // the next continuation's range
  bool broken = false;
};

struct TextClues {
  uint64_t looked = 0;
  unsigned char head[3] = {};  // for the byte order mark
  bool idle = true;            // the last byte looked at was ASCII
  Utf8Look utf8;
  Reading dos, win;
  // Whether a verdict other than "recode" is still possible; while it is,
  // the vector loops gather the counts below.
  bool open = true;
  uint64_t row_a = 0;  // bytes 0xA0-0xAF
  uint64_t row_f = 0;  // bytes 0xF0-0xFF
  // A block where one of the rows clearly outweighs the other: a part of
  // the text in that code page.
  bool block_of_a = false, block_of_f = false;
  bool utf8_pair_seen = false;  // two bytes in a row that UTF-8 never holds
};

enum class Verdict {
  Recode,         // what every run did before: the text is recoded
  Utf8,           // a UTF-8 text: refused
  AlreadyTarget,  // already in the code page the run would make
};

// Looks at the part of `data` that lies in the first kLookSize bytes of
// the text, `offset` being where `data` starts; at the end of that part
// closes the clues when no verdict but "recode" is left.  Called before
// the block is recoded.
void look_at_text(Direction direction, TextClues* clues,
                  const unsigned char* data, size_t size, uint64_t offset);

// Adds one block's counts of the two rows.
void count_rows(TextClues* clues, uint64_t row_a, uint64_t row_f);

// The verdict on a whole text of `size` bytes whose last byte is `last`.
Verdict judge_text(Direction direction, const TextClues& clues, uint64_t size,
                   unsigned char last);

#endif  // KIRTRAN_CONVERT_JUDGE_H_
