// Whole runs on texts that must not be recoded: a text already in the
// code page the run would make, KOI8-R and mixed texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <regex>

#include "codec.h"
#include "convert/codepage.h"
#include "harness.h"
#include "temp_dir.h"

namespace {

const std::string kFrame = " : : : :\n";

// 118 Russian letters, in 866, and in 1251 as the program makes it.
const std::string kProse =
    "Вечером пошёл снег. Дети вышли во двор и стали лепить снеговика,\r\n"
    "а собака бегала вокруг и громко лаяла. Утром двор был белым.\r\n";

std::string in_1251(const std::string& dos) {
  std::string out = dos;
  const unsigned char* table = recode_table(Direction::DosToWin);
  for (char& c : out)
    c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  return out;
}

const std::string k866 = cp866_from_utf8(kProse);
const std::string k1251 = in_1251(k866);

struct Way {
  const char* name;
  std::vector<std::string> switches;
  std::string source, target;  // the text, and the same recoded
  std::string code_page;       // the one the run makes
};

const Way kWays[] = {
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
  for (const Way& d : kWays) {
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
  for (const Way& d : kWays) {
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

// What the judgement refuses, in both directions, in place or not: left
// as it is, the cause on the line after the message.
TEST_F(JudgeRunTest, RefusedWithTheirCause) {
  const std::string koi8 = koi8r_from_utf8(kProse);
  // Line 3 in 866, the rest in 1251; and the other way round.
  const std::string mixed_dos = k1251 + k866 + k1251;
  const std::string mixed_win = k866 + k866 + k1251;
  struct Case {
    const char* name;
    std::string text, reason;
  } cases[] = {
      {"KOI8-R", koi8, "Текст в кодировке KOI8-R"},
      {"866 in 1251", mixed_dos,
       "Строка 3 в кодовой странице 866, остальной текст в 1251"},
      {"1251 in 866", mixed_win,
       "Строка 5 в кодовой странице 1251, остальной текст в 866"},
  };
  for (const Case& c : cases) {
    for (const Way& d : kWays) {
      for (const char* output : {"in.txt", "out.txt"}) {
        SCOPED_TRACE(std::string(c.name) + ", " + d.name + " into " + output);
        dir_.write("in.txt", c.text);
        unlink("out.txt");
        RunResult r = run(with(with({"/off"}, d.switches), {"in.txt", output}));
        EXPECT_EQ(804 % 256, r.exit_code);
        EXPECT_EQ(kFrame +
                      "Программа не выполнена\n"
                      "Формат файла \"in.txt\" не поддерживается\n" +
                      c.reason + "\n" + kFrame,
                  r.output);
        EXPECT_EQ(c.text, dir_.read("in.txt"));
        EXPECT_EQ((std::set<std::string>{"in.txt"}), dir_.names());
      }
    }
  }
}

// One short line is enough: the second run leaves it as it is.
TEST_F(JudgeRunTest, ASecondRunOnOneLineChangesNothing) {
  const std::string line = cp866_from_utf8("Разрешение зависимостей\r\n");
  for (const Way& d : kWays) {
    SCOPED_TRACE(d.name);
    std::string source = d.switches.empty() ? line : in_1251(line);
    dir_.write("a.txt", source);
    RunResult first = run(with(with({"/off"}, d.switches), {"a.txt"}));
    EXPECT_EQ(0, first.exit_code);
    std::string once = dir_.read("a.txt");
    EXPECT_NE(source, once);
    RunResult second = run(with(with({"/off"}, d.switches), {"a.txt"}));
    EXPECT_EQ(0, second.exit_code);
    EXPECT_NE(std::string::npos, second.output.find(": оставлен без изменений"))
        << second.output;
    EXPECT_EQ(once, dir_.read("a.txt"));
  }
}

}  // namespace
