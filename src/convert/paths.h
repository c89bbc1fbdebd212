// Checks on the input and output paths before anything is read or written.
#ifndef KIRTRAN_CONVERT_PATHS_H_
#define KIRTRAN_CONVERT_PATHS_H_

#include <string>

#include "driver/exit_code.h"
#include "driver/options.h"

// Exists and is not a directory: a device counts.
bool exists_as_non_directory(const std::string& path);
bool is_directory(const std::string& path);

// The last component of `path` as the success report shows it, at most 255
// characters (UTF-8 sequences; a stray byte counts as one).  `separators` are
// the characters that end a directory part.
std::string display_name(const std::string& path, const char* separators);

// The directory that must exist for `path` to be created, possibly empty
// (then the current directory or the root is meant, which always exist).
std::string output_directory(const std::string& path, const char* separators);

// The directory `path` lies in, named so that the system can look at it:
// "." for none, a drive's current directory as "C:.", and a root ("/",
// "\", "C:\") with its separator.
std::string directory_of(const std::string& path, const char* separators);

// `name` in `directory`: the name alone in an empty directory, right after
// a directory that ends in a separator or a drive ("C:"), else after the
// first of `separators`.  A separator is never doubled: on Windows a path
// that starts with two of them names a network share.
std::string join_path(const std::string& directory, const std::string& name,
                      const char* separators);

// The input must be a file and the output's directory must exist: passes,
// or fails with 802 (quoting the input) or 808 (quoting the directory).
Outcome check_paths(const RunOptions& options);

#endif  // KIRTRAN_CONVERT_PATHS_H_
