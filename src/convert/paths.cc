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

// The length of the character at `i`: a whole UTF-8 sequence, or one
// byte where none starts.
size_t character_length(const std::string& text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length > text.size() - i)
    return 1;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
      return 1;
  }
  return length;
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
  // Characters, not bytes: a name in UTF-8 is never cut inside one.
  size_t end = 0;
  for (size_t count = 0; end < name.size() && count < kMaxDisplayName; ++count)
    end += character_length(name, end);
  return name.substr(0, end);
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
