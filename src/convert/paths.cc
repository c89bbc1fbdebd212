#include "convert/paths.h"

#include <cstring>

#include "platform/platform.h"

namespace {

const size_t kMaxDisplayName = 255;

bool is_separator(char c, const char* separators) {
  return c != '\0' && std::strchr(separators, c) != nullptr;
}

// Position of the last separator at or after `from`; npos if none.
size_t last_separator(const std::string& path, const char* separators,
                      size_t from) {
  for (size_t i = path.size(); i-- > from;) {
    if (is_separator(path[i], separators))
      return i;
  }
  return std::string::npos;
}

// The directory part of `path` whose last separator is at `k`: "docs" for
// "docs/out.txt".  A drive ("C:") or a root ("/", "C:\") and a doubled
// separator keep their last character, or they would name another
// directory.
std::string directory_part(const std::string& path, size_t k,
                           const char* separators) {
  if (path[k] != ':' && k > 0 && !is_separator(path[k - 1], separators))
    return path.substr(0, k);
  return path.substr(0, k + 1);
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

bool exists_as_non_directory(const std::string& path) {
  return platform::path_kind(path) == platform::PathKind::File;
}

bool is_directory(const std::string& path) {
  return platform::path_kind(path) == platform::PathKind::Directory;
}

std::string display_name(const std::string& path, const char* separators) {
  // The name alone, also after a root: "/out.txt" shows as "out.txt".
  size_t k = last_separator(path, separators, 0);
  std::string name = k == std::string::npos ? path : path.substr(k + 1);
  // Characters, not bytes: a name in UTF-8 is never cut inside one.
  size_t end = 0;
  for (size_t count = 0; end < name.size() && count < kMaxDisplayName; ++count)
    end += character_length(name, end);
  return name.substr(0, end);
}

std::string output_directory(const std::string& path, const char* separators) {
  // A separator at the start alone names the root, which always exists.
  size_t k = last_separator(path, separators, 1);
  if (k == std::string::npos)
    return std::string();
  return directory_part(path, k, separators);
}

std::string directory_of(const std::string& path, const char* separators) {
  size_t k = last_separator(path, separators, 0);
  if (k == std::string::npos)
    return ".";
  std::string directory = directory_part(path, k, separators);
  // "C:" alone is no name a file can follow without joining it; "C:."
  // is the same directory.
  if (path[k] == ':')
    directory += '.';
  return directory;
}

std::string join_path(const std::string& directory, const std::string& name,
                      const char* separators) {
  if (directory.empty() || is_separator(directory.back(), separators))
    return directory + name;
  return directory + separators[0] + name;
}

Outcome check_paths(const RunOptions& options) {
  if (!exists_as_non_directory(options.input_path))
    return failed(ExitCode::InputNotFound, options.input_path);
  if (exists_as_non_directory(options.output_path))
    return passed();
  std::string directory =
      output_directory(options.output_path, platform::kPathSeparators);
  if (directory.empty() || is_directory(directory))
    return passed();
  return failed(ExitCode::OutputDirectoryMissing, directory);
}
