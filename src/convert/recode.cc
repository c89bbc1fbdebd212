#include "convert/recode.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "console/messages.h"
#include "convert/block_writer.h"
#include "convert/paths.h"
#include "convert/temp_file.h"

namespace {

const unsigned char kEndOfFileMark = 0x1A;

std::string line_reason(uint64_t line, const char* what) {
  return text::kLine + std::to_string(line) + what;
}

// Why the text broke the rules, as scan noted it.
std::string broken_rule(const TextScan& scan) {
  switch (scan.bad_byte) {
    case 0:
      if (looks_utf16(scan.clues))
        return std::string(text::kTextIn) + "UTF-16";
      return line_reason(scan.bad_line, text::kNulByte);
    default:
      return line_reason(scan.bad_line, text::kEofMarkInside);
  }
}

Outcome not_supported(const RunOptions& options, const std::string& reason) {
  return failed(ExitCode::FormatNotSupported, options.input_path, reason);
}

Outcome changed_while_read(const RunOptions& options) {
  return not_supported(options, text::kChangedWhileRead);
}

// The cause when a judgement refuses the text, or an empty string.
std::string refusal(const Judgement& j) {
  if (j.other_line != 0) {
    return line_reason(j.other_line, text::kInCodePage) +
           page_name(j.other_page) + text::kRestIn + page_name(j.page);
  }
  if (j.page == Page::Koi8 || j.page == Page::Utf8 || j.page == Page::Utf16)
    return std::string(text::kTextIn) + page_name(j.page);
  return std::string();
}

// One pass over the input: read a block, check and recode it (or, for a
// text already recoded, check and judge a copy of it, so that the text
// copied is known to be the one judged), hand it to the writer.  The text
// must be on the disk before it takes any name; starting that while the
// pass runs leaves little for the final flush.  Reading stops one byte past
// `expected`: a file still growing is not the one that was measured, and
// must not fill the disk.  DOS editors and "copy con" end a text with one
// 0x1A: as the file's very last byte it is kept as it is, and is no part
// of the text (`*end_mark`).
Outcome copy_recoded(const RunOptions& options, platform::FileHandle input,
                     uint64_t expected, platform::FileHandle temp, bool recode,
                     TextScan* scan, bool* end_mark) {
  BlockWriter writer;
  start_writer(&writer, temp, true, expected);
  std::unique_ptr<unsigned char[]> copy;
  if (!recode)
    copy.reset(new unsigned char[kWriterBlockSize]);
  Outcome outcome = passed();
  uint64_t total = 0;
  for (;;) {
    unsigned char* block = free_block(&writer);
    if (block == nullptr)
      break;  // the writer's failure is reported below
    uint64_t wanted = expected + 1 - total;
    int64_t n = platform::read_file(input, block,
                                    wanted < kWriterBlockSize
                                        ? static_cast<size_t>(wanted)
                                        : kWriterBlockSize);
    if (n < 0) {
      outcome = failed(ExitCode::CannotOpenInput, options.input_path);
      break;
    }
    if (n == 0)
      break;
    total += static_cast<uint64_t>(n);
    if (total > expected) {
      outcome = changed_while_read(options);
      break;
    }
    size_t size = static_cast<size_t>(n);
    *end_mark = total == expected && block[size - 1] == kEndOfFileMark;
    size_t text_size = size - (*end_mark ? 1 : 0);
    unsigned char* recoded = block;
    if (!recode) {
      std::memcpy(copy.get(), block, text_size);
      recoded = copy.get();
    }
    if (!recode_block(options.direction, scan, recoded, text_size)) {
      outcome = not_supported(options, broken_rule(*scan));
      break;
    }
    hand_over(&writer, size);
  }
  bool written = finish_writer(&writer);
  if (outcome.code == ExitCode::Success && !written)
    outcome = failed(ExitCode::CannotWriteTemp);
  return outcome;
}

// Where the temporary file is made: beside the file the text ends up in
// (the output, or the file a link as output leads to), so that one rename
// on one file system puts it in place, wherever the current directory is.
std::string temp_directory(const std::string& output_path) {
  std::string place = platform::final_place(output_path);
  std::string directory = directory_of(place, platform::kPathSeparators);
  return directory == "." && place.find_first_of(platform::kPathSeparators) ==
                                 std::string::npos
             ? std::string()
             : directory;
}

// One pass from the input into a new temporary file, recoding or not.
// On failure no temporary file is left.
Outcome pass_into_temp(const RunOptions& options, bool recode,
                       RecodedFile* recoded, TextScan* scan) {
  platform::FileHandle input;
  if (!platform::open_for_reading(options.input_path, &input))
    return failed(ExitCode::CannotOpenInput, options.input_path);
  uint64_t size = 0;
  if (!platform::file_size(input, &size)) {
    // Nothing to check the text against: it can only fail the size test.
    platform::close_file(input);
    return failed(ExitCode::FormatNotSupported, options.input_path);
  }
  if (size == 0) {
    platform::close_file(input);
    return failed(ExitCode::InputEmpty, options.input_path);
  }

  if (recode)
    recoded->start_tick = platform::tick_ms();
  if (!create_temp_file(temp_directory(options.output_path),
                        &recoded->temp_name, &recoded->temp)) {
    platform::close_file(input);
    return failed(ExitCode::CannotCreateTemp);
  }

  bool end_mark = false;
  Outcome outcome = copy_recoded(options, input, size, recoded->temp, recode,
                                 scan, &end_mark);
  platform::close_file(input);
  // The last check: a file that shrank while we read it is not what we
  // verified.
  if (outcome.code == ExitCode::Success && scan->bytes + end_mark != size)
    outcome = changed_while_read(options);
  // The end-of-file mark alone is no text.
  if (outcome.code == ExitCode::Success && scan->bytes == 0)
    outcome = failed(ExitCode::InputEmpty, options.input_path);
  if (outcome.code != ExitCode::Success)
    discard_temp_file(recoded->temp_name, &recoded->temp);
  return outcome;
}

}  // namespace

Outcome recode_pass(const RunOptions& options, RecodedFile* recoded) {
  TextScan scan;
  Outcome outcome = pass_into_temp(options, true, recoded, &scan);
  if (outcome.code != ExitCode::Success)
    return outcome;
  recoded->line_count = line_count(scan);
  recoded->lookalikes = scan.lookalikes;
  Judgement judgement = judge_scan(scan);
  std::string reason = refusal(judgement);
  if (!reason.empty()) {
    discard_temp_file(recoded->temp_name, &recoded->temp);
    return not_supported(options, reason);
  }
  // A text in the code page the run reads, or one whose letters cannot
  // tell, is recoded.
  Page target =
      options.direction == Direction::DosToWin ? Page::Win : Page::Dos;
  if (judgement.page != target)
    return passed();
  // Recoding it again would destroy the text: it stays as it is, and a
  // script run a second time does no harm.
  recoded->already_recoded = true;
  recoded->lookalikes = 0;
  discard_temp_file(recoded->temp_name, &recoded->temp);
  recoded->temp_name.clear();
  if (options.input_path == options.output_path) {
    recoded->untouched = true;
    return passed();
  }
  // Into another file the text goes unchanged, by the same road as a
  // recoded one.  It is read again: a text that changed in between is not
  // the one judged, and copying it unrecoded could leave a text to recode
  // unconverted.
  TextScan copied;
  outcome = pass_into_temp(options, false, recoded, &copied);
  if (outcome.code != ExitCode::Success)
    return outcome;
  Judgement again = judge_scan(copied);
  if (again.page != target || again.other_line != 0) {
    discard_temp_file(recoded->temp_name, &recoded->temp);
    return changed_while_read(options);
  }
  recoded->line_count = line_count(copied);
  return passed();
}

std::string recoding_time(uint64_t start_tick, uint64_t now_tick) {
  uint64_t elapsed = now_tick - start_tick + 1;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f",
                static_cast<double>(elapsed) / 1000.0);
  return seconds;
}
