#include "convert/replace.h"

#include <vector>

#include "console/messages.h"
#include "convert/paths.h"
#include "convert/temp_file.h"

namespace {

const size_t kCopyBlockSize = 128 * 1024;

enum class Answer { Yes, No, NoAnswer };

// A line typed in reply to the replace question: "y" or "n", either case,
// with nothing else but blanks around it.
Answer parse_answer(const std::string& line) {
  std::string reply = reply_text(line);
  if (reply == "y" || reply == "Y")
    return Answer::Yes;
  if (reply == "n" || reply == "N")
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
platform::RenameResult move_into_place(const std::string& temp,
                                       const std::string& target) {
  platform::hold_interrupts();
  platform::RenameResult result = platform::rename_over(temp, target);
  if (result == platform::RenameResult::Done)
    platform::unguard_file(temp);
  platform::release_interrupts();
  return result;
}

bool copy_file_data(const std::string& from, platform::FileHandle to) {
  platform::FileHandle input;
  if (!platform::open_for_reading(from, &input))
    return false;
  std::vector<unsigned char> buffer(kCopyBlockSize);
  bool ok = true;
  for (;;) {
    int64_t n = platform::read_file(input, buffer.data(), buffer.size());
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!platform::write_file(to, buffer.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  platform::close_file(input);
  return ok;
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

// A rename cannot cross file systems: the text goes into a second
// temporary file beside the target first, and that one is renamed.  Not
// being able to put a file there is a matter of access; failing to fill
// it is a failed write, as for the first one.
Outcome move_across_devices(const std::string& temp, const std::string& target,
                            bool replacing, const std::string& output_path) {
  std::string second;
  platform::FileHandle file;
  if (!create_temp_file(directory_of(target, platform::kPathSeparators),
                        &second, &file))
    return failed(ExitCode::CannotReplaceOutput, output_path);
  Outcome outcome = passed();
  if (!copy_file_data(temp, file))
    outcome = failed(ExitCode::CannotWriteTemp);
  else
    outcome = finish_temp_file(&file, target, replacing);
  if (outcome.code == ExitCode::Success &&
      move_into_place(second, target) != platform::RenameResult::Done)
    outcome = failed(ExitCode::CannotReplaceOutput, output_path);
  if (outcome.code != ExitCode::Success) {
    discard_temp_file(second, &file);
    return outcome;
  }
  return make_rename_durable(target);
}

// Puts the finished temporary file in the target's place: renamed where
// it is on the same file system, copied beside the target first where not.
Outcome put_in_place(const std::string& target, bool replacing,
                     const std::string& output_path, RecodedFile* recoded) {
  if (platform::can_rename_into(
          recoded->temp, directory_of(target, platform::kPathSeparators))) {
    Outcome finished = finish_temp_file(&recoded->temp, target, replacing);
    if (finished.code != ExitCode::Success)
      return finished;
    platform::RenameResult moved = move_into_place(recoded->temp_name, target);
    if (moved == platform::RenameResult::Done) {
      recoded->temp_name.clear();  // it is the output's name now
      return make_rename_durable(target);
    }
    if (moved == platform::RenameResult::Failed)
      return failed(ExitCode::CannotReplaceOutput, output_path);
  }
  // Another file system, or one that looked the same but would not take
  // the rename (a bind mount).
  return move_across_devices(recoded->temp_name, target, replacing,
                             output_path);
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
  append(&line, palette.success, text::kAlreadyIn);
  append(&line, palette.success,
         options.direction == Direction::DosToWin ? "1251" : "866");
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
