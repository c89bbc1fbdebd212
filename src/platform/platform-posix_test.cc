#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <initializer_list>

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

TEST(PosixFilesTest, TargetInfoFollowsLinksAndNeverGuessesMissing) {
  TempDir dir;
  dir.make_directory("d");
  dir.write("d/real", "x");
  symlink("d/real", "one");
  symlink("one", "two");
  symlink("nowhere", "dangling");
  symlink("loop", "loop");
  struct Case {
    const char* path;
    platform::PathKind kind;
    std::string replaced;
  } cases[] = {
      {"two", platform::PathKind::File, dir.path() + "/d/real"},
      {"d/real", platform::PathKind::File, "d/real"},
      {"d", platform::PathKind::Directory, "d"},
      {"none", platform::PathKind::Missing, "none"},
      {"none/x", platform::PathKind::Missing, "none/x"},
      {"d/real/x", platform::PathKind::Missing, "d/real/x"},
      // Writing a plain file there would break the link.
      {"dangling", platform::PathKind::Unknown, "dangling"},
      {"loop", platform::PathKind::Unknown, "loop"},
  };
  for (const Case& c : cases) {
    platform::TargetInfo info = platform::target_info(c.path);
    EXPECT_EQ(c.kind, info.kind) << c.path;
    EXPECT_EQ(c.replaced, info.path) << c.path;
  }
}

// Access lists as the kernel stores them: version 2, then tag, permissions
// and id per entry, little-endian.
std::string acl(std::initializer_list<std::array<unsigned, 3>> entries) {
  std::string bytes = {2, 0, 0, 0};
  for (const auto& e : entries) {
    for (unsigned value : {e[0] & 0xFF, e[0] >> 8, e[1] & 0xFF, e[1] >> 8})
      bytes += static_cast<char>(value);
    for (int shift = 0; shift < 32; shift += 8)
      bytes += static_cast<char>((e[2] >> shift) & 0xFF);
  }
  return bytes;
}

TEST(PosixFilesTest, AccessListOfANewFileFromTheDirectoryDefault) {
  const unsigned kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10,
                 kOther = 0x20, none = ~0u;
  struct Case {
    std::string default_acl;
    unsigned mode;  // after creating with 0666
    std::string access_acl;
  } cases[] = {
      // Only the three classes: the mode says it all, no list to set.
      {acl({{kUserObj, 7, none}, {kGroupObj, 5, none}, {kOther, 0, none}}),
       0640, ""},
      // A named user: the mask caps the group class, and the mode shows it.
      {acl({{kUserObj, 7, none},
            {kUser, 7, 1},
            {kGroupObj, 5, none},
            {kMask, 7, none},
            {kOther, 5, none}}),
       0664,
       acl({{kUserObj, 6, none},
            {kUser, 7, 1},
            {kGroupObj, 5, none},
            {kMask, 6, none},
            {kOther, 4, none}})},
  };
  for (const Case& c : cases) {
    unsigned mode = 0666;
    std::string access = "left over";
    ASSERT_TRUE(platform::acl_for_new_file(c.default_acl, &mode, &access));
    EXPECT_EQ(c.mode, mode);
    EXPECT_EQ(c.access_acl, access);
  }
  unsigned mode = 0666;
  std::string access;
  EXPECT_FALSE(platform::acl_for_new_file("", &mode, &access));
  EXPECT_FALSE(platform::acl_for_new_file(acl({{kOther, 0, none}}).substr(1),
                                          &mode, &access));
}

// A directory that cannot be opened or flushed is a failure; one on a
// file system that has no directory flush at all (procfs) is not.
TEST(PosixFilesTest, FlushDirectory) {
  TempDir dir;
  dir.make_directory("sub");
  dir.write("file", "");
  EXPECT_TRUE(platform::flush_directory(".", "file"));
  EXPECT_TRUE(platform::flush_directory("sub", "sub"));
  EXPECT_FALSE(platform::flush_directory("missing", "file"));
  EXPECT_FALSE(platform::flush_directory("file", "file"));
  EXPECT_TRUE(platform::flush_directory("/proc", "/proc/self"));
}

// A drop box (mode 0733) takes new files from users who may not read it:
// the file renamed there is still made durable, through its file system.
TEST(PosixFilesTest, FlushDirectoryWeMayNotRead) {
  char dir[] = "/tmp/kirtran-dropbox-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  std::string file = std::string(dir) + "/f";
  close(open(file.c_str(), O_WRONLY | O_CREAT, 0644));
  ASSERT_EQ(0, chmod(dir, 0733));
  pid_t child = fork();
  if (child == 0) {
    // Root reads any directory: the check only means something as a user.
    if (geteuid() == 0 && setuid(65534) != 0)
      _exit(3);
    bool made_durable = platform::flush_directory(dir, file);
    bool missing = platform::flush_directory(dir, std::string(dir) + "/none");
    _exit(made_durable && !missing ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  unlink(file.c_str());
  rmdir(dir);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
