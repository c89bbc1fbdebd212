// Reads what `strace -f -xx` wrote about a run: which system calls the
// program made, with what, and which of them a fault was injected into.
#ifndef KIRTRAN_TESTS_STRACE_LOG_H_
#define KIRTRAN_TESTS_STRACE_LOG_H_

#include <string>
#include <vector>

struct SysCall {
  int pid = 0;
  std::string name;
  std::string args;                  // as strace shows them
  std::vector<std::string> strings;  // the string arguments, decoded
  bool returned = false;             // false for exit and the like
  long long result = 0;
  std::string error;  // "ENOSPC" when it failed, else empty
  bool injected = false;

  bool failed() const { return !error.empty(); }
  // The first argument as a number (a descriptor), or -1 when it is not one.
  long long first_number() const;
};

// The calls in the order strace saw them; a call that another thread
// interrupted is joined with its end and placed where it began.
std::vector<SysCall> parse_strace_log(const std::string& text);

// Decodes a string as strace shows it ("\x61\x62"), without the quotes.
std::string decode_strace_string(const std::string& shown);

#endif  // KIRTRAN_TESTS_STRACE_LOG_H_
