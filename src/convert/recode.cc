#include "convert/recode.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "console/messages.h"
#include "convert/block_writer.h"
#include "convert/paths.h"
#include "convert/temp_file.h"
#include "convert/utf8.h"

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

// How the text becomes the output, chosen from the judgement of its start.
enum class Road {
  Table,     // 866 and 1251 into each other, byte for byte, block by block
  Copy,      // the text as it is, already in the code page asked for
  ToUtf8,    // 866 or 1251 into UTF-8
  FromUtf8,  // UTF-8 into 866 or 1251
};

struct Plan {
  Road road = Road::Table;
  Page page = Page::Unknown;  // ToUtf8: the text's; FromUtf8: the output's
};

// The input as it is read: never more than one byte past the size it had
// when it was measured, so that a file still growing cannot fill the disk.
struct Input {
  platform::FileHandle file = platform::kNoFile;
  uint64_t expected = 0;
  uint64_t total = 0;  // bytes read
  bool ended = false;  // a read found the end: the file is read no further
  bool failed = false;
};

// Reads up to `size` bytes; 0 at the end of the file.  A file that has
// grown past its size is noticed by the caller from `total`.
size_t read_more(Input* in, unsigned char* buffer, size_t size) {
  uint64_t wanted = in->expected + 1 - in->total;
  if (wanted < size)
    size = static_cast<size_t>(wanted);
  if (size == 0 || in->ended)
    return 0;
  int64_t n = platform::read_file(in->file, buffer, size);
  if (n < 0) {
    in->failed = true;
    return 0;
  }
  in->ended = n == 0;
  in->total += static_cast<uint64_t>(n);
  return static_cast<size_t>(n);
}

// DOS editors and "copy con" end a text with one 0x1A: as the file's very
// last byte it is kept as it is, and is no part of the text.
bool ends_with_mark(const Input& in, const unsigned char* block, size_t size) {
  return size > 0 && in.total == in.expected &&
         block[size - 1] == kEndOfFileMark;
}

// The start of the text, held until it has been judged: up to the end of
// the look, which lies at most half a look past the block holding the
// first byte above ASCII.
const size_t kHeadSize = 2 * kWriterBlockSize;

// Everything one pass needs.
struct Pass {
  const RunOptions* options;
  Input in;
  BlockWriter writer;
  TextScan* scan;
  Outcome outcome;
  std::unique_ptr<unsigned char[]> head;
  size_t head_size = 0;
  size_t head_taken = 0;
  std::unique_ptr<unsigned char[]> input;  // what the UTF-8 roads read into
  bool end_mark = false;   // the piece at hand ends with the mark
  bool mark_kept = false;  // the mark has gone to the output
};

Outcome read_failure(const Pass& pass) {
  return failed(ExitCode::CannotOpenInput, pass.options->input_path);
}

// Up to `size` bytes of the input into `piece`: what the judgement held
// first, then reads.  0 at the end or on failure (noted in the pass).
size_t take(Pass* pass, unsigned char* piece, size_t size) {
  size_t n;
  if (pass->head_taken < pass->head_size) {
    n = pass->head_size - pass->head_taken < size
            ? pass->head_size - pass->head_taken
            : size;
    std::memcpy(piece, pass->head.get() + pass->head_taken, n);
    pass->head_taken += n;
  } else {
    n = read_more(&pass->in, piece, size);
    if (pass->in.failed) {
      pass->outcome = read_failure(*pass);
      return 0;
    }
    if (pass->in.total > pass->in.expected) {
      pass->outcome = changed_while_read(*pass->options);
      return 0;
    }
  }
  pass->end_mark =
      pass->head_taken == pass->head_size && ends_with_mark(pass->in, piece, n);
  return n;
}

// Where the text broke the rules, from one of the UTF-8 loops.
std::string stop_reason(const TextScan& scan, const Utf8Pass& step, Page page) {
  uint64_t line = scan.line_feeds + 1;
  switch (step.stop) {
    case Utf8Stop::Nul:
      return line_reason(line, text::kNulByte);
    case Utf8Stop::EofMark:
      return line_reason(line, text::kEofMarkInside);
    case Utf8Stop::NoSuchChar: {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%04X",
                    static_cast<unsigned>(step.code_point));
      return line_reason(line, text::kNoCharacter) + hex +
             text::kNotInCodePage + page_name(page);
    }
    default:
      return line_reason(line, text::kBrokenUtf8);
  }
}

// Checks, recodes (or, with a `copy` to check and judge it on, only
// checks) and hands over one piece of text in a free block, the end mark
// included.
bool table_block(Pass* pass, unsigned char* block, size_t size,
                 unsigned char* copy) {
  size_t text_size = size - (pass->end_mark ? 1 : 0);
  unsigned char* text = block;
  if (copy != nullptr) {
    // A text already in the code page asked for is checked and judged on
    // a copy, so that the text copied is known to be the one judged.
    std::memcpy(copy, block, text_size);
    text = copy;
  }
  if (!recode_block(pass->options->direction, pass->scan, text, text_size)) {
    pass->outcome = not_supported(*pass->options, broken_rule(*pass->scan));
    return false;
  }
  pass->mark_kept = pass->end_mark;
  hand_over(&pass->writer, size);
  return true;
}

// The table road: each block recoded where it lies.
void table_road(Pass* pass, const Plan& plan) {
  std::unique_ptr<unsigned char[]> copy;
  if (plan.road == Road::Copy)
    copy.reset(new unsigned char[kWriterBlockSize]);
  for (;;) {
    unsigned char* block = free_block(&pass->writer);
    if (block == nullptr)
      return;  // the writer's failure is reported by the caller
    size_t size = take(pass, block, kWriterBlockSize);
    if (size == 0 || !table_block(pass, block, size, copy.get()))
      return;
  }
}

// A block of output is handed over once it has no room left for this much
// more input: a byte of 866 or 1251 is three of UTF-8 at most, and one byte
// is kept for the end-of-file mark.
const size_t kToUtf8Piece = 4096;

size_t utf8_room(size_t used) {
  return (kWriterBlockSize - 1 - used) / kMaxUtf8Bytes;
}

// 866 or 1251 into UTF-8.  The judgement watches the rest of the text
// as the table road's does.
void to_utf8_road(Pass* pass, const Plan& plan) {
  TextScan* scan = pass->scan;
  pass->input.reset(new unsigned char[kWriterBlockSize]);
  unsigned char* in = pass->input.get();
  for (;;) {
    size_t size = take(pass, in, kWriterBlockSize);
    if (size == 0)
      return;
    size_t text_size = size - (pass->end_mark ? 1 : 0);
    watch_block(scan, in, text_size);
    for (size_t done = 0;
         done < text_size || pass->end_mark != pass->mark_kept;) {
      unsigned char* block = free_block(&pass->writer);
      if (block == nullptr)
        return;
      size_t used = 0;
      do {
        size_t piece = text_size - done < utf8_room(used) ? text_size - done
                                                          : utf8_room(used);
        Utf8Pass step = encode_utf8(plan.page, in + done, piece, block + used,
                                    &scan->line_feeds);
        scan->bytes += step.taken;
        if (step.taken > 0)
          scan->last = in[done + step.taken - 1];
        if (step.stop != Utf8Stop::End) {
          pass->outcome = not_supported(*pass->options,
                                        stop_reason(*scan, step, plan.page));
          return;
        }
        done += piece;
        used += step.written;
      } while (done < text_size && utf8_room(used) >= kToUtf8Piece);
      if (done == text_size && pass->end_mark) {
        block[used++] = kEndOfFileMark;
        pass->mark_kept = true;
      }
      hand_over(&pass->writer, used);
    }
  }
}

bool starts_with_bom(const unsigned char* data, size_t size) {
  return size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
}

// UTF-8 into 866 or 1251.  Decoding checks every byte, so no judgement
// needs to watch.  The text is read two blocks ahead, so that each block
// of output, about half as big as its UTF-8, is filled before it is
// handed over; a character the end of what was read cuts waits for the
// rest.  The byte order mark is not written.
void from_utf8_road(Pass* pass, const Plan& plan) {
  const size_t kInputSize = 2 * kWriterBlockSize;
  const size_t kLeastRoom = 4096;
  TextScan* scan = pass->scan;
  pass->input.reset(new unsigned char[kInputSize]);
  unsigned char* in = pass->input.get();
  size_t have = 0, at = 0;
  bool ended = false, mark = false;
  unsigned char* block = nullptr;
  size_t used = 0;
  for (;;) {
    if (!ended && have - at < kWriterBlockSize) {
      std::memmove(in, in + at, have - at);
      have -= at;
      at = 0;
      size_t n = take(pass, in + have, kInputSize - have);
      if (pass->outcome.code != ExitCode::Success)
        return;
      ended = n == 0;
      if (n > 0)
        mark = pass->end_mark;
      have += n;
    }
    size_t text_end = have - (mark ? 1 : 0);
    if (scan->bytes == 0 && starts_with_bom(in + at, text_end - at)) {
      at += 3;
      scan->bytes = 3;
    }
    if (block == nullptr) {
      block = free_block(&pass->writer);
      if (block == nullptr)
        return;
      used = 0;
    }
    size_t room = kWriterBlockSize - 1 - used;  // a byte kept for the mark
    size_t piece = text_end - at < room ? text_end - at : room;
    bool to_the_end = at + piece == text_end;
    Utf8Pass step = decode_utf8(plan.page, in + at, piece, block + used,
                                &scan->line_feeds, &scan->lookalikes);
    scan->bytes += step.taken;
    if (step.taken > 0)
      scan->last = in[at + step.taken - 1];
    at += step.taken;
    used += step.written;
    // A character cut by the end of the text, not just of what was read
    // or of the room left, is broken.
    bool waits = step.stop == Utf8Stop::Cut && !(ended && to_the_end);
    if (step.stop != Utf8Stop::End && !waits) {
      pass->outcome =
          not_supported(*pass->options, stop_reason(*scan, step, plan.page));
      return;
    }
    bool done = ended && at == text_end;
    if (done && mark) {
      block[used++] = kEndOfFileMark;
      pass->mark_kept = true;
    }
    if (done || kWriterBlockSize - 1 - used < kLeastRoom) {
      hand_over(&pass->writer, used);
      block = nullptr;
    }
    if (done)
      return;
  }
}

// Reads the start of the text until it is judged (the look is over) or
// ends.  ASCII before the first byte above it is the same in every code
// page: it goes on to the writer, checked, while the look moves on.
Outcome judge_start(Pass* pass, Judgement* start) {
  TextScan* scan = pass->scan;
  pass->head.reset(new unsigned char[kHeadSize]);
  unsigned char* head = pass->head.get();
  size_t have = 0;
  while (!look_over(scan->clues) && have < kHeadSize) {
    size_t room = kHeadSize - have;
    size_t n = read_more(&pass->in, head + have,
                         room < kWriterBlockSize ? room : kWriterBlockSize);
    if (pass->in.failed)
      return read_failure(*pass);
    if (pass->in.total > pass->in.expected)
      return changed_while_read(*pass->options);
    if (n == 0)
      break;
    bool mark = ends_with_mark(pass->in, head + have, n);
    look_at_text(&scan->clues, head + have, n - (mark ? 1 : 0),
                 scan->bytes + have);
    have += n;
    if (!scan->clues.any_high && !mark) {
      unsigned char* block = free_block(&pass->writer);
      if (block == nullptr)
        return failed(ExitCode::CannotWriteTemp);
      std::memcpy(block, head, have);
      pass->end_mark = false;
      if (!table_block(pass, block, have, nullptr))
        return pass->outcome;
      have = 0;
    }
  }
  pass->head_size = have;
  pass->head_taken = 0;
  // Whether the text ends in the head decides how its end is judged.
  bool whole = pass->in.total == pass->in.expected;
  bool mark = whole && ends_with_mark(pass->in, head, have);
  uint64_t size =
      whole ? scan->bytes + have - (mark ? 1 : 0) : pass->in.expected;
  unsigned char last =
      whole && have > (mark ? 1u : 0u) ? head[have - (mark ? 2 : 1)] : 0;
  *start = judge_text(scan->clues, size, last);
  return passed();
}

// The road for a text whose start was judged `start`.  Only the UTF-8
// roads need the verdict before the text is recoded; the table road
// judges the whole text after, as the judgement of the rest may still
// refuse it.
Outcome choose_road(const RunOptions& options, const Judgement& start,
                    const Pass& pass, Plan* plan) {
  if (!options.to_utf8) {
    if (start.page == Page::Utf8) {
      plan->road = Road::FromUtf8;
      plan->page =
          options.direction == Direction::DosToWin ? Page::Win : Page::Dos;
    }
    return passed();
  }
  std::string reason = refusal(start);
  if (start.page != Page::Utf8 && !reason.empty())
    return not_supported(options, reason);
  switch (start.page) {
    case Page::Dos:
    case Page::Win:
      plan->road = Road::ToUtf8;
      plan->page = start.page;
      return passed();
    case Page::Utf8:
      plan->road = Road::Copy;
      return passed();
    case Page::Unknown:
      if (start.leaning != Page::Unknown) {
        plan->road = Road::ToUtf8;
        plan->page = start.leaning;
        return passed();
      }
      // The look goes on while the text is ASCII: a start judged with
      // nothing above ASCII is the whole text, UTF-8 already.
      if (!pass.scan->clues.any_high) {
        plan->road = Road::Copy;
        return passed();
      }
      return not_supported(options, text::kPageNotDetermined);
    default:
      return not_supported(options, reason);
  }
}

// Whether the whole text, judged at the end, is still what its start was
// judged to be: a text in two code pages is refused whichever road it took.
Outcome check_whole(const RunOptions& options, const Plan& plan,
                    const TextScan& scan) {
  Judgement whole = judge_scan(scan);
  Page page = whole.page == Page::Unknown ? whole.leaning : whole.page;
  if (plan.road == Road::ToUtf8 &&
      (whole.other_line != 0 || page != plan.page)) {
    std::string reason = refusal(whole);
    return not_supported(options,
                         reason.empty() ? text::kPageNotDetermined : reason);
  }
  // Broken UTF-8 is no UTF-8 to leave as it is.
  if (plan.road == Road::Copy &&
      !utf8_throughout(scan.clues, scan.bytes, scan.last)) {
    uint64_t line = scan.clues.utf8_broken_line != 0
                        ? scan.clues.utf8_broken_line
                        : line_count(scan);
    return not_supported(options, line_reason(line, text::kBrokenUtf8));
  }
  return passed();
}

// One pass from the input into the temporary file, the road chosen from
// the start of the text.  The text must be on the disk before it takes any
// name; starting that while the pass runs leaves little for the final
// flush.  The temporary file must hold every byte handed to it.
Outcome copy_recoded(const RunOptions& options, platform::FileHandle input,
                     uint64_t expected, platform::FileHandle temp,
                     bool copy_only, TextScan* scan, Plan* plan,
                     bool* end_mark) {
  Pass pass;
  pass.options = &options;
  pass.in.file = input;
  pass.in.expected = expected;
  pass.scan = scan;
  start_writer(&pass.writer, temp, true, expected);
  Judgement start;
  pass.outcome = judge_start(&pass, &start);
  if (pass.outcome.code == ExitCode::Success) {
    if (copy_only) {
      plan->road = Road::Copy;
    } else {
      pass.outcome = choose_road(options, start, pass, plan);
    }
  }
  if (pass.outcome.code == ExitCode::Success) {
    switch (plan->road) {
      case Road::Table:
      case Road::Copy:
        table_road(&pass, *plan);
        break;
      case Road::ToUtf8:
        to_utf8_road(&pass, *plan);
        break;
      case Road::FromUtf8:
        from_utf8_road(&pass, *plan);
        break;
    }
  }
  bool written = finish_writer(&pass.writer);
  uint64_t on_disk = 0;
  written = written && platform::file_size(temp, &on_disk) &&
            on_disk == pass.writer.written;
  if (pass.outcome.code == ExitCode::Success && !written)
    pass.outcome = failed(ExitCode::CannotWriteTemp);
  *end_mark = pass.mark_kept;
  return pass.outcome;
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

// One pass from the input into a new temporary file.  On failure no
// temporary file is left.
Outcome pass_into_temp(const RunOptions& options, bool copy_only,
                       RecodedFile* recoded, TextScan* scan, Plan* plan) {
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

  if (!copy_only)
    recoded->start_tick = platform::tick_ms();
  if (!create_temp_file(temp_directory(options.output_path),
                        &recoded->temp_name, &recoded->temp)) {
    platform::close_file(input);
    return failed(ExitCode::CannotCreateTemp);
  }

  bool end_mark = false;
  Outcome outcome = copy_recoded(options, input, size, recoded->temp, copy_only,
                                 scan, plan, &end_mark);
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

// The text stays as it is: in place nothing is written, into another file
// the copy made is the output.
void keep_unchanged(const RunOptions& options, RecodedFile* recoded) {
  recoded->already_recoded = true;
  recoded->lookalikes = 0;
  if (options.input_path == options.output_path) {
    discard_temp_file(recoded->temp_name, &recoded->temp);
    recoded->temp_name.clear();
    recoded->untouched = true;
  }
}

}  // namespace

Outcome recode_pass(const RunOptions& options, RecodedFile* recoded) {
  TextScan scan;
  Plan plan;
  Outcome outcome = pass_into_temp(options, false, recoded, &scan, &plan);
  if (outcome.code != ExitCode::Success)
    return outcome;
  recoded->line_count = line_count(scan);
  recoded->lookalikes = scan.lookalikes;
  if (plan.road != Road::Table) {
    outcome = check_whole(options, plan, scan);
    if (outcome.code != ExitCode::Success) {
      discard_temp_file(recoded->temp_name, &recoded->temp);
      return outcome;
    }
    if (plan.road == Road::Copy)
      keep_unchanged(options, recoded);
    return passed();
  }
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
  Plan copy_plan;
  outcome = pass_into_temp(options, true, recoded, &copied, &copy_plan);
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
