// Whole runs on texts that must not be recoded: a text already in the
// code page the run would make, and UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <regex>

#include "harness.h"
#include "temp_dir.h"

namespace {

const std::string kFrame = " : : : :\n";

RunResult run(std::vector<std::string> args, std::string input = "") {
  RunRequest request;
  request.args = std::move(args);
  request.input = std::move(input);
  return run_program(request);
}

// 118 Russian letters: "Вечером пошёл снег. ..." in 866, and in 1251.
const std::string k866 =
    "\x82\xa5\xe7\xa5\xe0\xae\xac \xaf\xae\xe8\xf1\xab \xe1\xad\xa5\xa3. "
    "\x84\xa5\xe2\xa8 \xa2\xeb\xe8\xab\xa8 \xa2\xae \xa4\xa2\xae\xe0 \xa8 "
    "\xe1\xe2\xa0\xab\xa8 \xab\xa5\xaf\xa8\xe2\xec "
    "\xe1\xad\xa5\xa3\xae\xa2\xa8\xaa\xa0,\r\n\xa0 \xe1\xae\xa1\xa0\xaa\xa0 "
    "\xa1\xa5\xa3\xa0\xab\xa0 \xa2\xae\xaa\xe0\xe3\xa3 \xa8 "
    "\xa3\xe0\xae\xac\xaa\xae \xab\xa0\xef\xab\xa0. \x93\xe2\xe0\xae\xac "
    "\xa4\xa2\xae\xe0 \xa1\xeb\xab \xa1\xa5\xab\xeb\xac.\r\n";
const std::string k1251 =
    "\xc2\xe5\xf7\xe5\xf0\xee\xec \xef\xee\xf8\xb8\xeb \xf1\xed\xe5\xe3. "
    "\xc4\xe5\xf2\xe8 \xe2\xfb\xf8\xeb\xe8 \xe2\xee \xe4\xe2\xee\xf0 \xe8 "
    "\xf1\xf2\xe0\xeb\xe8 \xeb\xe5\xef\xe8\xf2\xfc "
    "\xf1\xed\xe5\xe3\xee\xe2\xe8\xea\xe0,\r\n\xe0 \xf1\xee\xe1\xe0\xea\xe0 "
    "\xe1\xe5\xe3\xe0\xeb\xe0 \xe2\xee\xea\xf0\xf3\xe3 \xe8 "
    "\xe3\xf0\xee\xec\xea\xee \xeb\xe0\xff\xeb\xe0. \xd3\xf2\xf0\xee\xec "
    "\xe4\xe2\xee\xf0 \xe1\xfb\xeb \xe1\xe5\xeb\xfb\xec.\r\n";

struct Direction {
  const char* name;
  std::vector<std::string> switches;
  std::string source, target;  // the text, and the same recoded
  std::string code_page;       // the one the run makes
};

const Direction kDirections[] = {
    {"866 to 1251", {}, k866, k1251, "1251"},
    {"1251 to 866", {"/dos"}, k1251, k866, "866"},
};

std::vector<std::string> with(std::vector<std::string> args,
                              const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

class JudgeRunTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

struct FileState {
  std::string bytes;
  mode_t mode;
  long long mtime_ns;
};

FileState state_of(const std::string& name) {
  struct stat st = {};
  stat(name.c_str(), &st);
  return {read_file(name), st.st_mode & 07777,
          st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

// A second run in place leaves the file as the first one made it: its
// bytes, mode and time; no question, no temporary file.
TEST_F(JudgeRunTest, RunningTwiceInPlaceChangesNothing) {
  for (const Direction& d : kDirections) {
    for (bool off : {true, false}) {
      SCOPED_TRACE(std::string(d.name) + (off ? ", /off" : ""));
      dir_.write("a.txt", d.source);
      std::vector<std::string> args =
          off ? with({"/off"}, d.switches) : d.switches;
      ASSERT_EQ(0, run(with(args, {"a.txt"}), "y\n").exit_code);
      ASSERT_EQ(d.target, dir_.read("a.txt"));
      chmod("a.txt", 0640);
      struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
      utimes("a.txt", past);
      FileState before = state_of("a.txt");

      RunResult r = run(with(args, {"a.txt"}), "y\n");
      EXPECT_EQ(0, r.exit_code);
      std::string time =
          off ? "Время перекодирования: [0-9]+\\.[0-9]{3} сек\n" : "";
      std::regex report(kFrame + "Файл \"a.txt\" уже в кодовой странице " +
                        d.code_page + ": оставлен без изменений\n" + time +
                        "Число строк в файле \"a.txt\": 2\n" + kFrame);
      EXPECT_TRUE(std::regex_match(r.output, report)) << r.output;
      FileState after = state_of("a.txt");
      EXPECT_EQ(before.bytes, after.bytes);
      EXPECT_EQ(before.mode, after.mode);
      EXPECT_EQ(before.mtime_ns, after.mtime_ns);
      EXPECT_EQ((std::set<std::string>{"a.txt"}), dir_.names());
    }
  }
}

// Into another file the text goes unchanged, by the usual road: the
// question before an existing file is replaced, then one rename.
TEST_F(JudgeRunTest, AlreadyRecodedIntoAnotherFileIsCopied) {
  const std::string overwrite =
      "Перезаписать существующий файл \"b.txt\"? [Y(да)/N(нет)] ";
  const std::string refused = "Выполнение программы прервано пользователем\n";
  for (const Direction& d : kDirections) {
    struct Case {
      bool exists;
      std::string replies, question;
      bool copied;
    } cases[] = {
        {false, "", "", true},
        {true, "y\n", overwrite, true},
        {true, "n\n", overwrite, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(d.name) + " <- " + c.replies);
      dir_.write("a.txt", d.target);
      unlink("b.txt");
      if (c.exists)
        dir_.write("b.txt", "old");
      RunResult r = run(with(d.switches, {"a.txt", "b.txt"}), c.replies);
      EXPECT_EQ(0, r.exit_code);
      std::string body = c.copied ? "Файл \"a.txt\" уже в кодовой странице " +
                                        d.code_page +
                                        ": скопирован без перекодирования\n"
                                        "Число строк в файле \"b.txt\": 2\n"
                                  : refused;
      EXPECT_EQ(kFrame + c.question + body + kFrame, r.output);
      EXPECT_EQ(c.copied ? d.target : "old", dir_.read("b.txt"));
      EXPECT_EQ(d.target, dir_.read("a.txt"));
      EXPECT_EQ((std::set<std::string>{"a.txt", "b.txt"}), dir_.names());
    }
  }
}

// UTF-8 text is refused in both directions, in place or not, and left
// as it is.
TEST_F(JudgeRunTest, Utf8IsRefused) {
  const std::string bom_text =
      "\xef\xbb\xbf\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n";
  const std::string plain_text = "Мама мыла раму.\r\nПапа читал.\r\n";
  for (const std::string& text : {bom_text, plain_text}) {
    for (const Direction& d : kDirections) {
      for (const char* output : {"u8.txt", "out.txt"}) {
        SCOPED_TRACE(std::string(d.name) + " into " + output);
        dir_.write("u8.txt", text);
        unlink("out.txt");
        RunResult r = run(with(with({"/off"}, d.switches), {"u8.txt", output}));
        EXPECT_EQ(804 % 256, r.exit_code);
        EXPECT_EQ(kFrame +
                      "Программа не выполнена\n"
                      "Формат файла \"u8.txt\" не поддерживается\n" +
                      kFrame,
                  r.output);
        EXPECT_EQ(text, dir_.read("u8.txt"));
        EXPECT_EQ((std::set<std::string>{"u8.txt"}), dir_.names());
      }
    }
  }
}

}  // namespace
