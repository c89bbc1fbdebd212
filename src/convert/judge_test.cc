#include "convert/judge.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/block.h"

namespace {

// Russian letters and Ё from UTF-8 into 866 or 1251; everything else is
// kept as it is.
std::string russian(const std::string& utf8, bool dos) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c != 0xD0 && c != 0xD1) || i + 1 == utf8.size()) {
      out += static_cast<char>(c);
      continue;
    }
    unsigned code = ((c & 0x1Fu) << 6) | (utf8[++i] & 0x3Fu);
    unsigned byte;
    if (code == 0x401)
      byte = dos ? 0xF0 : 0xA8;
    else if (code == 0x451)
      byte = dos ? 0xF1 : 0xB8;
    else if (code < 0x440)
      byte = code - 0x410 + (dos ? 0x80 : 0xC0);
    else
      byte = code - 0x440 + (dos ? 0xE0 : 0xF0);
    out += static_cast<char>(byte);
  }
  return out;
}

std::string dos(const std::string& utf8) {
  return russian(utf8, true);
}
std::string win(const std::string& utf8) {
  return russian(utf8, false);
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
// feeds them.
Verdict judge(Direction direction, std::string bytes, size_t block = 65536) {
  TextScan scan;
  auto* data = reinterpret_cast<unsigned char*>(&bytes[0]);
  for (size_t at = 0; at < bytes.size(); at += block) {
    size_t n = bytes.size() - at < block ? bytes.size() - at : block;
    if (!recode_block(direction, &scan, data + at, n))
      ADD_FAILURE() << "not text by the rules";
  }
  return judge_scan(direction, scan);
}

const Direction kToWin = Direction::DosToWin;
const Direction kToDos = Direction::WinToDos;

struct JudgeCase {
  const char* name;
  Direction direction;
  std::string bytes;
  Verdict verdict;
};

std::string every_high_byte() {
  std::string s;
  for (int c = 0x80; c <= 0xFF; ++c) {
    s += static_cast<char>(c);
    s += (c & 15) == 15 ? "\r\n" : " ";
  }
  return s;
}

const JudgeCase kCases[] = {
    // The text in the code page the run reads: recoded.
    {"866 prose, to 1251", kToWin, dos(kProse), Verdict::Recode},
    {"1251 prose, to 866", kToDos, win(kProse), Verdict::Recode},
    // Recoded once already.
    {"1251 prose, to 1251", kToWin, win(kProse), Verdict::AlreadyTarget},
    {"866 prose, to 866", kToDos, dos(kProse), Verdict::AlreadyTarget},
    // Too short for overwhelming evidence.
    {"a short 1251 line, to 1251", kToWin, win("Привет, мир! Как дела?\r\n"),
     Verdict::Recode},
    {"a short 866 line, to 866", kToDos, dos("Привет, мир! Как дела?\r\n"),
     Verdict::Recode},
    // Letters both code pages read as small letters (1251 а-п are 866 р-я).
    {"1251 words of а-п only, to 866", kToDos,
     win(times("он видел его дом и окно; ", 12)), Verdict::Recode},
    // Text mixing both code pages, line by line.
    {"866 and 1251 lines, to 1251", kToWin, times(dos(kProse) + win(kProse), 4),
     Verdict::Recode},
    {"866 and 1251 lines, to 866", kToDos, times(dos(kProse) + win(kProse), 4),
     Verdict::Recode},
    // A code-page table holding every byte, and one made bigger.
    {"every high byte, to 1251", kToWin, every_high_byte(), Verdict::Recode},
    {"every high byte, to 866", kToDos, every_high_byte(), Verdict::Recode},
    {"every high byte within 1251 prose", kToWin,
     win(kProse) + every_high_byte() + win(kProse), Verdict::Recode},
    // Pseudographics of 866 whose signs stand where 1251 has р-я.
    {"866 signs and frames, to 1251", kToWin,
     times("\xfe \xfe \xf8 \xf9\xf9 \xfb\xfa \xb3\xc4\xc4\xda \xdb\xdb\r\n",
           20),
     Verdict::Recode},
    // UTF-8.
    {"UTF-8 prose, to 1251", kToWin, kProse, Verdict::Utf8},
    {"UTF-8 prose, to 866", kToDos, kProse, Verdict::Utf8},
    {"UTF-8 with a byte order mark", kToWin,
     "\xef\xbb\xbf\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n",
     Verdict::Utf8},
    {"ten UTF-8 letters", kToDos, "Мама мыла раму.\r\n", Verdict::Utf8},
    {"ASCII is plain text", kToWin, "Hello, world.\r\n", Verdict::Recode},
    {"UTF-8 cut inside its last letter", kToWin,
     std::string(kProse, 0, kProse.size() - 3) + "\xd0", Verdict::Recode},
    {"UTF-8 with one 1251 word", kToWin, kProse + win("слово\r\n"),
     Verdict::Recode},
    {"UTF-8 with one overlong form", kToWin, kProse + "\xc0\xaf\r\n" + kProse,
     Verdict::Recode},
};

TEST(JudgeTest, Verdicts) {
  for (const JudgeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.verdict, judge(c.direction, c.bytes));
    // The blocks the text comes in never change the verdict.
    for (size_t block : {1, 7, 64}) {
      EXPECT_EQ(c.verdict, judge(c.direction, c.bytes, block))
          << "blocks of " << block;
    }
  }
}

// Past the part looked at one by one, the vector loops keep counting a
// text that is still a candidate.
TEST(JudgeTest, TheWholeTextCounts) {
  std::string win_text = times(win(kProse), 2000);
  std::string utf8_text = times(kProse, 1000);
  ASSERT_GT(win_text.size(), 2 * kLookSize);
  ASSERT_GT(utf8_text.size(), 2 * kLookSize);
  EXPECT_EQ(Verdict::AlreadyTarget, judge(kToWin, win_text));
  EXPECT_EQ(Verdict::Utf8, judge(kToWin, utf8_text));
  // Another code page, or bytes UTF-8 never holds, after the look.
  EXPECT_EQ(Verdict::Recode, judge(kToWin, win_text + times(dos(kProse), 300)));
  EXPECT_EQ(Verdict::Recode,
            judge(kToDos, times(dos(kProse), 2000) + times(win(kProse), 300)));
  EXPECT_EQ(Verdict::Recode, judge(kToWin, utf8_text + win("ёж\r\n")));
  EXPECT_EQ(Verdict::Recode, judge(kToWin, utf8_text + "\xd0"));
  // A long text in the code page the run reads is recoded.
  EXPECT_EQ(Verdict::Recode, judge(kToWin, times(dos(kProse), 2000)));
  EXPECT_EQ(Verdict::Recode, judge(kToDos, win_text));
}

// Once the look has ruled every other verdict out, within its first few
// hundred bytes, the loops count no more: a text in the code page the run
// reads costs next to nothing more.
TEST(JudgeTest, TheLookClosesForTextToRecode) {
  std::string text = times(dos(kProse), 2000);
  TextScan scan;
  auto* data = reinterpret_cast<unsigned char*>(&text[0]);
  ASSERT_TRUE(recode_block(kToWin, &scan, data, kLookSize));
  EXPECT_FALSE(scan.clues.open);
  EXPECT_LT(scan.clues.looked, 1024u) << "the look went on too long";
  uint64_t row_a = scan.clues.row_a;
  ASSERT_TRUE(
      recode_block(kToWin, &scan, data + kLookSize, text.size() - kLookSize));
  EXPECT_EQ(row_a, scan.clues.row_a);
}

}  // namespace
