#include "console/help.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpTest, RepliesThatOpenAWindow) {
  const char* yes[] = {"C", "c", "С", "с", "\x91", "\xE1"};
  for (const char* reply : yes)
    EXPECT_TRUE(wants_command_window(reply)) << reply;
  const char* no[] = {"", " ", "CC", "C ", " c", "cmd", "Сс", "x", "\xD0"};
  for (const char* reply : no)
    EXPECT_FALSE(wants_command_window(reply)) << reply;
}

TEST(HelpTest, UsageLineColours) {
  Message m = help_screen();
  std::string usage;
  std::string shape;
  for (const Piece& p : m) {
    if (p.attribute == 0x1F || p.attribute == 0x1C) {
      usage += p.text;
      shape += p.attribute == 0x1F ? 'N' : 'B';
    }
  }
  EXPECT_EQ(
      std::string(platform::kProgramFile) +
          " [/off] [/dos] <имя исходного файла> [имя выходного файла]\n\n",
      usage);
  EXPECT_EQ("NBNBNBNBNB", shape);
}

}  // namespace
