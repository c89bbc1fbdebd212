// The Windows entry: the arguments arrive as UTF-16, so that names outside
// the system's ANSI code page reach the program intact, and go on as UTF-8.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/platform.h"

// Asks the MinGW start-up code to expand wildcards in the arguments, as
// the run-time of a Windows console program does: a pattern that matches
// names arrives as those names.
extern "C" {
int _dowildcard = -1;
}

namespace {

// "/?" asks for help, but where the drive's root holds a one-letter name
// the start-up code has already expanded it as a pattern: the command
// line as typed decides.
bool typed_slash_question() {
  int count = 0;
  wchar_t** typed = CommandLineToArgvW(GetCommandLineW(), &count);
  bool help = typed != nullptr && count == 2 && wcscmp(typed[1], L"/?") == 0;
  LocalFree(typed);
  return help;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i)
    arguments.push_back(platform::utf8_from_wide(argv[i]));
  if (typed_slash_question())
    arguments.assign({arguments[0], "/?"});
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments)
    pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);
  // A Windows caller gets the whole code: 809 stays 809.
  return static_cast<int>(
      run(static_cast<int>(arguments.size()), pointers.data()));
}
