/*
 * Tests for the path helpers: how display_name and output_directory split paths under Windows' and
 * POSIX separator sets, how long names are cut, how directory_of and join_path place a sibling
 * file, and how check_paths judges real files made through a TempDir. The table-driven tests loop
 * over their cases under SCOPED_TRACE, so a failing expectation names the path it came from.
 */
#include "convert/paths.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

// One path with the name display_name should give and the directory output_directory should give;
// an empty directory means none has to be checked.
struct PathCase {
  std::string path;
  std::string name;
  std::string directory;
};

// Windows' separators: backslash, slash and colon.
const char kWindows[] = "\\/:";

// "\\out.txt" gives "" because the search for a separator starts at index 1, so a root separator
// alone is skipped; "docs\\\\out.txt" keeps both backslashes because the one before the last is
// also a separator.
TEST(PathsTest, WindowsPaths) {
  const PathCase cases[] = {
      {"out.txt", "out.txt", ""},
      {"docs\\out.txt", "out.txt", "docs"},
      {"docs/out.txt", "out.txt", "docs"},
      {"C:\\out.txt", "out.txt", "C:\\"},
      {"C:out.txt", "out.txt", "C:"},
      {"\\out.txt", "out.txt", ""},  // the root of the current drive
      {"docs\\", "", "docs"},
      {"docs\\\\out.txt", "out.txt", "docs\\\\"},
      {"\\\\host\\share\\f.txt", "f.txt", "\\\\host\\share"},
      {"a/b/c.txt", "c.txt", "a/b"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.name, display_name(c.path, kWindows));
    EXPECT_EQ(c.directory, output_directory(c.path, kWindows));
  }
}

// With "/" as the only separator, a backslash or colon is part of the name: "a:b\\c.txt" has no
// separator at all, so the whole path is the name and the directory is empty.
TEST(PathsTest, PosixPathsKeepBackslashAndColonInNames) {
  const PathCase cases[] = {
      {"out.txt", "out.txt", ""},
      {"docs/out.txt", "out.txt", "docs"},
      {"/out.txt", "out.txt", ""},
      {"/home/u/out.txt", "out.txt", "/home/u"},
      {"docs//out.txt", "out.txt", "docs//"},
      {"docs/", "", "docs"},
      {"a:b\\c.txt", "a:b\\c.txt", ""},
      {"d/a:b.txt", "a:b.txt", "d"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.name, display_name(c.path, "/"));
    EXPECT_EQ(c.directory, output_directory(c.path, "/"));
  }
}

// The cut applies only to the name: 300 'n' after "dir/" shows as 255, while the directory stays
// "dir".
TEST(PathsTest, LongNameIsCutButDirectoryIsNot) {
  std::string name(300, 'n');
  EXPECT_EQ(std::string(255, 'n'), display_name("dir/" + name, "/"));
  EXPECT_EQ("dir", output_directory("dir/" + name, "/"));
  EXPECT_EQ(std::string(255, 'n'), display_name(name, "/"));
}

// The limit counts characters, not bytes: each "ж" is two bytes, so 255 of them take 510 bytes.
TEST(PathsTest, LongNameIsCutBetweenCharacters) {
  // 300 Cyrillic letters of two bytes each: 255 letters stay whole.
  std::string letters;
  for (int i = 0; i < 300; ++i)
    letters += "ж";
  std::string cut = display_name("dir/" + letters, "/");
  EXPECT_EQ(510u, cut.size());
  EXPECT_EQ(letters.substr(0, 510), cut);
  // A byte that starts no character counts as one.
  std::string bytes = std::string(254, 'n') + "\xff\xd0";
  // 0xFF claims a four-byte sequence but only three bytes remain, so it counts as one character;
  // it is the 255th, and 0xD0 and "x" are cut off.
  EXPECT_EQ(std::string(254, 'n') + "\xff", display_name(bytes + "x", "/"));
}

// Where sibling files of an output are made: the directory as the system
// can look at it, and a name joined to it without a doubled separator.
TEST(PathsTest, DirectoryOfAndJoin) {
  // One path with the directory directory_of should give and what join_path should make of that
  // directory and "k.tmp".
  struct Case {
    const char* separators;
    std::string path;
    std::string directory;
    std::string sibling;  // "k.tmp" joined to the directory
  } cases[] = {
      {kWindows, "out.txt", ".", ".\\k.tmp"},
      {kWindows, "\\out.txt", "\\", "\\k.tmp"},
      {kWindows, "/dos", "/", "/k.tmp"},
      {kWindows, "Q:\\out.txt", "Q:\\", "Q:\\k.tmp"},
      {kWindows, "Q:out.txt", "Q:.", "Q:.\\k.tmp"},
      {kWindows, "Q:\\sub\\out.txt", "Q:\\sub", "Q:\\sub\\k.tmp"},
      {kWindows, "sub/out.txt", "sub", "sub\\k.tmp"},
      {kWindows, "sub\\\\out.txt", "sub\\\\", "sub\\\\k.tmp"},
      {kWindows, "\\\\server\\share\\out.txt", "\\\\server\\share",
       "\\\\server\\share\\k.tmp"},
      {kWindows, "\\\\?\\Q:\\out.txt", "\\\\?\\Q:\\", "\\\\?\\Q:\\k.tmp"},
      {kWindows, "\\\\?\\Q:\\sub\\out.txt", "\\\\?\\Q:\\sub",
       "\\\\?\\Q:\\sub\\k.tmp"},
      {"/", "out.txt", ".", "./k.tmp"},
      {"/", "/out.txt", "/", "/k.tmp"},
      {"/", "/home/u/out.txt", "/home/u", "/home/u/k.tmp"},
      {"/", "sub//out.txt", "sub//", "sub//k.tmp"},
      {"/", "a:b\\out.txt", ".", "./k.tmp"},
      {"/", "d:/out.txt", "d:", "d:/k.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " with " + c.separators);
    EXPECT_EQ(c.directory, directory_of(c.path, c.separators));
    EXPECT_EQ(c.sibling, join_path(directory_of(c.path, c.separators), "k.tmp",
                                   c.separators));
  }
}

// "Q:" takes the name directly because ':' is one of kWindows' separators; with "/" as the only
// separator, "d\\" gets a '/' added because a backslash is no separator there.
TEST(PathsTest, JoinNeverDoublesASeparator) {
  struct Case {
    const char* separators;
    std::string directory;
    std::string joined;  // "k.tmp" joined to it
  } cases[] = {
      {kWindows, "", "k.tmp"},
      {kWindows, "\\", "\\k.tmp"},
      {kWindows, "Q:\\", "Q:\\k.tmp"},
      {kWindows, "Q:", "Q:k.tmp"},
      {kWindows, "Q:/", "Q:/k.tmp"},
      {kWindows, "\\\\server\\share\\", "\\\\server\\share\\k.tmp"},
      {kWindows, "\\\\server\\share", "\\\\server\\share\\k.tmp"},
      {kWindows, "\\\\?\\", "\\\\?\\k.tmp"},
      {kWindows, "dir", "dir\\k.tmp"},
      {"/", "", "k.tmp"},
      {"/", "/", "/k.tmp"},
      {"/", "dir/", "dir/k.tmp"},
      {"/", "dir", "dir/k.tmp"},
      {"/", "d:", "d:/k.tmp"},
      {"/", "d\\", "d\\/k.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory + " with " + c.separators);
    EXPECT_EQ(c.joined, join_path(c.directory, "k.tmp", c.separators));
  }
}

// Each test gets its own TempDir, and the files it writes are named relative to it.
class CheckPathsTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// "in.txt/x" fails on "in.txt": the directory part exists, but as a file, so is_directory rejects
// it; "sub" as output passes because it has no separator, and so no directory to check.
TEST_F(CheckPathsTest, OrderAndOutcomes) {
  dir_.write("in.txt", "x\r\n");
  dir_.make_directory("sub");
  struct Case {
    const char* input;
    const char* output;
    ExitCode code;
    const char* quoted;
  } cases[] = {
      {"in.txt", "in.txt", ExitCode::Success, ""},
      {"in.txt", "new.txt", ExitCode::Success, ""},
      {"in.txt", "sub/new.txt", ExitCode::Success, ""},
      // A directory as output passes here and fails at the replacement.
      {"in.txt", "sub", ExitCode::Success, ""},
      {"missing.txt", "in.txt", ExitCode::InputNotFound, "missing.txt"},
      {"sub", "out.txt", ExitCode::InputNotFound, "sub"},
      // The input is checked first.
      {"missing.txt", "nodir/out.txt", ExitCode::InputNotFound, "missing.txt"},
      {"in.txt", "nodir/out.txt", ExitCode::OutputDirectoryMissing, "nodir"},
      {"in.txt", "in.txt/x", ExitCode::OutputDirectoryMissing, "in.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " -> " + c.output);
    RunOptions options;
    options.input_path = c.input;
    options.output_path = c.output;
    Outcome outcome = check_paths(options);
    EXPECT_EQ(c.code, outcome.code);
    EXPECT_EQ(c.quoted, outcome.path);
  }
}

// "/dev/null" is a device, yet exists_as_non_directory accepts it, as the header says a device
// counts.
TEST_F(CheckPathsTest, Predicates) {
  dir_.write("f", "x");
  dir_.make_directory("d");
  EXPECT_TRUE(exists_as_non_directory("f"));
  EXPECT_TRUE(exists_as_non_directory("/dev/null"));
  EXPECT_FALSE(exists_as_non_directory("d"));
  EXPECT_FALSE(exists_as_non_directory("none"));
  EXPECT_TRUE(is_directory("d"));
  EXPECT_FALSE(is_directory("f"));
  EXPECT_FALSE(is_directory("none"));
}

}  // namespace
