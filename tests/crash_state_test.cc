// The file calls of a real run, recorded with strace, and every state the
// disk may hold after a power cut at any moment of it (crash_model.h):
// the output holds the old text or the new one whole, and once success is
// reported, the new one.
//
// KIRTRAN_PLAIN_PROGRAM may name another build to judge, for instance an
// older one, as in the fault tests.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>

#include "crash_model.h"
#include "expected_text.h"
#include "file_systems.h"
#include "harness.h"
#include "temp_dir.h"

namespace {

// About 10 KB: a text of three blocks, each of which may be lost.
const size_t kLines = 700;

struct Scenario {
  const char* title;
  std::vector<std::string> args;  // "{other}/" for the other file system
  std::string reply;
  std::string input;  // the files behind the names
  std::string output;
  bool output_exists;
  std::string link;  // a link to the input file, when not empty
  size_t lines = kLines;
  // The output's directory is a drop box (mode 0733), and the program runs
  // as a user who may write there but not read it.
  bool drop_box = false;
};

void PrintTo(const Scenario& s, std::ostream* out) {
  *out << s.title;
}

class CrashStateTest : public ::testing::TestWithParam<Scenario> {
 protected:
  std::string place(std::string path) {
    size_t at = path.find("{other}");
    if (at != std::string::npos)
      path.replace(at, 7, other_);
    return path[0] == '/' ? path : dir_.path() + "/" + path;
  }

  TempDir dir_;
  std::unique_ptr<OtherFileSystem> other_fs_;
  std::string other_;  // its path, or ""
};

TEST_P(CrashStateTest, EveryStateHoldsTheOldTextOrTheNew) {
  Scenario s = GetParam();
  if (!strace_works())
    KIRTRAN_SKIP_OUTSIDE_CI("strace cannot trace a program here (no ptrace?)");
  if (s.output.find("{other}") != std::string::npos) {
    other_fs_.reset(new OtherFileSystem(true));
    other_ = other_fs_->path();
    if (other_.empty())
      KIRTRAN_SKIP_OUTSIDE_CI(
          "no second file system: " << other_fs_->why_not());
  }
  mkdir("sub", 0755);
  RunRequest request;
  if (s.drop_box) {
    std::string why_not;
    request.prefix = as_plain_user(&why_not);
    if (!why_not.empty())
      KIRTRAN_SKIP_OUTSIDE_CI(why_not);
    if (request.prefix.empty())
      GTEST_SKIP() << "the drop box must be someone else's: needs root";
    chmod(".", 0777);
    mkdir("box", 0733);
    chmod("box", 0733);
  }
  std::string input = place(s.input), output = place(s.output);
  dir_.write(s.input, repeated(kLine866, s.lines));
  CrashSetting setting;
  setting.files = {input};
  if (s.output_exists && output != input) {
    std::ofstream(output, std::ios::binary) << "old output\r\n";
    setting.files.push_back(output);
  }
  if (!s.link.empty()) {
    symlink(s.input.c_str(), s.link.c_str());
    setting.links[s.link] = s.input;
  }

  std::string log = dir_.path() + ".strace";
  std::vector<std::string> user = request.prefix;
  request.prefix = {"strace", "-f", "-qq", "-xx", "-s", "1024", "-o", log};
  request.prefix.insert(request.prefix.end(), user.begin(), user.end());
  request.program = plain_program();
  for (const std::string& arg : s.args)
    request.args.push_back(arg.find("{other}") == 0 ? place(arg) : arg);
  request.input = s.reply;
  RunResult r = run_program(request);
  std::vector<SysCall> calls = parse_strace_log(read_file(log));
  unlink(log.c_str());
  ASSERT_EQ(0, r.exit_code) << r.output;
  ASSERT_EQ(repeated(kLine1251, s.lines), read_file(output));

  setting.cwd = dir_.path();
  if (!other_.empty())
    setting.other_file_systems = {other_};
  setting.input = input;
  setting.output = output;
  setting.success_text = kSuccess.substr(0, kSuccess.find(' '));
  CrashReport report = explore_crash_states(setting, calls);
  std::string problems;
  for (const std::string& p : report.problems)
    problems += "\n  " + p;
  std::cout << "[crash] " << s.title << ": " << calls.size() << " calls, "
            << report.crash_points << " crash points, " << report.states
            << " states, " << report.bad_states << " bad" << problems << "\n";
  // Without it no state would be checked as one after success.
  EXPECT_TRUE(report.success_reported) << "no success report in the calls";
  EXPECT_EQ(0, report.bad_states);
  EXPECT_TRUE(report.problems.empty()) << problems;
}

const Scenario kScenarios[] = {
    {"in place with /off", {"/off", "a.txt"}, "", "a.txt", "a.txt", true, ""},
    {"to a new file in another directory",
     {"a.txt", "sub/new.txt"},
     "",
     "a.txt",
     "sub/new.txt",
     false,
     ""},
    {"to an existing file with /off",
     {"/off", "a.txt", "old.txt"},
     "",
     "a.txt",
     "old.txt",
     true,
     ""},
    {"to an existing file after y",
     {"a.txt", "old.txt"},
     "y\n",
     "a.txt",
     "old.txt",
     true,
     ""},
    {"in place through a link, after y",
     {"link.txt"},
     "y\n",
     "sub/real.txt",
     "sub/real.txt",
     true,
     "link.txt"},
    {"to a new file on another file system",
     {"a.txt", "{other}/new.txt"},
     "",
     "a.txt",
     "{other}/new.txt",
     false,
     ""},
    {"to an existing file on another file system, /off",
     {"/off", "a.txt", "{other}/old.txt"},
     "",
     "a.txt",
     "{other}/old.txt",
     true,
     ""},
    {"to a new file in a drop box, as a user who may not read it",
     {"a.txt", "box/new.txt"},
     "",
     "a.txt",
     "box/new.txt",
     false,
     "",
     kLines,
     true},
    // Written on the second thread.
    {"a 1 MiB file in place with /off",
     {"/off", "a.txt"},
     "",
     "a.txt",
     "a.txt",
     true,
     "",
     (1 << 20) / 14},
};

INSTANTIATE_TEST_SUITE_P(Runs, CrashStateTest, ::testing::ValuesIn(kScenarios));

}  // namespace
