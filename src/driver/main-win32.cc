// The Windows entry: the arguments arrive as UTF-16, so that names outside
// the system's ANSI code page reach the program intact, and go on as UTF-8.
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

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i)
    arguments.push_back(platform::utf8_from_wide(argv[i]));
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments)
    pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);
  // A Windows caller gets the whole code: 809 stays 809.
  return static_cast<int>(run(argc, pointers.data()));
}
