// Checking and recoding text one block at a time: the hot loop.
#ifndef KIRTRAN_CONVERT_BLOCK_H_
#define KIRTRAN_CONVERT_BLOCK_H_

#include <cstddef>
#include <cstdint>

#include "convert/codepage.h"
#include "convert/judge.h"

// What the blocks seen so far hold.
struct TextScan {
  uint64_t bytes = 0;
  uint64_t line_feeds = 0;
  // Bytes recoded into a look-alike: characters the target lacks.
  uint64_t lookalikes = 0;
  unsigned char last = 0;  // the last byte seen
  TextClues clues;         // for judging what the text is
  // Where the text broke the rules: the byte and its line (from 1).
  unsigned char bad_byte = 0;
  uint64_t bad_line = 0;
};

// Checks a block against the text rules and recodes it in place.  Text
// passes when it holds no NUL and no 0x1A; a line ends at each LF, with or
// without a CR before it.  Returns false at the first byte that breaks
// them, noting it in `scan`; the block is then partly recoded.  Gathers
// the clues for judge_text on the way.
bool recode_block(Direction direction, TextScan* scan, unsigned char* data,
                  size_t size);

// Gathers the clues for judge_text from a block that another loop recodes,
// before it does; the loop then counts the block's bytes and line feeds.
void watch_block(TextScan* scan, const unsigned char* data, size_t size);

// Lines of a text of at least one byte: the line feeds, and a last line
// without one.
uint64_t line_count(const TextScan& scan);

// What the text seen is, once the last block has passed.
Judgement judge_scan(const TextScan& scan);

#endif  // KIRTRAN_CONVERT_BLOCK_H_
