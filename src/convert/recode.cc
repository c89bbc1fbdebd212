#include "convert/recode.h"

#include <vector>

#include "convert/paths.h"
#include "convert/temp_file.h"

namespace {

// Large enough that system calls cost little next to the recoding, small
// enough to stay in the cache between reading and writing.
const size_t kBlockSize = 128 * 1024;

// How much is written before the disk is asked to start on it.
const uint64_t kWritebackStep = 8 * 1024 * 1024;

// One pass over the input: read a block, check and recode it, write it.
// When the text will replace a file it must be on the disk first; starting
// that while the pass runs leaves little for the final flush.
Outcome copy_recoded(const RunOptions& options, platform::FileHandle input,
                     platform::FileHandle temp, bool write_back,
                     TextScan* scan) {
  std::vector<unsigned char> buffer(kBlockSize);
  uint64_t written_back = 0;
  for (;;) {
    int64_t n = platform::read_file(input, buffer.data(), buffer.size());
    if (n < 0)
      return failed(ExitCode::CannotOpenInput, options.input_path);
    if (n == 0)
      return passed();
    size_t size = static_cast<size_t>(n);
    if (!recode_block(options.direction, scan, buffer.data(), size))
      return failed(ExitCode::FormatNotSupported, options.input_path);
    if (!platform::write_file(temp, buffer.data(), size))
      return failed(ExitCode::CannotWriteTemp);
    if (write_back && scan->bytes - written_back >= kWritebackStep) {
      platform::start_writeback(temp, written_back, scan->bytes - written_back);
      written_back = scan->bytes;
    }
  }
}

}  // namespace

Outcome recode_pass(const RunOptions& options, RecodedFile* recoded) {
  platform::FileHandle input;
  if (!platform::open_for_reading(options.input_path, &input))
    return failed(ExitCode::CannotOpenInput, options.input_path);
  uint64_t size = 0;
  bool size_known = platform::file_size(input, &size);
  if (size_known && size == 0) {
    platform::close_file(input);
    return failed(ExitCode::InputEmpty, options.input_path);
  }

  recoded->start_tick = platform::tick_ms();
  if (!create_temp_file("", &recoded->temp_name, &recoded->temp)) {
    platform::close_file(input);
    return failed(ExitCode::CannotCreateTemp);
  }

  TextScan scan;
  bool replaces_a_file = is_plain_file(options.output_path);
  Outcome outcome =
      copy_recoded(options, input, recoded->temp, replaces_a_file, &scan);
  platform::close_file(input);
  // The last check: a file that grew or shrank while we read it, or whose
  // size the system would not tell, is not what we verified.
  if (outcome.code == ExitCode::Success && (!size_known || scan.bytes != size))
    outcome = failed(ExitCode::FormatNotSupported, options.input_path);
  if (outcome.code != ExitCode::Success) {
    discard_temp_file(recoded->temp_name, &recoded->temp);
    return outcome;
  }
  recoded->line_count = line_count(scan);
  return passed();
}
