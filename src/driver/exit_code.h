// How a run ends, as the calling script sees it.
#ifndef KIRTRAN_DRIVER_EXIT_CODE_H_
#define KIRTRAN_DRIVER_EXIT_CODE_H_

#include <string>

// On POSIX only the low eight bits reach the caller: 801 arrives as 33.
enum class ExitCode {
  Success = 0,
  BadCommandLine = 801,
  InputNotFound = 802,
  InputEmpty = 803,
  FormatNotSupported = 804,
  CannotOpenInput = 805,
  CannotCreateTemp = 806,
  CannotWriteTemp = 807,
  OutputDirectoryMissing = 808,
  CannotReplaceOutput = 809,
};

// What a stage hands back: success, or a failure with the path its
// message quotes (empty for messages without one) and, where the message
// alone does not tell it, the cause, shown on a line of its own.
struct Outcome {
  ExitCode code;
  std::string path;
  std::string reason;
};

inline Outcome passed() {
  return Outcome{ExitCode::Success, std::string(), std::string()};
}

inline Outcome failed(ExitCode code, const std::string& path = std::string(),
                      const std::string& reason = std::string()) {
  return Outcome{code, path, reason};
}

#endif  // KIRTRAN_DRIVER_EXIT_CODE_H_
