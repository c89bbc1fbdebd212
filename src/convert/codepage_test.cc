#include "convert/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <sstream>

namespace {

// The conversion Windows makes with OEM 866 and ANSI 1251, one line a
// byte: direction, source, target.
void load_reference(unsigned char dos_to_win[256],
                    unsigned char win_to_dos[256]) {
  std::ifstream in(KIRTRAN_TEST_DATA "/windows-conversion-866-1251.tsv");
  ASSERT_TRUE(in) << "reference table missing";
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    std::string direction;
    unsigned source, target;
    fields >> direction >> std::hex >> source >> target;
    ASSERT_LT(source, 256u);
    if (direction == "866to1251")
      dos_to_win[source] = static_cast<unsigned char>(target);
    else
      win_to_dos[source] = static_cast<unsigned char>(target);
    ++rows;
  }
  ASSERT_EQ(512, rows);
}

TEST(CodepageTest, MatchesWindowsConversionForEveryByte) {
  unsigned char dos_to_win[256], win_to_dos[256];
  load_reference(dos_to_win, win_to_dos);
  const unsigned char* d2w = recode_table(Direction::DosToWin);
  const unsigned char* w2d = recode_table(Direction::WinToDos);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(dos_to_win[b], d2w[b]) << "866 byte " << b;
    EXPECT_EQ(win_to_dos[b], w2d[b]) << "1251 byte " << b;
  }
}

// Every character the two code pages share must land where glibc puts it;
// the rest are the replacements checked above.
int check_against_iconv(const char* from, const char* to,
                        const unsigned char* table) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(reinterpret_cast<iconv_t>(-1), cd);
  int shared = 0;
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b), out = 0;
    char* in_p = &in;
    char* out_p = &out;
    size_t in_left = 1, out_left = 1;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) ==
        static_cast<size_t>(-1))
      continue;
    ++shared;
    EXPECT_EQ(static_cast<unsigned char>(out), table[b])
        << from << " byte " << b;
  }
  iconv_close(cd);
  return shared;
}

TEST(CodepageTest, SharedCharactersMatchIconv) {
  // 866 has 51 characters above 0x7F that 1251 lacks; 1251 has 50 and an
  // unassigned 0x98.
  EXPECT_EQ(256 - 51, check_against_iconv("CP866", "CP1251",
                                          recode_table(Direction::DosToWin)));
  EXPECT_EQ(256 - 51, check_against_iconv("CP1251", "CP866",
                                          recode_table(Direction::WinToDos)));
}

}  // namespace
