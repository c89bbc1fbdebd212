// The recoding pass: the input, checked and recoded, into a temporary file.
#ifndef KIRTRAN_CONVERT_RECODE_H_
#define KIRTRAN_CONVERT_RECODE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/codepage.h"
#include "driver/exit_code.h"
#include "driver/options.h"
#include "platform/platform.h"

// What the blocks seen so far hold.
struct TextScan {
  uint64_t bytes = 0;
  uint64_t line_feeds = 0;
  unsigned char last = 0;  // the last byte seen, for a CR LF split by blocks
};

// Checks a block against the text rules and recodes it in place.  Text
// passes when a text-mode stream would deliver it unchanged: no NUL, no
// 0x1A and no LF without a CR right before it.  Returns false at the first
// byte that breaks them; the block is then partly recoded.
bool recode_block(Direction direction, TextScan* scan, unsigned char* data,
                  size_t size);

// Lines of a text of at least one byte: the line feeds, and a last line
// without one.
uint64_t line_count(const TextScan& scan);

// A complete, verified temporary file, still open so that it can take the
// output's permissions and be flushed before it replaces anything.
struct RecodedFile {
  std::string temp_name;
  platform::FileHandle temp = platform::kNoFile;
  uint64_t line_count = 0;
  uint64_t start_tick = 0;
};

// Recodes the input into a new temporary file in the current directory.
// Fails with 805, 803, 806, 807 or 804; the input is only read, and no
// temporary file is left behind on failure.
Outcome recode_pass(const RunOptions& options, RecodedFile* recoded);

#endif  // KIRTRAN_CONVERT_RECODE_H_
