/*
 * Drives one run: a lone information request is answered first, an empty command line opens the
 * help screen, and otherwise the console is prepared and the parameters are parsed. After that,
 * check_paths, recode_pass and replace_output run in that order, and the first failure ends the
 * run through finish.
 */
#include "driver/run.h"

#include "console/console.h"
#include "console/help.h"
#include "console/messages.h"
#include "convert/paths.h"
#include "convert/recode.h"
#include "convert/replace.h"
#include "driver/options.h"
#include "platform/platform.h"

namespace {

// How a failure code is put into words: text before and after the path, and whether the path is
// quoted at all.
struct FailureText {
  ExitCode code;
  const char* before;
  const char* after;
  bool quotes_path;
};

// Success has no row, so finish shows nothing for it; too many parameters gets its own message in
// run, though it shares BadCommandLine's code.
const FailureText kFailureTexts[] = {
    {ExitCode::BadCommandLine, text::kBadParameters, "", false},
    {ExitCode::InputNotFound, text::kFile, text::kNotFound, true},
    {ExitCode::InputEmpty, text::kFile, text::kEmpty, true},
    {ExitCode::FormatNotSupported, text::kFormat, text::kNotSupported, true},
    {ExitCode::CannotOpenInput, text::kCannotOpen, "", true},
    {ExitCode::CannotCreateTemp, text::kCannotCreateTemp, "", false},
    {ExitCode::CannotWriteTemp, text::kCannotWriteTemp, "", false},
    {ExitCode::OutputDirectoryMissing, text::kDirectory, text::kDoesNotExist,
     true},
    {ExitCode::CannotReplaceOutput, text::kNoAccess, "", true},
};

// Shows the outcome's message, if it has one, and closes the run.
ExitCode finish(const Console& console, const Outcome& outcome) {
  std::string path = shown_path(console, outcome.path);
  // Each code appears once in the table, so at most one message is shown.
  for (const FailureText& entry : kFailureTexts) {
    if (entry.code == outcome.code) {
      show(console,
           failure_message(console.palette, entry.before,
                           entry.quotes_path ? &path : nullptr, entry.after));
      // The cause follows on a line of its own, in the error colour.
      if (!outcome.reason.empty())
        show(console, Message{{console.palette.error, outcome.reason + "\n"}});
    }
  }
  close_run(console);
  return outcome.code;
}

}  // namespace

ExitCode run(int argc, const char* const* argv) {
  Console console = open_console();
  // Help and version are written before the palette and interrupt cleanup are set up, and they
  // return without close_run.
  switch (info_request(argc, argv, platform::kSlashQuestionIsHelp)) {
    case InfoRequest::Help:
      write_text(console, help_text());
      return ExitCode::Success;
    case InfoRequest::Version:
      write_text(console, std::string("kirtran ") + KIRTRAN_VERSION + "\n");
      return ExitCode::Success;
    case InfoRequest::None:
      break;
  }
  if (argc <= 1) {
    run_help_screen(console);
    return ExitCode::Success;
  }
  set_up_palette(&console);
  platform::install_interrupt_cleanup(console.colour_enabled);
  write_text(console, text::kFrameLine);

  RunOptions options;
  ParseError error = parse_command_line(argc, argv, &options);
  // Bypasses finish, because the table's BadCommandLine row would show the bad-parameters text
  // rather than the too-many one.
  if (error == ParseError::TooManyParameters) {
    show(console, failure_message(console.palette, text::kTooManyParameters,
                                  nullptr, ""));
    close_run(console);
    return ExitCode::BadCommandLine;
  }
  if (error == ParseError::BadParameters)
    return finish(console, failed(ExitCode::BadCommandLine));

  Outcome outcome = check_paths(options);
  if (outcome.code != ExitCode::Success)
    return finish(console, outcome);
  RecodedFile recoded;
  outcome = recode_pass(options, &recoded);
  if (outcome.code != ExitCode::Success)
    return finish(console, outcome);
  outcome = replace_output(
      console, options,
      display_name(options.output_path, platform::kPathSeparators), &recoded);
  return finish(console, outcome);
}
