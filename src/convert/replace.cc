#include "convert/replace.h"

#include "console/messages.h"
#include "convert/paths.h"
#include "convert/temp_file.h"

namespace {

enum class Answer { Yes, No, NoAnswer };

// Lower case of the Latin letters and of the Russian capitals А to Я as
// UTF-8 (the two bytes D0 90 to D0 AF); other bytes stay.
std::string lower_case(const std::string& text) {
  std::string lower = text;
  for (size_t i = 0; i < lower.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(lower[i]);
    if (c >= 'A' && c <= 'Z') {
      lower[i] = static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xD0 && i + 1 < lower.size()) {
      unsigned char next = static_cast<unsigned char>(lower[i + 1]);
      if (next >= 0x90 && next <= 0x9F) {
        lower[i + 1] = static_cast<char>(next + 0x20);  // А-П: D0 B0-BF
      } else if (next >= 0xA0 && next <= 0xAF) {
        lower[i] = static_cast<char>(0xD1);  // Р-Я: D1 80-8F
        lower[i + 1] = static_cast<char>(next - 0x20);
      }
      ++i;
    }
  }
  return lower;
}

// A line typed in reply to the replace question: "y" or "n", or the
// Russian words the question shows ("да", "нет") or their first letters,
// in either case, with nothing else but blanks around it.  The line comes
// as UTF-8: from a POSIX terminal or pipe as typed, on Windows converted
// from the console or from code page 866.
Answer parse_answer(const std::string& line) {
  std::string reply = lower_case(reply_text(line));
  if (reply == "y" || reply == "\xD0\xB4" || reply == "\xD0\xB4\xD0\xB0")
    return Answer::Yes;
  if (reply == "n" || reply == "\xD0\xBD" ||
      reply == "\xD0\xBD\xD0\xB5\xD1\x82")
    return Answer::No;
  return Answer::NoAnswer;
}

// Asks until an answer comes; the end of the input counts as no.
Answer ask_to_replace(const Console& console, const RunOptions& options) {
  const Palette& palette = console.palette;
  bool same_file = options.input_path == options.output_path;
  for (;;) {
    Message question;
    append(&question, palette.accent,
           same_file ? text::kReplaceFile : text::kOverwriteFile);
    append_quoted(&question, palette.accent, palette,
                  shown_path(console, options.output_path), false);
    append(&question, palette.accent, text::kYesNo);
    show(console, question);
    set_text_attribute(console, console.base);

    std::string reply;
    if (!platform::read_line(&reply)) {
      // The cursor still stands after the question.
      write_text(console, "\n");
      return Answer::NoAnswer;
    }
    Answer answer = parse_answer(reply);
    if (answer != Answer::NoAnswer)
      return answer;
  }
}

// Gives the finished temporary file the output's permissions (or a new
// file's), flushes and closes it: no name, old or new, ever takes data
// that is not on the disk yet.
Outcome finish_temp_file(platform::FileHandle* file, const std::string& target,
                         bool replacing) {
  bool ok = replacing
                ? platform::copy_permissions(*file, target)
                : platform::set_default_permissions(
                      *file, directory_of(target, platform::kPathSeparators));
  ok = ok && platform::flush_to_disk(*file);
  ok = platform::close_file(*file) && ok;
  *file = platform::kNoFile;
  return ok ? passed() : failed(ExitCode::CannotWriteTemp);
}

// Renames a temporary file of ours onto the target.  Interrupts wait, so
// the cleanup never removes a name that is already the output's.
bool move_into_place(const std::string& temp, const std::string& target) {
  platform::hold_interrupts();
  bool moved = platform::rename_over(temp, target);
  if (moved)
    platform::unguard_file(temp);
  platform::release_interrupts();
  return moved;
}

// The rename is on the disk only once the target's directory is: until
// then a power cut may bring the old file back, or lose a new name.  The
// text is in place already, but success is never reported without it.
Outcome make_rename_durable(const std::string& target) {
  if (platform::flush_directory(directory_of(target, platform::kPathSeparators),
                                target))
    return passed();
  return failed(ExitCode::CannotWriteTemp);
}

// Puts the finished temporary file, made beside the target, in the
// target's place.
Outcome put_in_place(const std::string& target, bool replacing,
                     const std::string& output_path, RecodedFile* recoded) {
  Outcome finished = finish_temp_file(&recoded->temp, target, replacing);
  if (finished.code != ExitCode::Success)
    return finished;
  if (!move_into_place(recoded->temp_name, target))
    return failed(ExitCode::CannotReplaceOutput, output_path);
  recoded->temp_name.clear();  // it is the output's name now
  return make_rename_durable(target);
}

// The first line of the report for a text that was already in the code
// page the run would make.
Message already_recoded_line(const Console& console, const RunOptions& options,
                             bool in_place) {
  const Palette& palette = console.palette;
  Message line;
  append(&line, palette.success, text::kFile);
  append_quoted(&line, palette.success, palette,
                shown_path(console, options.input_path), false);
  if (options.to_utf8) {
    append(&line, palette.success,
           std::string(text::kAlreadyInEncoding) + "UTF-8");
  } else {
    append(&line, palette.success, text::kAlreadyIn);
    append(&line, palette.success,
           options.direction == Direction::DosToWin ? "1251" : "866");
  }
  append(&line, palette.success,
         in_place ? text::kLeftUnchanged : text::kCopiedUnchanged);
  return line;
}

void report_success(const Console& console, const RunOptions& options,
                    const std::string& display_name,
                    const RecodedFile& recoded) {
  const Palette& palette = console.palette;
  if (recoded.already_recoded) {
    show(console, already_recoded_line(console, options, recoded.untouched));
  } else {
    show(console, Message{{palette.success, text::kSuccess}});
  }
  if (options.no_confirm) {
    // Read after the success line.
    std::string seconds =
        recoding_time(recoded.start_tick, platform::tick_ms());
    Message time;
    append(&time, palette.success, text::kRecodingTime);
    append(&time, palette.accent, seconds);
    append(&time, palette.success, text::kSeconds);
    show(console, time);
  }
  if (recoded.lookalikes > 0) {
    Message replaced;
    append(&replaced, palette.success, text::kLookalikesIn);
    append(&replaced, palette.success,
           options.direction == Direction::DosToWin ? "1251" : "866");
    append(&replaced, palette.success, text::kLookalikesReplaced);
    append(&replaced, palette.accent,
           std::to_string(recoded.lookalikes) + "\n");
    show(console, replaced);
  }
  Message lines;
  append(&lines, palette.success, text::kLineCount);
  append_quoted(&lines, palette.success, palette,
                shown_path(console, display_name), false);
  append(&lines, palette.success, ": ");
  append(&lines, palette.accent, std::to_string(recoded.line_count) + "\n");
  show(console, lines);
}

}  // namespace

Outcome replace_output(const Console& console, const RunOptions& options,
                       const std::string& display_name, RecodedFile* recoded) {
  // A text already recoded, in place: nothing to replace, nothing to ask.
  if (recoded->untouched) {
    report_success(console, options, display_name, *recoded);
    return passed();
  }
  // One look decides both the question and how to replace: a file that
  // could not be looked at is never taken for a missing one.
  platform::TargetInfo info = platform::target_info(options.output_path);
  if (info.kind == platform::PathKind::Unknown) {
    discard_temp_file(recoded->temp_name, &recoded->temp);
    return failed(ExitCode::CannotReplaceOutput, options.output_path);
  }
  bool replacing = info.kind == platform::PathKind::File;
  // Only a file that "y" would replace is asked about.
  if (info.kind == platform::PathKind::Directory ||
      (replacing && (info.read_only || !info.regular))) {
    discard_temp_file(recoded->temp_name, &recoded->temp);
    return failed(ExitCode::CannotReplaceOutput, options.output_path);
  }
  if (!options.no_confirm && replacing &&
      ask_to_replace(console, options) != Answer::Yes) {
    discard_temp_file(recoded->temp_name, &recoded->temp);
    show(console, Message{{console.palette.error, text::kRefused}});
    return passed();
  }

  // A link stays a link: the file it leads to takes the new text.
  Outcome outcome =
      put_in_place(info.path, replacing, options.output_path, recoded);
  discard_temp_file(recoded->temp_name, &recoded->temp);
  if (outcome.code != ExitCode::Success)
    return outcome;
  report_success(console, options, display_name, *recoded);
  return passed();
}
