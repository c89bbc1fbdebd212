// The command line of a recoding run.
#ifndef KIRTRAN_DRIVER_OPTIONS_H_
#define KIRTRAN_DRIVER_OPTIONS_H_

#include <string>

#include "convert/codepage.h"

struct RunOptions {
  bool no_confirm = false;  // "/off": replace without asking, show the time
  Direction direction = Direction::DosToWin;  // "/dos" gives WinToDos
  // "/utf8": the text goes into UTF-8 from the code page it is in.  A
  // text in UTF-8 goes into `direction`'s target page without it.
  bool to_utf8 = false;
  std::string input_path;
  std::string output_path;  // the same string as input_path for in place
};

enum class ParseError { None, BadParameters, TooManyParameters };

// What a command line of one parameter can ask for besides a recoding.
enum class InfoRequest { None, Help, Version };

// "--help", "-h" and "--version" as the only parameter, and "/?" where
// `slash_question` says that "?" cannot be part of a file name (Windows).
// A file of such a name is still reached as "./--help".
InfoRequest info_request(int argc, const char* const* argv,
                         bool slash_question);

// Reads the parameters (argv[1] on) of a run that has at least one.
ParseError parse_command_line(int argc, const char* const* argv,
                              RunOptions* options);

#endif  // KIRTRAN_DRIVER_OPTIONS_H_
