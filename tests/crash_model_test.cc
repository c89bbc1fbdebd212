/*
 * Checks explore_crash_states against short strace logs whose verdicts can be worked out by hand.
 * The logs are built from fixed fragments: a temporary file is created, written, flushed and
 * closed, then renamed onto or beside a file, its directory is flushed, and the success report is
 * written. explore gives every case the same setting: current directory /d, /m a separate file
 * system, and four files already there. It parses the log and runs the model. Verdicts looks for
 * each case's expected problem text, and the last two tests check a link and exact state counts.
 */
#include "crash_model.h"

#include <gtest/gtest.h>

namespace {

// Pieces of logs as strace writes them, one call a line.  The directory
// is /d; /m is another file system; "DONE" stands for the success report.
const char kCreate[] =
    "openat(AT_FDCWD, \"ktr0001.tmp\", O_WRONLY|O_CREAT|O_EXCL, 0600) = 3\n";
// 9000 bytes span three 4 KiB blocks (4096 + 4096 + 808), so the model chooses, block by block,
// which blocks reached the disk.
const char kWrite3Blocks[] = "write(3, \"\"..., 9000) = 9000\n";
const char kFlush[] = "fsync(3) = 0\n";
const char kClose[] = "close(3) = 0\n";
// Opening "." as descriptor 4 and fsyncing it is the directory flush that, by rule 4, makes a
// rename into /d durable.
const char kFlushHere[] =
    "openat(AT_FDCWD, \".\", O_RDONLY|O_DIRECTORY) = 4\n"
    "fsync(4) = 0\nclose(4) = 0\n";
// "DONE" equals setting.success_text, so this write marks the point after which the output must
// hold the new text.
const char kReport[] = "write(1, \"DONE\", 4) = 4\n";

// The defaults flush the file before close and the directory after the rename; passing "" for
// either drops that flush. a.txt is both input and output here.
std::string in_place(const std::string& middle = kFlush,
                     const std::string& after_rename = kFlushHere) {
  return std::string(kCreate) + kWrite3Blocks + middle + kClose +
         "rename(\"ktr0001.tmp\", \"a.txt\") = 0\n" + after_rename + kReport;
}

// new.txt is not in setting.files, so until the rename is durable the output's name holds nothing.
std::string to_new(const std::string& middle = kFlush,
                   const std::string& after_rename = kFlushHere) {
  return std::string(kCreate) + kWrite3Blocks + middle + kClose +
         "rename(\"ktr0001.tmp\", \"new.txt\") = 0\n" + after_rename + kReport;
}

// The copy beside an output on another file system.
std::string across(const std::string& flushed_directory) {
  // The temporary file on /d is copied into /m/ktr0002.tmp, flushed, and renamed onto /m/old.txt.
  // Under rule 4 only fsyncing /m, not ".", makes that rename durable. After that the /d temporary
  // file is unlinked.
  return std::string(kCreate) + kWrite3Blocks + kFlush +
         "openat(AT_FDCWD, \"/m/ktr0002.tmp\", O_WRONLY|O_CREAT|O_EXCL, 0600) "
         "= 5\n"
         "openat(AT_FDCWD, \"ktr0001.tmp\", O_RDONLY) = 6\n"
         "read(6, \"\"..., 131072) = 9000\n"
         "write(5, \"\"..., 9000) = 9000\n"
         "close(6) = 0\nfsync(5) = 0\nclose(5) = 0\n"
         "rename(\"/m/ktr0002.tmp\", \"/m/old.txt\") = 0\n"
         "openat(AT_FDCWD, \"" +
         flushed_directory +
         "\", O_RDONLY|O_DIRECTORY) = 4\n"
         "fsync(4) = 0\nclose(4) = 0\n"
         "close(3) = 0\nunlink(\"ktr0001.tmp\") = 0\n" +
         kReport;
}

struct Case {
  const char* title;
  std::string log;
  std::string output;   // under /d unless absolute
  std::string problem;  // a part of the first problem; empty: none
};

CrashReport explore(const std::string& log, const std::string& output,
                    const std::map<std::string, std::string>& links = {}) {
  CrashSetting setting;
  setting.cwd = "/d";
  setting.other_file_systems = {"/m"};
  setting.files = {"/d/a.txt", "/d/old.txt", "/m/old.txt", "/d/sub/real.txt"};
  setting.links = links;
  setting.input = "/d/a.txt";
  setting.output = output;
  setting.success_text = "DONE";
  // strace -f puts a process id before each call, so every line gets "7 ". Each fragment ends in a
  // newline, so end + 1 steps past it.
  std::string numbered;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    numbered += "7 " + log.substr(start, end + 1 - start);
    start = end + 1;
  }
  return explore_crash_states(setting, parse_strace_log(numbered));
}

TEST(CrashModelTest, Verdicts) {
  const Case cases[] = {
      {"in place: flushed, renamed, directory flushed, reported", in_place(),
       "a.txt", ""},
      {"in place, the directory never flushed", in_place(kFlush, ""), "a.txt",
       "after the success report, the output holds the old text"},
      {"to a new file never flushed", to_new(""), "new.txt",
       "the output holds an empty or zeroed new file"},
      {"to a new file, flushed, the directory never flushed",
       to_new(kFlush, ""), "new.txt",
       "after the success report, the output holds nothing"},
      {"to a new file: flushed, renamed, directory flushed", to_new(),
       "new.txt", ""},
      {"the flush before the last write",
       in_place(std::string(kFlush) + "write(3, \"\"..., 100) = 100\n"),
       "a.txt", "the output holds 2 of 3 blocks of the new text"},
      {"a failed flush counts for nothing",
       to_new("fsync(3) = -1 EIO (Input/output error)\n"), "new.txt",
       "the output holds an empty or zeroed new file"},
      {"reported before the directory flush",
       std::string(kCreate) + kWrite3Blocks + kFlush + kClose +
           "rename(\"ktr0001.tmp\", \"a.txt\") = 0\n" + kReport + kFlushHere,
       "a.txt", "after the success report, the output holds the old text"},
      {"the wrong directory flushed",
       std::string(kCreate) + kWrite3Blocks + kFlush + kClose +
           "rename(\"ktr0001.tmp\", \"sub/new.txt\") = 0\n" + kFlushHere +
           kReport,
       "sub/new.txt", "after the success report, the output holds nothing"},
      {"the old file removed before the rename",
       std::string(kCreate) + kWrite3Blocks + kFlush + kClose +
           "unlink(\"old.txt\") = 0\n"
           "rename(\"ktr0001.tmp\", \"old.txt\") = 0\n" +
           kFlushHere + kReport,
       "old.txt", "the output holds no file"},
      {"two temporary files in one directory",
       "openat(AT_FDCWD, \"ktr0002.tmp\", O_WRONLY|O_CREAT|O_EXCL, 0600) = "
       "5\n" +
           in_place(),
       "a.txt", "two temporary files in /d"},
      {"writing into the old file",
       "openat(AT_FDCWD, \"a.txt\", O_WRONLY) = 3\n"
       "write(3, \"\"..., 100) = 100\n",
       "a.txt", "the model cannot judge write"},
      {"truncating the old file",
       "openat(AT_FDCWD, \"a.txt\", O_WRONLY|O_TRUNC) = 3\n", "a.txt",
       "the model cannot judge openat"},
      // A drop box may not be read: its file system is flushed through the
      // file just renamed into it.
      {"the directory's file system flushed through the new file",
       to_new(kFlush,
              "openat(AT_FDCWD, \"new.txt\", O_RDONLY) = 4\n"
              "syncfs(4) = 0\nclose(4) = 0\n"),
       "new.txt", ""},
      {"the new file flushed again, not its file system",
       to_new(kFlush,
              "openat(AT_FDCWD, \"new.txt\", O_RDONLY) = 4\n"
              "fsync(4) = 0\nclose(4) = 0\n"),
       "new.txt", "after the success report, the output holds nothing"},
      {"another file system flushed",
       to_new(kFlush,
              "openat(AT_FDCWD, \"/m/old.txt\", O_RDONLY) = 4\n"
              "syncfs(4) = 0\nclose(4) = 0\n"),
       "new.txt", "after the success report, the output holds nothing"},
      {"across file systems, the output's directory flushed", across("/m"),
       "/m/old.txt", ""},
      {"across file systems, the current directory flushed", across("."),
       "/m/old.txt", "after the success report, the output holds the old text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    CrashReport report = explore(c.log, c.output);
    // The crash before the first call alone gives one state, so every log yields some.
    EXPECT_GT(report.states, 0);
    if (c.problem.empty()) {
      EXPECT_EQ(0, report.bad_states);
      EXPECT_TRUE(report.problems.empty())
          << ::testing::PrintToString(report.problems);
    } else {
      // All problems are printed together and searched, so the expected text may appear in any of
      // them.
      ASSERT_FALSE(report.problems.empty());
      std::string all = ::testing::PrintToString(report.problems);
      EXPECT_NE(std::string::npos, all.find(c.problem)) << all;
    }
  }
}

// A link stays a link: the text goes into the file it leads to.
TEST(CrashModelTest, ThroughALink) {
  std::map<std::string, std::string> links = {{"/d/link.txt", "sub/real.txt"}};
  std::string head = std::string(kCreate) + kWrite3Blocks + kFlush + kClose;
  // Renaming straight onto the link's target and flushing /d/sub leaves link.txt a link, so no
  // problem is reported.
  CrashReport kept = explore(head +
                                 "rename(\"ktr0001.tmp\", "
                                 "\"/d/sub/real.txt\") = 0\n"
                                 "openat(AT_FDCWD, \"/d/sub\", "
                                 "O_RDONLY|O_DIRECTORY) = 4\n"
                                 "fsync(4) = 0\n" +
                                 kReport,
                             "/d/sub/real.txt", links);
  EXPECT_TRUE(kept.problems.empty()) << ::testing::PrintToString(kept.problems);
  // Renaming onto link.txt replaces the link itself with a plain file. The first problem therefore
  // names /d/link.txt; the text from " (" on is cut off before comparing.
  CrashReport broken =
      explore(head + "rename(\"ktr0001.tmp\", \"link.txt\") = 0\n" + kFlushHere,
              "/d/sub/real.txt", links);
  ASSERT_FALSE(broken.problems.empty());
  EXPECT_EQ("/d/link.txt is not as it was",
            broken.problems[0].substr(0, broken.problems[0].find(" (")));
}

// The model's choices counted by hand for a new file: create, write one
// block, flush, rename, flush the directory, report.  A crash at the start
// leaves 1 state; after the create, the write or the flush, 2 (the create
// there or not); after the rename 3 (neither, the create, both; the data
// is durable); after the directory flush and after the report 1 each.
TEST(CrashModelTest, CountsEveryChoiceOnce) {
  CrashReport report = explore(
      std::string(kCreate) + "write(3, \"\"..., 10) = 10\n" + kFlush +
          "rename(\"ktr0001.tmp\", \"new.txt\") = 0\n" + kFlushHere + kReport,
      "new.txt");
  // The 7 points are the start and six calls (create, write, flush, rename, directory fsync,
  // report); the directory's open and close add none.
  EXPECT_EQ(7, report.crash_points);
  EXPECT_EQ(1 + 2 + 2 + 2 + 3 + 1 + 1, report.states);
  EXPECT_EQ(0, report.bad_states);

  // Without the flush the rename may reach the disk without the block.
  CrashReport unflushed = explore(
      std::string(kCreate) + "write(3, \"\"..., 10) = 10\n" +
          "rename(\"ktr0001.tmp\", \"new.txt\") = 0\n" + kFlushHere + kReport,
      "new.txt");
  // Without the file flush, a crash after the rename leaves 4 states: neither operation, the
  // create only, or both with the block either kept or lost. After the directory flush and after
  // the report, 2 states each remain: the block kept or lost.
  EXPECT_EQ(1 + 2 + 2 + 4 + 2 + 2, unflushed.states);
  // One bad state at each of the last three points: the renamed file without its block.
  EXPECT_EQ(1 + 1 + 1, unflushed.bad_states);
}

}  // namespace
