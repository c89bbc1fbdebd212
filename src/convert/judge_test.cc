#include "convert/judge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "codec.h"
#include "convert/block.h"

namespace {

// The tests' texts are written in UTF-8: 866 and KOI8-R by iconv, 1251 as
// the program itself makes it from 866.
std::string dos(const std::string& utf8) {
  return cp866_from_utf8(utf8);
}
std::string win(const std::string& utf8) {
  std::string out = dos(utf8);
  const unsigned char* table = recode_table(Direction::DosToWin);
  for (char& c : out)
    c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  return out;
}
std::string koi8(const std::string& utf8) {
  return koi8r_from_utf8(utf8);
}

// 118 letters.
const std::string kProse =
    "Вечером пошёл снег. Дети вышли во двор и стали лепить снеговика,\r\n"
    "а собака бегала вокруг и громко лаяла. Утром двор был белым.\r\n";

std::string times(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i)
    out += s;
  return out;
}

// The verdict on `bytes` fed in blocks of `block` bytes, as the pass
// feeds them; the direction does not matter to it.
Judgement judge(std::string bytes, size_t block = 65536,
                TextScan* seen = nullptr) {
  TextScan local;
  TextScan& scan = seen != nullptr ? *seen : local;
  auto* data = reinterpret_cast<unsigned char*>(&bytes[0]);
  for (size_t at = 0; at < bytes.size(); at += block) {
    size_t n = bytes.size() - at < block ? bytes.size() - at : block;
    if (!recode_block(Direction::DosToWin, &scan, data + at, n))
      ADD_FAILURE() << "not text by the rules";
  }
  return judge_scan(scan);
}

struct JudgeCase {
  const char* name;
  std::string bytes;
  Page page;
  uint64_t other_line;
};

std::string every_high_byte() {
  std::string s;
  for (int c = 0x80; c <= 0xFF; ++c) {
    s += static_cast<char>(c);
    s += (c & 15) == 15 ? "\r\n" : " ";
  }
  return s;
}

const std::string kLine = "Привет, мир! Как дела?\r\n";  // 15 letters
// A 1251 text as word processors set it: no-break spaces after short
// words and before dashes (~), angle quotes (< >), long dashes (-).
std::string typeset(const std::string& utf8) {
  std::string out = win(utf8);
  for (char& c : out) {
    if (c == '~')
      c = '\xa0';
    else if (c == '<')
      c = '\xab';
    else if (c == '>')
      c = '\xbb';
    else if (c == '-')
      c = '\x97';
  }
  return out;
}

const JudgeCase kCases[] = {
    {"866 prose", dos(kProse), Page::Dos, 0},
    {"1251 prose", win(kProse), Page::Win, 0},
    {"KOI8-R prose", koi8(kProse), Page::Koi8, 0},
    {"UTF-8 prose", kProse, Page::Utf8, 0},
    // One short line is enough.
    {"a short 866 line", dos(kLine), Page::Dos, 0},
    {"a short 1251 line", win(kLine), Page::Win, 0},
    {"a short KOI8-R line", koi8(kLine), Page::Koi8, 0},
    {"a heading in capitals, 866", dos("РАЗРЕШЕНИЕ ЗАВИСИМОСТЕЙ\r\n"),
     Page::Dos, 0},
    {"a heading in capitals, 1251", win("РАЗРЕШЕНИЕ ЗАВИСИМОСТЕЙ\r\n"),
     Page::Win, 0},
    {"no-break spaces and quotes, 1251",
     typeset("Он~сказал: <Я~приду завтра>~- и~ушёл.\r\n"), Page::Win, 0},
    {"Ukrainian, 1251", win("Їжак і її ґанок, ще раз.\r\n"), Page::Win, 0},
    // Too little to tell: recoded, as ever.
    {"two letters", dos("Да\r\n"), Page::Unknown, 0},
    {"ASCII", "Hello, world.\r\n", Page::Unknown, 0},
    {"every high byte", every_high_byte(), Page::Unknown, 0},
    {"866 frames alone", times("\xc9\xcd\xcd\xcd\xbb  \xb3 \xc4\xc4\r\n", 5),
     Page::Unknown, 0},
    // A line of 20 letters or more in the other code page.
    {"1251 with an 866 line", win(kProse) + dos(kProse) + win(kProse),
     Page::Win, 3},
    {"866 with a 1251 line", times(dos(kProse), 3) + win(kProse), Page::Dos, 7},
    // A line shorter than that is no evidence of another code page.
    {"1251 with a short 866 line", win(kProse) + dos("Да, конечно.\r\n"),
     Page::Win, 0},
    {"UTF-8 with a byte order mark",
     "\xef\xbb\xbf\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n",
     Page::Utf8, 0},
    {"UTF-16 with a byte order mark", "\xff\xfe\x1f\x04\x40\x04", Page::Utf16,
     0},
    // Broken, but no code page reads it: the decoding names the break.
    {"UTF-8 cut inside its last letter",
     std::string(kProse, 0, kProse.size() - 3) + "\xd0", Page::Utf8, 0},
    {"UTF-8 with one overlong form", kProse + "\xc0\xaf\r\n" + kProse,
     Page::Utf8, 0},
    {"a few letters of UTF-8", "Да\r\n", Page::Utf8, 0},
    {"a few signs of UTF-8", "\xc2\xab\xc2\xbb\r\n", Page::Unknown, 0},
};

TEST(JudgeTest, Verdicts) {
  for (const JudgeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The blocks the text comes in never change the verdict.
    for (size_t block : {65536, 1, 7, 64}) {
      Judgement j = judge(c.bytes, block);
      EXPECT_EQ(c.page, j.page) << "blocks of " << block;
      EXPECT_EQ(c.other_line, j.other_line) << "blocks of " << block;
    }
  }
}

// A line in the other code page anywhere in a long text: around the end
// of the look, around and across a read block's end, far past both, in
// blocks of any size; its number the same with Unix line ends.
TEST(JudgeTest, ALineInTheOtherCodePageAnywhere) {
  struct Mix {
    const char* name;
    std::string plain, line;
    Page page, other;
  };
  const std::string kOther = "Строка в другой кодовой странице, вот она.\r\n";
  const Mix kMixes[] = {
      {"1251 with 866", times(win(kProse), 1500), dos(kOther), Page::Win,
       Page::Dos},
      {"866 with 1251", times(dos(kProse), 1500), win(kOther), Page::Dos,
       Page::Win},
  };
  const uint64_t kAt[] = {
      5000,  kLookSize - 3000,   kLookSize - 40, kLookSize, kLookSize + 1,
      70002, 2 * kLookSize - 20, 150001};
  std::vector<Mix> mixes(std::begin(kMixes), std::end(kMixes));
  for (const Mix& mix : kMixes) {
    Mix unix_ends = mix;
    unix_ends.name = mix.page == Page::Win ? "1251 with 866, LF alone"
                                           : "866 with 1251, LF alone";
    for (std::string* s : {&unix_ends.plain, &unix_ends.line})
      s->erase(std::remove(s->begin(), s->end(), '\r'), s->end());
    mixes.push_back(unix_ends);
  }
  for (const Mix& mix : mixes) {
    SCOPED_TRACE(mix.name);
    Judgement plain = judge(mix.plain);
    ASSERT_EQ(mix.page, plain.page);
    ASSERT_EQ(0u, plain.other_line);
    for (uint64_t at : kAt) {
      size_t start = mix.plain.find('\n', at) + 1;
      uint64_t line = 1;  // the line put in
      for (size_t i = 0; i < start; ++i)
        line += mix.plain[i] == '\n';
      std::string text =
          mix.plain.substr(0, start) + mix.line + mix.plain.substr(start);
      SCOPED_TRACE("the line at " + std::to_string(start));
      for (size_t block : {65536, 4099, 1000}) {
        Judgement j = judge(text, block);
        EXPECT_EQ(mix.page, j.page) << "blocks of " << block;
        EXPECT_EQ(mix.other, j.other_page) << "blocks of " << block;
        EXPECT_EQ(line, j.other_line) << "blocks of " << block;
      }
    }
  }
}

// A text no verdict is given on still leans to 866 or 1251 when it reads
// clearly better in one of them, with 10 letters or more: enough for a run
// into UTF-8.  A frame alone, or a handful of letters, leans nowhere.
TEST(JudgeTest, Leaning) {
  const std::string frame =
      "\xc9\xcd\xcd\xcd\xbb\r\n\xba   \xba\r\n"
      "\xc8\xcd\xcd\xcd\xbc\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    Page leaning;
  } cases[] = {
      {"866 capitals", dos("ЗАКОН КОНВЭЯ\r\n"), Page::Dos},
      {"1251, a short line", win("-- Лихтенберг\r\n"), Page::Win},
      {"a frame", frame, Page::Unknown},
      {"a handful of letters", dos("Да, нет.\r\n"), Page::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Judgement j = judge(c.bytes);
    EXPECT_EQ(Page::Unknown, j.page);
    EXPECT_EQ(c.leaning, j.leaning);
  }
}

// ASCII tells nothing: after any amount of it the text is judged from its
// first byte above ASCII on, and lines are counted from the start.
TEST(JudgeTest, AfterMuchAscii) {
  const std::string ascii = times("plain ASCII, line after line\r\n", 5000);
  ASSERT_GT(ascii.size(), 2 * kLookSize);
  struct Case {
    const char* name;
    std::string text;
    Page page;
    uint64_t other_line;
  } cases[] = {
      {"UTF-8", kProse, Page::Utf8, 0},
      {"866", dos(kProse), Page::Dos, 0},
      {"1251", win(kProse), Page::Win, 0},
      {"866 and a line in 1251", dos(kProse) + win(kProse), Page::Dos, 5003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t block : {65536, 4099}) {
      Judgement j = judge(ascii + c.text, block);
      EXPECT_EQ(c.page, j.page) << "blocks of " << block;
      EXPECT_EQ(c.other_line, j.other_line) << "blocks of " << block;
    }
  }
}

// Past the look a UTF-8 text is watched for bytes UTF-8 never holds.
TEST(JudgeTest, UTF8ToTheEnd) {
  std::string utf8 = times(kProse, 1000);
  ASSERT_GT(utf8.size(), 2 * kLookSize);
  TextScan scan;
  EXPECT_EQ(Page::Utf8, judge(utf8, 65536, &scan).page);
  EXPECT_TRUE(utf8_throughout(scan.clues, scan.bytes, scan.last));
  // Still UTF-8, for the decoding to say where it breaks.
  struct Case {
    std::string tail;
    uint64_t line;  // where the watch saw the break; 0: at the very end
  } cases[] = {{win("ёж\r\n"), 2001}, {"\xd0", 0}};
  for (const Case& c : cases) {
    TextScan broken;
    EXPECT_EQ(Page::Utf8, judge(utf8 + c.tail, 65536, &broken).page);
    EXPECT_FALSE(utf8_throughout(broken.clues, broken.bytes, broken.last));
    EXPECT_EQ(c.line, broken.clues.utf8_broken_line);
  }
}

// A text that breaks the rules with a NUL: UTF-16 by its pattern, or not.
TEST(JudgeTest, LooksUtf16) {
  struct Case {
    std::string bytes;
    bool utf16;
  };
  const Case kNul[] = {
      {std::string("a\0b\0c\0\r\0\n\0", 10), true},
      {std::string("\0a\0b\0c", 6), true},
      {std::string("\x1f\x04\x40\x04\r\0\n\0", 8), true},
      {std::string("abc\0def", 7), false},
      {std::string("\0", 1), false},
  };
  for (const Case& c : kNul) {
    std::string bytes = c.bytes;
    TextScan scan;
    EXPECT_FALSE(recode_block(Direction::DosToWin, &scan,
                              reinterpret_cast<unsigned char*>(&bytes[0]),
                              bytes.size()));
    EXPECT_EQ(0, scan.bad_byte);
    EXPECT_EQ(c.utf16, looks_utf16(scan.clues)) << c.bytes.size();
  }
}

}  // namespace
