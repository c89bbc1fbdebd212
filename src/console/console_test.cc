/*
 * Tests palette choice, the piece layout of failure messages and the trimming of typed replies
 * against fixed expected values. The tables feed inputs the way console.cc does, so a change in
 * is_gray_background, make_palette, failure_message or reply_text shows up as a mismatch here.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "console/messages.h"

namespace {

TEST(PaletteTest, ChosenByBackground) {
  struct Case {
    unsigned base;
    bool gray;
    Palette palette;
  } cases[] = {
      {0x07, false, {0x0C, 0x0A, 0x0E, 0x0D}},  // light gray on black
      {0x70, true, {0x74, 0x72, 0x76, 0x75}},   // black on light gray
      {0x8F, true, {0x84, 0x82, 0x86, 0x85}},   // dark gray background
      {0xF0, false, {0xFC, 0xFA, 0xFE, 0xFD}},  // bright white background
      // Bits above the background are carried along.
      {0x4017, false, {0x401C, 0x401A, 0x401E, 0x401D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    // Masked as set_up_palette masks it, so the foreground nibble of base never reaches
    // make_palette.
    unsigned background = c.base & 0xFFF0;
    EXPECT_EQ(c.gray, is_gray_background(background));
    Palette p = make_palette(background);
    EXPECT_EQ(c.palette.error, p.error);
    EXPECT_EQ(c.palette.success, p.success);
    EXPECT_EQ(c.palette.accent, p.accent);
    EXPECT_EQ(c.palette.quote, p.quote);
  }
}

TEST(PaletteTest, OnlyBackgroundNibbleDecidesGray) {
  // All sixteen background nibbles are tried with foreground 0 and with 0xF, proving that only
  // bits 4-7 decide.
  for (unsigned nibble = 0; nibble < 16; ++nibble) {
    bool gray = nibble == 0x7 || nibble == 0x8;
    EXPECT_EQ(gray, is_gray_background(nibble << 4)) << nibble;
    EXPECT_EQ(gray, is_gray_background((nibble << 4) | 0x0F)) << nibble;
  }
}

// Background 0 is not gray, so this palette holds the bright values 0x0C, 0x0A, 0x0E and 0x0D that
// the message tests expect.
const Palette kBright = make_palette(0x00);

TEST(MessageTest, FailureWithPathInTheMiddle) {
  std::string path = "dir/a%s.txt";
  // A path containing "%s" must come back byte for byte, showing that the path is appended as text
  // and never used as a format.
  Message m = failure_message(kBright, text::kFile, &path, text::kNotFound);
  Message expected = {
      {0x0C, std::string(text::kFailurePrefix) + text::kFile},
      {0x0D, "\""},
      {0x0C, path},
      {0x0D, "\""},
      {0x0C, std::string(text::kNotFound) + "\n"},
  };
  // Five pieces are expected: the prefix and kFile merge because they share the error colour, and
  // each quote splits the run.
  ASSERT_EQ(expected.size(), m.size());
  for (size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(expected[i].attribute, m[i].attribute) << i;
    EXPECT_EQ(expected[i].text, m[i].text) << i;
  }
}

TEST(MessageTest, ClosingQuoteCarriesTheLineBreak) {
  std::string path = "out.txt";
  Message m = failure_message(kBright, text::kNoAccess, &path, "");
  // With an empty `after`, the closing quote carries the line break, so there is no fifth piece.
  ASSERT_EQ(4u, m.size());
  EXPECT_EQ(0x0Du, m[3].attribute);
  EXPECT_EQ("\"\n", m[3].text);
}

TEST(MessageTest, WithoutPath) {
  Message m = failure_message(kBright, text::kBadParameters, nullptr, "");
  // Without a path, every part is in the error colour, so all of them merge into a single piece.
  ASSERT_EQ(1u, m.size());
  EXPECT_EQ(0x0Cu, m[0].attribute);
  EXPECT_EQ(
      std::string("Программа не выполнена\n") + text::kBadParameters + "\n",
      m[0].text);
}

// cmd's "echo y |" sends "y " and CR LF; a line the input ended in has no
// break at all.
TEST(ReplyTest, LineBreakAndBlanksAroundAreNothing) {
  struct Case {
    std::string line;
    std::string reply;
  } cases[] = {
      {"y\n", "y"},       {"y\r\n", "y"}, {"y", "y"},       {"y \r\n", "y"},
      {" \ty\t \n", "y"}, {"y\r", "y"},   {"y n\n", "y n"}, {"\n", ""},
      {" \t\r\n", ""},    {"", ""},       {"да\n", "да"},   {"y\n\n", "y\n"},
      {"\ry\n", "\ry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Among the cases, "y\n\n" keeps its inner break and "\ry\n" keeps its leading CR, because
    // only one break and only blanks and tabs are trimmed.
    EXPECT_EQ(c.reply, reply_text(c.line));
  }
}

}  // namespace
