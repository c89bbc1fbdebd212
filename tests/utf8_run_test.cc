// Whole runs into UTF-8 and out of it: what the files hold, what the report
// says, and what is refused.
#include <gtest/gtest.h>

#include "codec.h"
#include "convert/codepage.h"
#include "expected_text.h"
#include "harness.h"
#include "temp_dir.h"

namespace {

// 118 Russian letters.
const std::string kProse =
    "Вечером пошёл снег. Дети вышли во двор и стали лепить снеговика,\r\n"
    "а собака бегала вокруг и громко лаяла. Утром двор был белым.\r\n";
// Box drawing, which 866 has and 1251 lacks.
const std::string kBox = "╔══╗\r\n╚══╝\r\n";

std::string in_1251(const std::string& dos) {
  std::string out = dos;
  const unsigned char* table = recode_table(Direction::DosToWin);
  for (char& c : out)
    c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  return out;
}

std::string with_lf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r')
      out += c;
  }
  return out;
}

std::vector<std::string> with(std::vector<std::string> args,
                              const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::string refusal(const std::string& name, const std::string& reason) {
  return framed(kFailed + "Формат файла \"" + name + "\" не поддерживается\n" +
                reason + "\n");
}

class Utf8RunTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// 866 (box drawing and all) and 1251 go into UTF-8 whole, in place or not;
// nothing is replaced, so no count of look-alikes.  A second run leaves
// the result as it is.
TEST_F(Utf8RunTest, IntoUtf8FromEitherCodePage) {
  struct Case {
    const char* name;
    std::string text, utf8;
    unsigned long lines;
  } cases[] = {
      {"866", cp866_from_utf8(kProse + kBox), kProse + kBox, 4},
      {"1251", in_1251(cp866_from_utf8(kProse)), kProse, 2},
      {"866, LF", cp866_from_utf8(with_lf(kProse)), with_lf(kProse), 2},
  };
  for (const Case& c : cases) {
    for (const char* output : {"a.txt", "b.txt"}) {
      SCOPED_TRACE(std::string(c.name) + " into " + output);
      dir_.write("a.txt", c.text);
      unlink("b.txt");
      RunResult r = run({"/off", "/utf8", "a.txt", output});
      EXPECT_EQ(0, r.exit_code);
      EXPECT_EQ(success_text(output, c.lines, true), without_time(r.output));
      EXPECT_TRUE(c.utf8 == dir_.read(output));

      RunResult again = run({"/utf8", output});
      EXPECT_EQ(0, again.exit_code);
      EXPECT_EQ(framed("Файл \"" + std::string(output) +
                       "\" уже в кодировке UTF-8: оставлен без изменений\n" +
                       lines_report(output, c.lines)),
                again.output);
      EXPECT_TRUE(c.utf8 == dir_.read(output));
    }
  }
}

// UTF-8, with the mark or without, CR LF or LF, goes into 1251 or, with
// /dos, 866; what the target lacks and the other code page has becomes
// its look-alike, counted; the mark is not written.
TEST_F(Utf8RunTest, OutOfUtf8) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string win = in_1251(cp866_from_utf8(kProse));
  const std::string dos = cp866_from_utf8(kProse);
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    std::string text, output;
    std::string replaced;
    unsigned long lines;
  } cases[] = {
      {"to 1251", {}, kProse, win, "", 2},
      {"to 1251, marked", {}, mark + kProse, win, "", 2},
      {"to 1251, LF", {}, with_lf(kProse), with_lf(win), "", 2},
      // ╔══╗ ╚══╝: г = = ¬ L = = -, each a look-alike.
      {"to 1251, box",
       {},
       kProse + kBox,
       win + "\xE3==\xAC\r\nL==-\r\n",
       lookalikes_report("1251", 8),
       4},
      {"to 866", {"/dos"}, kProse, dos, "", 2},
      {"to 866, marked, LF",
       {"/dos"},
       mark + with_lf(kProse),
       with_lf(dos),
       "",
       2},
      // « » — № : < > - and 866's own №.
      {"to 866, signs",
       {"/dos"},
       kProse + "«Да» — №1",
       dos + "<\x84\xA0> - \xFC"
             "1",
       lookalikes_report("866", 3),
       3},
      {"to 866, box", {"/dos"}, kBox, cp866_from_utf8(kBox), "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("a.txt", c.text);
    unlink("b.txt");
    RunResult r = run(with(c.switches, {"a.txt", "b.txt"}));
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(success_text("b.txt", c.lines, false, c.replaced), r.output);
    EXPECT_TRUE(c.output == dir_.read("b.txt"));
    EXPECT_EQ(c.text, dir_.read("a.txt"));
  }
}

// A text that starts with much ASCII is judged from its first letter on:
// UTF-8 after 200 KiB of ASCII goes into 1251, 866 into UTF-8.
TEST_F(Utf8RunTest, AfterMuchAscii) {
  const std::string ascii = repeated("plain ASCII, line after line\r\n", 7000);
  const std::string dos = cp866_from_utf8(kProse);
  struct Case {
    std::vector<std::string> switches;
    std::string text, output;
  } cases[] = {
      {{}, ascii + kProse, ascii + in_1251(dos)},
      {{"/utf8"}, ascii + dos, ascii + kProse},
  };
  for (const Case& c : cases) {
    dir_.write("a.txt", c.text);
    RunResult r = run(with(with({"/off"}, c.switches), {"a.txt"}));
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(c.output == dir_.read("a.txt"));
  }
}

// UTF-8, ASCII included, is UTF-8 already: left as it is in place, copied
// as it is into another file.
TEST_F(Utf8RunTest, AlreadyInUtf8) {
  for (const std::string& text :
       {kProse, "\xEF\xBB\xBF" + kProse, std::string("plain ASCII\n")}) {
    SCOPED_TRACE(text.substr(0, 12));
    dir_.write("a.txt", text);
    unlink("b.txt");
    RunResult copied = run({"/utf8", "a.txt", "b.txt"});
    EXPECT_EQ(0, copied.exit_code);
    EXPECT_NE(
        std::string::npos,
        copied.output.find("\"a.txt\" уже в кодировке UTF-8: скопирован без "
                           "перекодирования\n"))
        << copied.output;
    EXPECT_EQ(text, dir_.read("b.txt"));
    RunResult left = run({"/off", "/utf8", "a.txt"});
    EXPECT_EQ(0, left.exit_code);
    EXPECT_NE(std::string::npos,
              left.output.find(
                  "\"a.txt\" уже в кодировке UTF-8: оставлен без изменений\n"))
        << left.output;
    EXPECT_EQ(text, dir_.read("a.txt"));
  }
}

// Refused, nothing changed, the cause on the line after the message.
TEST_F(Utf8RunTest, RefusedWithTheirCause) {
  const std::string dos = cp866_from_utf8(kProse);
  const std::string win = in_1251(dos);
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    std::string text, reason;
  } cases[] = {
      {"a few letters",
       {"/utf8"},
       cp866_from_utf8("Да, нет.\r\n"),
       "Кодовая страница текста не определена"},
      {"KOI8-R",
       {"/utf8"},
       koi8r_from_utf8(kProse),
       "Текст в кодировке KOI8-R"},
      {"mixed",
       {"/utf8"},
       win + dos + win,
       "Строка 3 в кодовой странице 866, остальной текст в 1251"},
      {"NUL", {"/utf8"}, dos + std::string(1, '\0'), "Строка 3: нулевой байт"},
      {"a snowman",
       {},
       kProse + "снег ☃\r\n",
       "Строка 3: знака U+2603 нет в кодовой странице 1251"},
      {"a snowman, /dos",
       {"/dos"},
       "☃" + kProse,
       "Строка 1: знака U+2603 нет в кодовой странице 866"},
      {"beyond 16 bits",
       {},
       kProse + "😀",
       "Строка 3: знака U+1F600 нет в кодовой странице 1251"},
      {"broken",
       {},
       kProse + "\xD0\r\n",
       "Строка 3: неверная последовательность байтов UTF-8"},
      {"cut at the end",
       {"/dos"},
       kProse + "\xE2\x80",
       "Строка 3: неверная последовательность байтов UTF-8"},
  };
  for (const Case& c : cases) {
    for (const char* output : {"a.txt", "b.txt"}) {
      SCOPED_TRACE(std::string(c.name) + " into " + output);
      dir_.write("a.txt", c.text);
      RunResult r = run(with(with({"/off"}, c.switches), {"a.txt", output}));
      EXPECT_EQ(804 % 256, r.exit_code);
      EXPECT_EQ(refusal("a.txt", c.reason), r.output);
      EXPECT_EQ(c.text, dir_.read("a.txt"));
      EXPECT_EQ((std::set<std::string>{"a.txt"}), dir_.names());
    }
  }
}

TEST_F(Utf8RunTest, TwoTargetsAreACommandLineError) {
  dir_.write("a.txt", kProse);
  for (std::vector<std::string> args :
       {std::vector<std::string>{"/dos", "/utf8", "a.txt"},
        {"/UTF8", "/dos", "a.txt", "b.txt"}}) {
    RunResult r = run(args);
    EXPECT_EQ(801 % 256, r.exit_code);
    EXPECT_EQ(
        framed(kFailed + "Неверное указание параметров командной строки\n"),
        r.output);
    EXPECT_EQ((std::set<std::string>{"a.txt"}), dir_.names());
  }
}

}  // namespace
