#include "convert/block.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string operator""_b(const char* bytes, size_t size) {
  return std::string(bytes, size);
}

struct TextCase {
  const char* name;
  std::string bytes;
  bool passes;
  uint64_t lines;
};

const TextCase kTextCases[] = {
    {"three lines, last without break", "one\r\ntwo\r\nthree"_b, true, 3},
    {"only CR LF", "\r\n"_b, true, 1},
    {"CR alone as line break", "a\rb\rc"_b, true, 1},
    {"CR as last byte", "a\r\nb\r"_b, true, 2},
    {"CR CR LF", "a\r\r\nb\r\n"_b, true, 2},
    {"one byte", "x"_b, true, 1},
    {"LF alone", "one\ntwo\n"_b, false, 0},
    {"LF first", "\n"_b, false, 0},
    {"LF alone after CR LF", "a\r\n\n"_b, false, 0},
    {"NUL in a line", "a\r\nb\0c\r\n"_b, false, 0},
    {"0x1A at the end", "a\r\nb\r\n\x1a"_b, false, 0},
    // The alterations no longer cancel out.
    {"LF alone and 0x1A", "a\nb\x1a"_b, false, 0},
    // Long enough for whole vector steps, the breaks at their edges.
    {"long lines",
     std::string(31, '\xa0') + "\r\n" + std::string(63, 'x') + "\r\n" +
         std::string(40, '\xf1'),
     true, 3},
    {"long lines, LF alone",
     std::string(63, '\xa0') + "\n" + std::string(40, 'x'), false, 0},
};

TEST(RecodeBlockTest, TextRulesAndLineCount) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.name);
    // Whole, and split at every position, so a CR LF across two blocks
    // counts as it does inside one.
    for (size_t split = 0; split <= c.bytes.size(); ++split) {
      std::string data = c.bytes;
      auto* p = reinterpret_cast<unsigned char*>(&data[0]);
      TextScan scan;
      bool ok = recode_block(Direction::DosToWin, &scan, p, split) &&
                recode_block(Direction::DosToWin, &scan, p + split,
                             data.size() - split);
      ASSERT_EQ(c.passes, ok) << "split at " << split;
      if (!ok)
        continue;
      EXPECT_EQ(c.bytes.size(), scan.bytes);
      EXPECT_EQ(c.lines, line_count(scan)) << "split at " << split;
      std::string expected = c.bytes;
      for (char& b : expected)
        b = static_cast<char>(
            recode_table(Direction::DosToWin)[static_cast<unsigned char>(b)]);
      EXPECT_EQ(expected, data) << "split at " << split;
    }
  }
}

TEST(RecodeBlockTest, RecodesEveryByteByTheTable) {
  for (Direction d : {Direction::DosToWin, Direction::WinToDos}) {
    const unsigned char* table = recode_table(d);
    // Bytes from 0x1B up are all text.  Runs of one byte and of
    // neighbours go through any wide path, mixed bytes through any
    // byte-wise one; the offsets try every alignment.
    std::string data;
    for (int b = 0xFF; b >= 0x1B; --b)
      data += std::string(40, static_cast<char>(b));
    data += "\r\n";
    for (int b = 0x1B; b <= 0xFF; ++b)
      data += static_cast<char>(b);
    data += "\r\n";
    for (int b = 0xFF; b >= 0x1B; --b)
      data += static_cast<char>(b);
    data += "\r\n";
    for (size_t offset = 0; offset < 32; ++offset) {
      std::string copy = data.substr(offset);
      TextScan scan;
      ASSERT_TRUE(recode_block(
          d, &scan, reinterpret_cast<unsigned char*>(&copy[0]), copy.size()));
      for (size_t i = 0; i < copy.size(); ++i) {
        auto in = static_cast<unsigned char>(data[offset + i]);
        ASSERT_EQ(table[in], static_cast<unsigned char>(copy[i]))
            << "offset " << offset << " byte " << int(in);
      }
      EXPECT_EQ(3u, scan.line_feeds);
    }
  }
}

TEST(RecodeBlockTest, FindsABadByteAnywhereInALongBlock) {
  for (char bad : {'\0', '\x1a', '\n'}) {
    // Every position of several vector steps of every width.
    for (size_t at = 0; at < 200; ++at) {
      std::string data(200, '\x8f');
      data[at] = bad;
      TextScan scan;
      EXPECT_FALSE(recode_block(Direction::DosToWin, &scan,
                                reinterpret_cast<unsigned char*>(&data[0]),
                                data.size()))
          << int(bad) << " at " << at;
    }
  }
}

}  // namespace
