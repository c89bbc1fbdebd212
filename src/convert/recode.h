// The recoding pass: the input, checked and recoded, into a temporary file.
#ifndef KIRTRAN_CONVERT_RECODE_H_
#define KIRTRAN_CONVERT_RECODE_H_

#include <cstdint>
#include <string>

#include "convert/block.h"
#include "driver/exit_code.h"
#include "driver/options.h"
#include "platform/platform.h"

// A complete, verified temporary file, still open so that it can take the
// output's permissions and be flushed before it replaces anything.
struct RecodedFile {
  std::string temp_name;
  platform::FileHandle temp = platform::kNoFile;
  uint64_t line_count = 0;
  // Characters the target lacks, recoded into look-alikes.
  uint64_t lookalikes = 0;
  uint64_t start_tick = 0;
  // The text was already in the code page the run would make: the
  // temporary file holds it unchanged, or, in place, the input is left
  // untouched and there is no temporary file.
  bool already_recoded = false;
  bool untouched = false;
};

// Recodes the input into a new temporary file beside the output.
// A text already in the code page the run would make is not recoded:
// in place nothing is written, into another file it is copied unchanged.
// Fails with 805, 803, 806, 807 or 804 (also for UTF-8, UTF-16, KOI8-R
// and mixed text, the cause in the outcome's reason); the input is only
// read, and no temporary file is left behind on failure.
Outcome recode_pass(const RunOptions& options, RecodedFile* recoded);

// The time from the start tick to `now_tick` as the report shows it, in
// seconds with three decimals.  The millisecond under way counts whole, so
// that no run shows as 0.000.
std::string recoding_time(uint64_t start_tick, uint64_t now_tick);

#endif  // KIRTRAN_CONVERT_RECODE_H_
