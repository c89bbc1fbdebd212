// Stands in for cmd.exe when the help screen starts a command window:
// notes its command line in "events" in the current directory and ends.
#include <windows.h>

#include <cstdio>

int main() {
  std::FILE* events = std::fopen("events", "ab");
  if (events == nullptr)
    return 1;
  std::fprintf(events, "%s\n", GetCommandLineA());
  std::fclose(events);
  return 0;
}
