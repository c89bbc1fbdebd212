/*
 * Checks which replies to the help screen's offer open a command window, and that the usage line
 * alternates the name and bracket colours in the expected text.
 */
#include "console/help.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpTest, RepliesThatOpenAWindow) {
  // As typed, line break and blanks around it included.
  const char* yes[] = {"C\n",      "c\r\n",  "С\n",  "с",      "\x91\n",
                       "\xE1\r\n", "C \r\n", " c\n", "\tС\t\n"};
  for (const char* reply : yes)
    EXPECT_TRUE(wants_command_window(reply)) << reply;
  // A lone first byte of a two-byte letter ("\xD0") must be refused, and so must "C\n\n", whose
  // second break reply_text keeps.
  const char* no[] = {"",      "\n",   " \r\n", "CC\n",   "C C\n",
                      "cmd\n", "Сс\n", "x\n",   "\xD0\n", "C\n\n"};
  for (const char* reply : no)
    EXPECT_FALSE(wants_command_window(reply)) << reply;
}

TEST(HelpTest, UsageLineColours) {
  Message m = help_screen();
  std::string usage;
  std::string shape;
  for (const Piece& p : m) {
    // 0x1F and 0x1C are the name and bracket colours in help.cc. help_screen has no other text in
    // these two attributes.
    if (p.attribute == 0x1F || p.attribute == 0x1C) {
      usage += p.text;
      shape += p.attribute == 0x1F ? 'N' : 'B';
    }
  }
  EXPECT_EQ(std::string(platform::kProgramFile) +
                " [/off] [/dos|/utf8] <имя исходного файла> [имя выходного "
                "файла]\n\n",
            usage);
  // Twelve alternating pieces show that append never joined neighbouring name and bracket texts,
  // because their attributes differ.
  EXPECT_EQ("NBNBNBNBNBNB", shape);
}

}  // namespace
