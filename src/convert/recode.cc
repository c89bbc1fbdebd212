#include "convert/recode.h"

#include "convert/block_writer.h"
#include "convert/paths.h"
#include "convert/temp_file.h"

namespace {

// One pass over the input: read a block, check and recode it, hand it to
// the writer.  When the text will replace a file it must be on the disk
// first; starting that while the pass runs leaves little for the final
// flush.
Outcome copy_recoded(const RunOptions& options, platform::FileHandle input,
                     platform::FileHandle temp, bool write_back,
                     TextScan* scan) {
  BlockWriter writer;
  start_writer(&writer, temp, write_back);
  Outcome outcome = passed();
  for (;;) {
    unsigned char* block = free_block(&writer);
    if (block == nullptr)
      break;  // the writer's failure is reported below
    int64_t n = platform::read_file(input, block, kWriterBlockSize);
    if (n < 0) {
      outcome = failed(ExitCode::CannotOpenInput, options.input_path);
      break;
    }
    if (n == 0)
      break;
    size_t size = static_cast<size_t>(n);
    if (!recode_block(options.direction, scan, block, size)) {
      outcome = failed(ExitCode::FormatNotSupported, options.input_path);
      break;
    }
    hand_over(&writer, size);
  }
  bool written = finish_writer(&writer);
  if (outcome.code == ExitCode::Success && !written)
    outcome = failed(ExitCode::CannotWriteTemp);
  return outcome;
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
