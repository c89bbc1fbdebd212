#include <gtest/gtest.h>

#include "platform/platform.h"
#include "temp_dir.h"

namespace {

TEST(AnsiTest, AttributeWordsAsEscapeSequences) {
  struct Case {
    unsigned word;
    unsigned base;
    const char* sgr;
  } cases[] = {
      {0x07, 0x07, "\x1b[0m"},        // the terminal's own colours
      {0x0C, 0x07, "\x1b[0;91m"},     // bright red: console red is 4
      {0x0D, 0x07, "\x1b[0;95m"},     // bright magenta
      {0x0A, 0x07, "\x1b[0;92m"},     // bright green
      {0x0E, 0x07, "\x1b[0;93m"},     // yellow
      {0x01, 0x07, "\x1b[0;34m"},     // blue
      {0x04, 0x07, "\x1b[0;31m"},     // red
      {0x74, 0x70, "\x1b[0;31m"},     // background as the terminal's
      {0x1F, 0x07, "\x1b[0;97;44m"},  // bright white on blue
      {0x1A, 0x07, "\x1b[0;92;44m"},
      {0x9C, 0x07, "\x1b[0;91;104m"},  // bright blue background
      {0x4007, 0x07, "\x1b[0m"},       // upper bits do not show
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.sgr, platform::ansi_attribute(c.word, c.base)) << c.word;
  }
}

TEST(AnsiTest, BaseFromColorfgbg) {
  struct Case {
    const char* value;
    unsigned base;
  } cases[] = {
      {nullptr, 0x07},   {"", 0x07},     {"15;0", 0x0F},        {"0;15", 0xF0},
      {"0;7", 0x70},     {"1;4", 0x14},  {"7;default;0", 0x07}, {"12;8", 0x89},
      {"garbage", 0x07}, {"16;0", 0x07}, {"7;x", 0x07},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.base, platform::attributes_from_colorfgbg(c.value))
        << (c.value ? c.value : "(unset)");
  }
}

TEST(PosixFilesTest, CreateNewFileNeverOpensAnExistingName) {
  TempDir dir;
  dir.write("file", "keep");
  symlink("target", "link");
  dir.make_directory("dir");
  platform::FileHandle file;
  for (const char* name : {"file", "link", "dir"}) {
    EXPECT_EQ(platform::CreateResult::NameTaken,
              platform::create_new_file(name, &file))
        << name;
  }
  EXPECT_FALSE(dir.exists("target"));
  EXPECT_EQ("keep", dir.read("file"));
  EXPECT_EQ(platform::CreateResult::Failed,
            platform::create_new_file("nodir/x", &file));
  ASSERT_EQ(platform::CreateResult::Created,
            platform::create_new_file("new", &file));
  platform::close_file(file);
  struct stat st;
  ASSERT_EQ(0, stat("new", &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST(PosixFilesTest, ResolveLinksFollowsToTheFinalFile) {
  TempDir dir;
  dir.make_directory("d");
  dir.write("d/real", "x");
  symlink("d/real", "one");
  symlink("one", "two");
  EXPECT_EQ(dir.path() + "/d/real", platform::resolve_links("two"));
  EXPECT_EQ("d/real", platform::resolve_links("d/real"));
  EXPECT_EQ("none", platform::resolve_links("none"));
}

TEST(PosixFilesTest, DirectoryOf) {
  EXPECT_EQ(".", platform::directory_of("a.txt"));
  EXPECT_EQ("/", platform::directory_of("/a.txt"));
  EXPECT_EQ("x/y", platform::directory_of("x/y/a.txt"));
}

}  // namespace
