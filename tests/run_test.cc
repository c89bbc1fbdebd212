// The command line, the frame and the path checks, seen from outside.
#include <gtest/gtest.h>

#include "console/version.h"
#include "expected_text.h"
#include "harness.h"
#include "temp_dir.h"

namespace {

class RunTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(RunTest, CommandLineFailures) {
  const std::string bad =
      kFailed + "Неверное указание параметров командной строки\n";
  const std::string many =
      kFailed + "Количество параметров командной строки больше четырех\n";
  struct Case {
    std::vector<std::string> args;
    std::string body;
  } cases[] = {
      {{"a", "b", "c"}, bad},
      {{"/off", "/off", "a.txt", "b.txt"}, bad},
      {{"a", "b", "c", "d"}, bad},
      {{"/off", "/dos", "a", "b", "c"}, many},
      {{"1", "2", "3", "4", "5", "6", "7"}, many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " ... " + std::to_string(c.args.size()));
    RunResult r = run(c.args);
    EXPECT_EQ(801 % 256, r.exit_code);
    EXPECT_EQ(framed(c.body), r.output);
  }
}

// A run that fails before it asks anything leaves its input unread, even
// more of it than a pipe holds.
TEST_F(RunTest, FailureBeforeReadingTheInput) {
  RunResult r = run({"a", "b", "c"}, std::string(1 << 20, 'y'));
  EXPECT_EQ(801 % 256, r.exit_code);
  EXPECT_EQ(framed(kFailed + "Неверное указание параметров командной строки\n"),
            r.output);
}

TEST_F(RunTest, PathFailures) {
  dir_.make_directory("sub");
  dir_.write("a.txt", "x\r\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string body;
  } cases[] = {
      {{"missing.txt"}, 802, "Файл \"missing.txt\" не найден\n"},
      {{"sub"}, 802, "Файл \"sub\" не найден\n"},
      // A lone option is a file name.
      {{"/off"}, 802, "Файл \"/off\" не найден\n"},
      {{"/off", "/dos"}, 802, "Файл \"/dos\" не найден\n"},
      {{"a.txt", "nodir/b.txt"}, 808, "Каталог \"nodir\" не существует\n"},
      {{"missing.txt", "nodir/b.txt"}, 802, "Файл \"missing.txt\" не найден\n"},
      // A percent sign is an ordinary character.
      {{"100%s.txt"}, 802, "Файл \"100%s.txt\" не найден\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult r = run(c.args);
    EXPECT_EQ(c.code % 256, r.exit_code);
    EXPECT_EQ(framed(kFailed + c.body), r.output);
  }
  // POSIX shows a path byte for byte, whatever its encoding.  Windows
  // takes names as characters and writes redirected output in code page
  // 866, which has no Greek: the alpha shows as "?".
  RunResult r = run({"x\xce\xb1\xff.txt"});
  EXPECT_EQ(802 % 256, r.exit_code);
  if (windows_program()) {
    EXPECT_EQ(framed(kFailed + "Файл \"x??.txt\" не найден\n"), r.output);
  } else {
    EXPECT_EQ(framed(kFailed + "Файл \"x\xce\xb1\xff.txt\" не найден\n"),
              r.output);
  }
  EXPECT_EQ((std::set<std::string>{"a.txt", "sub"}), dir_.names());
}

// Colours as a terminal shows them, the console's bits mapped onto ANSI.
// On Windows the console's own colours are Wine's light gray on black;
// COLORFGBG means nothing there.  The gray palette is tested apart from
// any console (console_test).
TEST_F(RunTest, FailureColoursOnATerminal) {
  struct Case {
    const char* colorfgbg;
    std::string error, quote, restore;
  } cases[] = {
      {nullptr, "\x1b[0;91m", "\x1b[0;95m", "\x1b[0m"},  // bright on black
      {"0;7", "\x1b[0;31m", "\x1b[0;35m", "\x1b[0m"},    // dark on gray
  };
  for (const Case& c : cases) {
    if (windows_program() && c.colorfgbg != nullptr)
      continue;
    RunRequest request;
    request.args = {"missing.txt"};
    request.terminal = true;
    request.env = {
        {"TERM", "xterm"}, {"NO_COLOR", nullptr}, {"COLORFGBG", c.colorfgbg}};
    RunResult r = run_program(request);
    EXPECT_EQ(802 % 256, r.exit_code);
    EXPECT_EQ(kFrame + c.error + kFailed + "Файл " + c.quote + "\"" + c.error +
                  "missing.txt" + c.quote + "\"" + c.error + " не найден\n" +
                  c.restore + kFrame,
              r.output);
  }
}

// On POSIX a terminal may ask for no colours.  A Windows console has
// no such settings: the Windows program colours every console.
TEST_F(RunTest, NoColoursWhenAskedOrDumb) {
  for (auto env : std::vector<std::pair<std::string, const char*>>{
           {"NO_COLOR", "1"}, {"TERM", "dumb"}}) {
    RunRequest request;
    request.args = {"missing.txt"};
    request.terminal = true;
    request.env = {{"TERM", "xterm"}, {"NO_COLOR", nullptr}, env};
    RunResult r = run_program(request);
    EXPECT_EQ(framed(kFailed + "Файл \"missing.txt\" не найден\n"),
              strip_escapes(r.output))
        << env.first;
    EXPECT_EQ(windows_program(), r.output.find('\x1b') != std::string::npos)
        << env.first;
  }
}

// The usual options ask for something only as the lone parameter and in
// exactly their spelling; a file of such a name is reached with its
// directory.  "?" cannot be in a Windows name, so there "/?" is help too.
TEST_F(RunTest, HelpOptionsOnlyAlone) {
  RunResult r = run({"--version"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ("kirtran " KIRTRAN_VERSION "\n", r.output);

  // Before any file is there: Windows names ignore letter case.
  for (const char* name : {"--HELP", "-help", "--version=1"}) {
    r = run({name});
    EXPECT_EQ(802 % 256, r.exit_code) << name;
    EXPECT_EQ(framed(kFailed + "Файл \"" + name + "\" не найден\n"), r.output);
  }
  r = run({"/?"});
  if (windows_program()) {
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(0u, r.output.find("   З Н А К О В Е Р Т\n")) << r.output;
  } else {
    EXPECT_EQ(802 % 256, r.exit_code);
    EXPECT_EQ(framed(kFailed + "Файл \"/?\" не найден\n"), r.output);
  }

  const std::string text866 = "\x8f\xe0\xa8\xa2\xa5\xe2\r\n";
  const std::string text1251 = "\xcf\xf0\xe8\xe2\xe5\xf2\r\n";
  dir_.write("--help", text866);
  r = run({"./--help"}, "y\n");
  EXPECT_EQ(0, r.exit_code) << r.output;
  EXPECT_EQ(text1251, dir_.read("--help"));
  r = run({"/dos", "--help", "-h"});
  EXPECT_EQ(0, r.exit_code) << r.output;
  EXPECT_EQ(text866, dir_.read("-h"));
  EXPECT_EQ((std::set<std::string>{"--help", "-h"}), dir_.names());
}

}  // namespace
