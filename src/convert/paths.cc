#include "convert/paths.h"

#include <cstring>

#include "platform/platform.h"

namespace {

const size_t kMaxDisplayName = 255;

bool is_separator(char c, const char* separators) {
  return c != '\0' && std::strchr(separators, c) != nullptr;
}

// Position of the last separator, not looking at position 0; npos if none.
size_t last_separator(const std::string& path, const char* separators) {
  for (size_t i = path.size(); i-- > 1;) {
    if (is_separator(path[i], separators))
      return i;
  }
  return std::string::npos;
}

}  // namespace

bool is_plain_file(const std::string& path) {
  return platform::path_kind(path) == platform::PathKind::File;
}

bool is_directory(const std::string& path) {
  return platform::path_kind(path) == platform::PathKind::Directory;
}

std::string display_name(const std::string& path, const char* separators) {
  size_t k = last_separator(path, separators);
  std::string name = k == std::string::npos ? path : path.substr(k + 1);
  return name.substr(0, kMaxDisplayName);
}

std::string output_directory(const std::string& path, const char* separators) {
  size_t k = last_separator(path, separators);
  if (k == std::string::npos)
    return std::string();
  // "docs/out.txt" needs "docs"; a drive ("C:") or a root ("C:\") and a
  // doubled separator keep their last character, or they would name
  // another directory.
  if (path[k] != ':' && !is_separator(path[k - 1], separators))
    return path.substr(0, k);
  return path.substr(0, k + 1);
}

Outcome check_paths(const RunOptions& options) {
  if (!is_plain_file(options.input_path))
    return failed(ExitCode::InputNotFound, options.input_path);
  if (is_plain_file(options.output_path))
    return passed();
  std::string directory =
      output_directory(options.output_path, platform::kPathSeparators);
  if (directory.empty() || is_directory(directory))
    return passed();
  return failed(ExitCode::OutputDirectoryMissing, directory);
}
