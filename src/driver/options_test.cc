/*
 * Checks parse_command_line and info_request against hand-written tables, where each row gives the
 * parameters after the program name and what must come back. The tables cover case folding of
 * option words, one parameter always being a name, option pairs in either order, repeated and
 * conflicting targets, and the counts that are rejected.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Rows that expect an error give only the parameters and the error; the remaining fields keep
// their defaults and are not checked.
struct ParseCase {
  std::vector<const char*> parameters;
  ParseError error;
  bool no_confirm = false;
  Direction direction = Direction::DosToWin;
  const char* input = "";
  const char* output = "";
  // Placed last so that rows not about "/utf8" can leave it out.
  bool to_utf8 = false;
};

const Direction D2W = Direction::DosToWin;
const Direction W2D = Direction::WinToDos;
const ParseError OK = ParseError::None;
const ParseError BAD = ParseError::BadParameters;
const ParseError MANY = ParseError::TooManyParameters;

const ParseCase kCases[] = {
    // One parameter is always a name, even when it looks like an option.
    {{"a.txt"}, OK, false, D2W, "a.txt", "a.txt"},
    {{"/off"}, OK, false, D2W, "/off", "/off"},
    {{"/dos"}, OK, false, D2W, "/dos", "/dos"},
    // Two.
    {{"/off", "a.txt"}, OK, true, D2W, "a.txt", "a.txt"},
    {{"/OFF", "a.txt"}, OK, true, D2W, "a.txt", "a.txt"},
    {{"/dos", "a.txt"}, OK, false, W2D, "a.txt", "a.txt"},
    {{"/Dos", "a.txt"}, OK, false, W2D, "a.txt", "a.txt"},
    {{"/off", "/dos"}, OK, true, D2W, "/dos", "/dos"},
    {{"a.txt", "b.txt"}, OK, false, D2W, "a.txt", "b.txt"},
    {{"a.txt", "/dos"}, OK, false, D2W, "a.txt", "/dos"},
    {{"/offx", "b"}, OK, false, D2W, "/offx", "b"},
    {{"-off", "b"}, OK, false, D2W, "-off", "b"},
    {{"off", "b"}, OK, false, D2W, "off", "b"},
    // Three: the two-option rows come first.
    {{"/off", "/dos", "a"}, OK, true, W2D, "a", "a"},
    {{"/dos", "/off", "a"}, OK, true, W2D, "a", "a"},
    {{"/DOS", "/OFF", "a"}, OK, true, W2D, "a", "a"},
    {{"/off", "a", "b"}, OK, true, D2W, "a", "b"},
    {{"/dos", "a", "b"}, OK, false, W2D, "a", "b"},
    {{"/off", "/off", "p"}, OK, true, D2W, "/off", "p"},
    {{"/dos", "/dos", "p"}, OK, false, W2D, "/dos", "p"},
    {{"x", "y", "z"}, BAD},
    {{"a", "/off", "b"}, BAD},
    // Four.
    {{"/off", "/dos", "a", "b"}, OK, true, W2D, "a", "b"},
    {{"/dos", "/off", "a", "b"}, OK, true, W2D, "a", "b"},
    {{"/off", "/off", "a", "b"}, BAD},
    {{"/dos", "/dos", "a", "b"}, BAD},
    {{"a", "b", "c", "d"}, BAD},
    // "/utf8" stands where "/dos" may; the two together name two targets.
    {{"/utf8"}, OK, false, D2W, "/utf8", "/utf8"},
    {{"/utf8", "a"}, OK, false, D2W, "a", "a", true},
    {{"/UTF8", "a"}, OK, false, D2W, "a", "a", true},
    {{"/off", "/utf8"}, OK, true, D2W, "/utf8", "/utf8"},
    {{"/dos", "/utf8"}, OK, false, W2D, "/utf8", "/utf8"},
    {{"/off", "/Utf8", "a"}, OK, true, D2W, "a", "a", true},
    {{"/utf8", "/off", "a"}, OK, true, D2W, "a", "a", true},
    {{"/utf8", "a", "b"}, OK, false, D2W, "a", "b", true},
    {{"/utf8", "/utf8", "p"}, OK, false, D2W, "/utf8", "p", true},
    {{"/dos", "/utf8", "a"}, BAD},
    {{"/utf8", "/DOS", "a"}, BAD},
    {{"/utf8", "/off", "a", "b"}, OK, true, D2W, "a", "b", true},
    {{"/off", "/utf8", "/dos", "b"}, OK, true, D2W, "/dos", "b", true},
    {{"/dos", "/utf8", "a", "b"}, BAD},
    {{"/utf8", "a", "b", "c"}, BAD},
    {{"/utf-8", "a"}, OK, false, D2W, "/utf-8", "a"},
    {{"/off", "/dos", "/utf8", "a", "b"}, MANY},
    // Five or more, whatever they are.
    {{"/off", "/dos", "a", "b", "c"}, MANY},
    {{"a", "b", "c", "d", "e", "f"}, MANY},
};

// Runs every row of kCases through parse_command_line and compares the error and, on success, all
// five option fields.
TEST(ParseCommandLineTest, Table) {
  for (const ParseCase& c : kCases) {
    // Each case gets a program name in front, because the parser reads from argv[1] and counts it
    // in argc.
    std::vector<const char*> argv = {"kirtran"};
    argv.insert(argv.end(), c.parameters.begin(), c.parameters.end());
    std::string shown;
    for (const char* p : c.parameters)
      shown += std::string(p) + " ";
    // The parameters, joined with spaces, label any failure, so the failing row can be found in
    // the table.
    SCOPED_TRACE(shown);

    RunOptions options;
    ParseError error = parse_command_line(static_cast<int>(argv.size()),
                                          argv.data(), &options);
    // ASSERT ends the whole test at the first row whose outcome differs; the field checks after it
    // would mean nothing.
    ASSERT_EQ(c.error, error);
    if (error != ParseError::None)
      continue;
    EXPECT_EQ(c.no_confirm, options.no_confirm);
    EXPECT_EQ(c.direction, options.direction);
    EXPECT_EQ(c.to_utf8, options.to_utf8);
    EXPECT_EQ(c.input, options.input_path);
    EXPECT_EQ(c.output, options.output_path);
  }
}

// Only a lone parameter of exactly these spellings asks for information;
// anything else goes on to the parsing above as a name or an option.
TEST(InfoRequestTest, Table) {
  const InfoRequest HELP = InfoRequest::Help;
  const InfoRequest VERSION = InfoRequest::Version;
  const InfoRequest NONE = InfoRequest::None;
  struct Case {
    std::vector<const char*> parameters;
    InfoRequest posix;    // "?" may be part of a name
    InfoRequest windows;  // "/?" asks for help
  } cases[] = {
      {{"--help"}, HELP, HELP},
      {{"-h"}, HELP, HELP},
      {{"--version"}, VERSION, VERSION},
      {{"/?"}, NONE, HELP},
      {{"./--help"}, NONE, NONE},
      {{"--HELP"}, NONE, NONE},
      {{"-H"}, NONE, NONE},
      {{"--help "}, NONE, NONE},
      {{"-help"}, NONE, NONE},
      {{"--version=1"}, NONE, NONE},
      {{"/h"}, NONE, NONE},
      {{"-?"}, NONE, NONE},
      {{}, NONE, NONE},
      {{"--help", "a.txt"}, NONE, NONE},
      {{"a.txt", "--version"}, NONE, NONE},
      {{"/off", "-h"}, NONE, NONE},
      {{"/?", "/?"}, NONE, NONE},
  };
  // Each row runs twice, once as on POSIX and once as on Windows, and only the slash_question flag
  // differs between the two.
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"kirtran"};
    argv.insert(argv.end(), c.parameters.begin(), c.parameters.end());
    int argc = static_cast<int>(argv.size());
    // A row without parameters holds only the program name, so the trace shows "(none)" and does
    // not index past the end of argv.
    SCOPED_TRACE(argc > 1 ? argv[1] : "(none)");
    EXPECT_EQ(c.posix, info_request(argc, argv.data(), false));
    // "/?" as the only parameter is the one row where the two answers differ.
    EXPECT_EQ(c.windows, info_request(argc, argv.data(), true));
  }
}

}  // namespace
