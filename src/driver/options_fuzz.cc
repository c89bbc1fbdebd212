// Feeds any argument vector to parse_command_line and holds the outcome to
// the parsing table, written out below row by row.
//
// The fuzz input: the first byte gives the number of parameters, 1 to 8
// (its value modulo 8, plus one).  The rest, split at NUL bytes, gives the
// parameters in order; missing ones are empty.  A parameter whose first
// byte is 0x01 stands for an option word, so the fuzzer meets them often:
// its second byte modulo 3 picks "/off", "/dos" or "/utf8", its bits 2 to 5
// put letters in capitals, and any further bytes follow the word.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/options.h"

namespace {

std::string option_word(const std::string& piece) {
  uint8_t pick = piece.size() > 1 ? static_cast<uint8_t>(piece[1]) : 0;
  static const char* const kWords[] = {"/off", "/dos", "/utf8"};
  std::string word = kWords[pick % 3];
  for (int k = 0; k < 4; ++k) {
    char& c = word[1 + static_cast<size_t>(k)];
    if ((pick & (4 << k)) && c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return word + (piece.size() > 2 ? piece.substr(2) : std::string());
}

std::vector<std::string> read_parameters(const uint8_t* data, size_t size) {
  size_t count = size > 0 ? data[0] % 8 + 1 : 1;
  std::vector<std::string> parameters(count);
  size_t pos = 1;
  for (std::string& p : parameters) {
    while (pos < size && data[pos] != 0)
      p += static_cast<char>(data[pos++]);
    ++pos;  // the NUL that ends it
    if (!p.empty() && p[0] == '\x01')
      p = option_word(p);
  }
  return parameters;
}

// What a parameter must be for a row to match.
enum class Want { Any, Off, Dos, Utf8, Neither };

bool lower_equals(const std::string& parameter, const char* word) {
  std::string lower = parameter;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower == word;
}

bool matches(Want want, const std::string& parameter) {
  bool off = lower_equals(parameter, "/off");
  bool dos = lower_equals(parameter, "/dos");
  bool utf8 = lower_equals(parameter, "/utf8");
  switch (want) {
    case Want::Off:
      return off;
    case Want::Dos:
      return dos;
    case Want::Utf8:
      return utf8;
    case Want::Neither:
      return !off && !dos && !utf8;
    case Want::Any:
      break;
  }
  return true;
}

struct Row {
  std::vector<Want> parameters;
  bool no_confirm;
  Direction direction;
  bool to_utf8;
  size_t input;  // which parameter names the input
  size_t output;
};

const Direction D2W = Direction::DosToWin;
const Direction W2D = Direction::WinToDos;
const Want Any = Want::Any, Off = Want::Off, Dos = Want::Dos, Utf8 = Want::Utf8,
           Neither = Want::Neither;

// Tried from the top; a count with no matching row is a bad command line,
// as "/dos" and "/utf8" together are.
const Row kRows[] = {
    {{Any}, false, D2W, false, 0, 0},
    {{Off, Any}, true, D2W, false, 1, 1},
    {{Dos, Any}, false, W2D, false, 1, 1},
    {{Utf8, Any}, false, D2W, true, 1, 1},
    {{Neither, Any}, false, D2W, false, 0, 1},
    {{Off, Dos, Any}, true, W2D, false, 2, 2},
    {{Dos, Off, Any}, true, W2D, false, 2, 2},
    {{Off, Utf8, Any}, true, D2W, true, 2, 2},
    {{Utf8, Off, Any}, true, D2W, true, 2, 2},
    {{Off, Any, Any}, true, D2W, false, 1, 2},
    {{Dos, Neither, Any}, false, W2D, false, 1, 2},
    {{Dos, Dos, Any}, false, W2D, false, 1, 2},
    {{Utf8, Neither, Any}, false, D2W, true, 1, 2},
    {{Utf8, Utf8, Any}, false, D2W, true, 1, 2},
    {{Off, Dos, Any, Any}, true, W2D, false, 2, 3},
    {{Dos, Off, Any, Any}, true, W2D, false, 2, 3},
    {{Off, Utf8, Any, Any}, true, D2W, true, 2, 3},
    {{Utf8, Off, Any, Any}, true, D2W, true, 2, 3},
};

struct Expected {
  ParseError error = ParseError::BadParameters;
  RunOptions options;
};

Expected expected_for(const std::vector<std::string>& parameters) {
  Expected e;
  if (parameters.size() > 4) {
    e.error = ParseError::TooManyParameters;
    return e;
  }
  for (const Row& row : kRows) {
    if (row.parameters.size() != parameters.size())
      continue;
    bool all = true;
    for (size_t k = 0; k < parameters.size(); ++k)
      all = all && matches(row.parameters[k], parameters[k]);
    if (!all)
      continue;
    e.error = ParseError::None;
    e.options.no_confirm = row.no_confirm;
    e.options.direction = row.direction;
    e.options.to_utf8 = row.to_utf8;
    e.options.input_path = parameters[row.input];
    e.options.output_path = parameters[row.output];
    return e;
  }
  return e;
}

[[noreturn]] void mismatch(const char* what) {
  std::fprintf(stderr, "options fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parameters = read_parameters(data, size);
  // Each argument in memory of exactly its length and NUL, as the system
  // hands them over, so that reading past one is caught.
  std::vector<std::vector<char>> storage;
  storage.push_back({'k', 'i', 'r', 't', 'r', 'a', 'n', '\0'});
  for (const std::string& p : parameters) {
    storage.emplace_back(p.begin(), p.end());
    storage.back().push_back('\0');
  }
  std::vector<const char*> argv;
  for (const std::vector<char>& s : storage)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  RunOptions got;
  got.no_confirm = true;  // what the parser must not leave behind
  got.direction = Direction::WinToDos;
  got.to_utf8 = true;
  got.input_path = "stale";
  got.output_path = "stale";
  ParseError error =
      parse_command_line(static_cast<int>(storage.size()), argv.data(), &got);

  Expected want = expected_for(parameters);
  if (error != want.error)
    mismatch("wrong outcome");
  if (error != ParseError::None)
    return 0;
  if (got.no_confirm != want.options.no_confirm)
    mismatch("wrong no_confirm");
  if (got.direction != want.options.direction)
    mismatch("wrong direction");
  if (got.to_utf8 != want.options.to_utf8)
    mismatch("wrong target");
  if (got.input_path != want.options.input_path)
    mismatch("wrong input path");
  if (got.output_path != want.options.output_path)
    mismatch("wrong output path");
  return 0;
}
