// Whole recoding runs: the files they leave, the question and the report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <regex>

#include "expected_text.h"
#include "file_systems.h"
#include "harness.h"
#include "temp_dir.h"

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// "Привет" and a box corner in 866, the same in 1251, and back.
const std::string k866 = "\x8f\xe0\xa8\xa2\xa5\xe2\r\n\xda\xc4\xbf";
const std::string k1251 = "\xcf\xf0\xe8\xe2\xe5\xf2\r\n--\xac";
const std::string k866Back = "\x8f\xe0\xa8\xa2\xa5\xe2\r\n--\xbf";
// The box corner's three signs have look-alikes in 1251; of them only ┐
// (as ¬) comes back.
const std::string kReplacedIn1251 = lookalikes_report("1251", 3);
const std::string kReplacedIn866 = lookalikes_report("866", 1);

class RecodeRunTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(RecodeRunTest, BothDirectionsIntoANewFile) {
  struct Case {
    std::vector<std::string> args;
    std::string input, output, replaced;
  } cases[] = {
      {{"in.txt", "out.txt"}, k866, k1251, kReplacedIn1251},
      {{"/dos", "in.txt", "out.txt"}, k1251, k866Back, kReplacedIn866},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    dir_.write("in.txt", c.input);
    unlink("out.txt");
    RunResult r = run(c.args);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(framed(kSuccess + c.replaced + lines_report("out.txt", 2)),
              r.output);
    EXPECT_EQ(c.output, dir_.read("out.txt"));
    EXPECT_EQ(c.input, dir_.read("in.txt"));
    EXPECT_EQ((std::set<std::string>{"in.txt", "out.txt"}), dir_.names());
  }
}

TEST_F(RecodeRunTest, InPlaceWithOffShowsTheTime) {
  dir_.write("a.txt", k866);
  RunResult r = run({"/off", "a.txt"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(k1251, dir_.read("a.txt"));
  std::regex report(
      " : : : :\nУспешное завершение программы \nВремя перекодирования: "
      "[0-9]+\\.[0-9]{3} сек\nЗнаков, которых нет в кодовой странице 1251, "
      "заменено похожими: 3\nЧисло строк в файле \"a.txt\": 2\n : : : :\n");
  EXPECT_TRUE(std::regex_match(r.output, report)) << r.output;
  EXPECT_EQ((std::set<std::string>{"a.txt"}), dir_.names());
}

TEST_F(RecodeRunTest, TheQuestion) {
  const std::string replace = "Заменить файл \"a.txt\"? [Y(да)/N(нет)] ";
  const std::string refused = "Выполнение программы прервано пользователем\n";
  struct Case {
    std::vector<std::string> args;
    std::string replies;
    std::string question;
    int asked;
    bool replaced;
    std::string after;  // what follows the questions
  } cases[] = {
      {{"a.txt"}, "y\n", replace, 1, true, ""},
      {{"a.txt"}, "Y\r\n", replace, 1, true, ""},
      {{"a.txt"}, "yes\n\nY\n", replace, 3, true, ""},
      {{"a.txt"}, "n\n", replace, 1, false, refused},
      {{"a.txt"}, "y y\nno\nN\n", replace, 3, false, refused},
      // The words the question shows, and their first letters, typed on
      // a UTF-8 terminal in either case.
      {{"a.txt"}, "да\n", replace, 1, true, ""},
      {{"a.txt"}, "ДА\n", replace, 1, true, ""},
      {{"a.txt"}, "дА\n", replace, 1, true, ""},
      {{"a.txt"}, " Д \r\n", replace, 1, true, ""},
      {{"a.txt"}, "дан\nд а\nд\n", replace, 3, true, ""},
      {{"a.txt"}, "нет\n", replace, 1, false, refused},
      {{"a.txt"}, "\tНет\t\n", replace, 1, false, refused},
      {{"a.txt"}, "НЕТ\n", replace, 1, false, refused},
      {{"a.txt"}, "не\nнеТ\n", replace, 2, false, refused},
      {{"a.txt"}, "н\n", replace, 1, false, refused},
      {{"a.txt"}, "Н\n", replace, 1, false, refused},
      // Blanks and tabs around a reply are nothing: cmd's "echo y |"
      // sends "y " and CR LF.
      {{"a.txt"}, "y \r\n", replace, 1, true, ""},
      {{"a.txt"}, " Y\n", replace, 1, true, ""},
      {{"a.txt"}, "\tn \t\n", replace, 1, false, refused},
      {{"a.txt"}, " \t\nn\n", replace, 2, false, refused},
      // The end of the input is a refusal, on a line of its own.
      {{"a.txt"}, "", replace, 1, false, "\n" + refused},
      // A last line without its break is still a reply.
      {{"a.txt"}, "maybe", replace, 2, false, "\n" + refused},
      {{"a.txt", "a.txt"}, "y\n", replace, 1, true, ""},
      {{"a.txt", "./a.txt"},
       "y\n",
       "Перезаписать существующий файл \"./a.txt\"? [Y(да)/N(нет)] ",
       1,
       true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " <- " + c.replies);
    dir_.write("a.txt", k866);
    // The Windows program reads a pipe in code page 866.
    RunResult r =
        run(c.args, windows_program() ? cp866_from_utf8(c.replies) : c.replies);
    EXPECT_EQ(0, r.exit_code);
    std::string questions;
    for (int i = 0; i < c.asked; ++i)
      questions += c.question;
    std::string body =
        c.replaced
            ? kSuccess + kReplacedIn1251 +
                  lines_report(
                      c.args.back().substr(c.args.back().rfind('/') + 1), 2)
            : c.after;
    EXPECT_EQ(framed(questions + body), r.output);
    EXPECT_EQ(c.replaced ? k1251 : k866, dir_.read("a.txt"));
    EXPECT_EQ((std::set<std::string>{"a.txt"}), dir_.names());
  }
}

TEST_F(RecodeRunTest, InputFailuresLeaveNothingBehind) {
  dir_.write("empty.txt", "");
  // Not "nul.txt": Windows takes that for its NUL device.
  dir_.write("zero.txt", std::string("a\r\nb\0c\r\n", 8));
  // One 0x1A as the last byte is the DOS end of the file; two are not.
  dir_.write("eof.txt", "a\r\n\x1a\x1a");
  // The mark alone ends a text of nothing.
  dir_.write("mark.txt", "\x1a");
  dir_.write("out.txt", "old");
  struct Case {
    const char* input;
    int code;
    std::string message;
  } cases[] = {
      {"empty.txt", 803, "Файл \"empty.txt\" пуст\n"},
      {"zero.txt", 804,
       "Формат файла \"zero.txt\" не поддерживается\n"
       "Строка 2: нулевой байт\n"},
      {"eof.txt", 804,
       "Формат файла \"eof.txt\" не поддерживается\n"
       "Строка 2: байт 1A не в конце файла\n"},
      {"mark.txt", 803, "Файл \"mark.txt\" пуст\n"},
  };
  std::set<std::string> before = dir_.names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    for (const char* output : {c.input, "out.txt"}) {
      RunResult r = run({"/off", c.input, output});
      EXPECT_EQ(c.code % 256, r.exit_code);
      EXPECT_EQ(framed(kFailed + c.message), r.output);
      EXPECT_EQ(before, dir_.names());
      EXPECT_EQ("old", dir_.read("out.txt"));
    }
  }
}

// A LF alone ends a line as a CR LF does, and stays as it is: no CR is
// added, none taken away, in either direction, in place or not.
TEST_F(RecodeRunTest, UnixLineEndsAreKept) {
  const std::string dos = "\x8f\xe0\xa8\xa2\xa5\xe2\n\n\xac\xa8\xe0";
  const std::string win = "\xcf\xf0\xe8\xe2\xe5\xf2\n\n\xec\xe8\xf0";
  struct Case {
    std::vector<std::string> args;
    std::string input, output;
    unsigned long lines;
  } cases[] = {
      {{"in.txt", "out.txt"}, dos, win, 3},
      {{"/dos", "in.txt", "out.txt"}, win + "\n", dos + "\n", 3},
      {{"/off", "in.txt"}, dos + "\r\n" + dos, win + "\r\n" + win, 6},
      {{"/off", "/dos", "in.txt"}, "\n" + win + "\r\n", "\n" + dos + "\r\n", 4},
  };
  for (const Case& c : cases) {
    const std::string& output = c.args.back();
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + output);
    dir_.write("in.txt", c.input);
    unlink("out.txt");
    RunResult r = run(c.args);
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(lines_report(output, c.lines)))
        << r.output;
    EXPECT_EQ(c.output, dir_.read(output));
  }
}

// DOS editors and "copy con" end a text with one 0x1A: it is kept as it
// is and counts as no line, in either direction, in place or not.
TEST_F(RecodeRunTest, EndOfFileMarkIsKept) {
  struct Case {
    std::vector<std::string> args;
    std::string input, output;
  } cases[] = {
      {{"/off", "in.txt", "out.txt"}, k866 + "\x1a", k1251 + "\x1a"},
      {{"/off", "in.txt"}, k866 + "\x1a", k1251 + "\x1a"},
      {{"/off", "/dos", "in.txt", "out.txt"},
       k1251 + "\x1a",
       k866Back + "\x1a"},
      {{"/dos", "in.txt"}, k1251 + "\r\n\x1a", k866Back + "\r\n\x1a"},
  };
  for (const Case& c : cases) {
    const std::string& output = c.args.back();
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + output);
    dir_.write("in.txt", c.input);
    unlink("out.txt");
    RunResult r = run(c.args, "y\n");
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(lines_report(output, 2)))
        << r.output;
    EXPECT_EQ(c.output, dir_.read(output));
  }
}

TEST_F(RecodeRunTest, UnreadableInput) {
  if (!runs_natively())
    GTEST_SKIP() << "Windows has no POSIX permissions to take away";
  RunRequest request;
  std::string why_not;
  request.prefix = as_plain_user(&why_not);
  if (!why_not.empty())
    KIRTRAN_SKIP_OUTSIDE_CI(why_not);
  chmod(".", 0777);
  dir_.write("secret.txt", k866);
  chmod("secret.txt", 0);
  request.args = {"/off", "secret.txt"};
  RunResult r = run_program(request);
  EXPECT_EQ(805 % 256, r.exit_code);
  EXPECT_EQ(framed(kFailed + "Невозможно открыть файл \"secret.txt\"\n"),
            r.output);
  EXPECT_EQ((std::set<std::string>{"secret.txt"}), dir_.names());
}

// Another user's file that we may not write is not replaced, even in a
// directory where we could rename over it: in place and into it.
TEST_F(RecodeRunTest, SomeoneElsesFileIsNotReplaced) {
  if (!runs_natively())
    GTEST_SKIP() << "Windows has no POSIX permissions to take away";
  RunRequest request;
  std::string why_not;
  request.prefix = as_plain_user(&why_not);
  if (!why_not.empty())
    KIRTRAN_SKIP_OUTSIDE_CI(why_not);
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to own the files the plain user meets";
  chmod(".", 0777);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/off", "theirs.txt"},
        std::vector<std::string>{"/off", "mine.txt", "theirs.txt"}}) {
    SCOPED_TRACE(args.back() + (args.size() == 2 ? " in place" : ""));
    dir_.write("mine.txt", k866);
    chmod("mine.txt", 0644);
    dir_.write("theirs.txt", k866);
    chmod("theirs.txt", 0644);
    request.args = args;
    RunResult r = run_program(request);
    EXPECT_EQ(809 % 256, r.exit_code);
    EXPECT_EQ(framed(kFailed + "Нет доступа к файлу \"theirs.txt\"\n"),
              r.output);
    EXPECT_EQ(k866, dir_.read("theirs.txt"));
    EXPECT_EQ((std::set<std::string>{"mine.txt", "theirs.txt"}), dir_.names());
  }
}

TEST_F(RecodeRunTest, NoTemporaryNameFree) {
  for (unsigned n = 0; n < 10000; ++n) {
    char name[16];
    snprintf(name, sizeof name, "ktr%04u.tmp", n);
    dir_.write(name, "");
  }
  dir_.write("a.txt", k866);
  RunResult r = run({"/off", "a.txt"});
  EXPECT_EQ(806 % 256, r.exit_code);
  EXPECT_EQ(framed(kFailed + "Невозможно создать временный файл\n"), r.output);
  EXPECT_EQ(k866, dir_.read("a.txt"));
  EXPECT_EQ(10001u, dir_.names().size());
}

TEST_F(RecodeRunTest, WriteFailure) {
  std::string big;
  while (big.size() < 20000)
    big += k866 + "\r\n";
  dir_.write("a.txt", big);
  dir_.write("old.txt", "old");
  for (const char* output : {"a.txt", "old.txt", "new.txt"}) {
    RunRequest request;
    request.args = {"/off", "a.txt", output};
    request.file_size_limit = 4096;
    RunResult r = run_program(request);
    EXPECT_EQ(807 % 256, r.exit_code) << output;
    EXPECT_EQ(framed(kFailed + "Запись во временный файл невозможна\n"),
              r.output);
    EXPECT_EQ(big, dir_.read("a.txt"));
    EXPECT_EQ("old", dir_.read("old.txt"));
    EXPECT_EQ((std::set<std::string>{"a.txt", "old.txt"}), dir_.names());
  }
}

TEST_F(RecodeRunTest, OutputThatCannotBeReplaced) {
  dir_.write("a.txt", k866);
  dir_.write("ro.txt", "old");
  chmod("ro.txt", 0444);
  dir_.make_directory("dir");
  struct Case {
    std::vector<std::string> args;
    std::string quoted;
  };
  // No write bit at all is the read-only mark, for root too: the file
  // is refused on any account, before the question that "y" could only
  // answer with this failure.
  std::vector<Case> cases = {
      {{"/off", "a.txt", "ro.txt"}, "ro.txt"},
      {{"a.txt", "ro.txt"}, "ro.txt"},
      {{"ro.txt"}, "ro.txt"},
      {{"a.txt", "dir"}, "dir"},
      {{"/off", "a.txt", "dir"}, "dir"},
      {{"/off", "a.txt", "/dev/null"}, "/dev/null"},
      {{"a.txt", "/dev/null"}, "/dev/null"},
  };
  // Windows' own devices; wherever a program opens them, these names
  // mean the device, in any directory and with any extension, and in the
  // device namespace.
  if (windows_program()) {
    for (const char* device : {"NUL", "con", "COM1", "nul.txt", "dir\\NUL",
                               "\\\\.\\NUL", "\\\\.\\COM1"}) {
      cases.push_back({{"/off", "a.txt", device}, device});
      cases.push_back({{"a.txt", device}, device});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    RunResult r = run(c.args, "y\n");
    EXPECT_EQ(809 % 256, r.exit_code);
    EXPECT_EQ(framed(kFailed + "Нет доступа к файлу \"" + c.quoted + "\"\n"),
              r.output);
  }
  EXPECT_EQ("old", dir_.read("ro.txt"));
  EXPECT_EQ(0444u, mode_of("ro.txt"));
  EXPECT_EQ(k866, dir_.read("a.txt"));
  EXPECT_EQ((std::set<std::string>{"a.txt", "dir", "ro.txt"}), dir_.names());
  EXPECT_TRUE(dir_.names("dir").empty());
}

// Windows has no modes or owners of this kind: the Windows program
// carries the old file's attributes, ACL and owner over, which Wine does
// not show as modes (windows_test checks an attribute).  A link stays a
// link on both.
TEST_F(RecodeRunTest, ReplacedFileKeepsModeAndLinks) {
  dir_.make_directory("sub");
  dir_.write("sub/real.txt", k866);
  chmod("sub/real.txt", 0640);
  // Only root can give a file to someone else, and keep it theirs.
  bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(0, chown("sub/real.txt", 1234, 5678));
  }
  symlink("sub/real.txt", "link.txt");
  RunResult r = run({"/off", "link.txt"});
  EXPECT_EQ(0, r.exit_code);
  struct stat st;
  ASSERT_EQ(0, lstat("link.txt", &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(k1251, dir_.read("sub/real.txt"));
  if (!windows_program()) {
    EXPECT_EQ(0640u, mode_of("sub/real.txt"));
  }
  ASSERT_EQ(0, stat("sub/real.txt", &st));
  if (as_root && !windows_program()) {
    EXPECT_EQ(1234u, st.st_uid);
    EXPECT_EQ(5678u, st.st_gid);
  }
  EXPECT_EQ((std::set<std::string>{"link.txt", "sub"}), dir_.names());
  EXPECT_EQ((std::set<std::string>{"real.txt"}), dir_.names("sub"));
}

TEST_F(RecodeRunTest, NewFileInAnotherDirectoryGetsTheUsualMode) {
  dir_.write("a.txt", k866);
  dir_.make_directory("sub");
  mode_t mask = umask(022);
  RunResult r = run({"a.txt", "sub/new.txt"});
  umask(mask);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(framed(kSuccess + kReplacedIn1251 + lines_report("new.txt", 2)),
            r.output);
  EXPECT_EQ(k1251, dir_.read("sub/new.txt"));
  EXPECT_EQ(0644u, mode_of("sub/new.txt"));
  EXPECT_EQ((std::set<std::string>{"a.txt", "sub"}), dir_.names());
}

// A new output at the root, named from it ("/out.txt"; on Windows the
// root of the current drive).  The temporary file made beside it is named
// in the root too, not after a doubled separator, which Windows takes for
// the start of a network path.
TEST_F(RecodeRunTest, NewOutputAtTheRoot) {
  if (access("/", W_OK) != 0)
    GTEST_SKIP() << "the root directory is not writable here";
  dir_.write("a.txt", k866);
  std::string name = "kirtran-test-" + std::to_string(getpid()) + ".txt";
  RunResult r = run({"a.txt", "/" + name});
  EXPECT_EQ(0, r.exit_code) << r.output;
  // The report names the file alone, as for any other directory.
  EXPECT_EQ(framed(kSuccess + kReplacedIn1251 + lines_report(name, 2)),
            r.output);
  EXPECT_EQ(k1251, read_file("/" + name));
  EXPECT_EQ(0, unlink(("/" + name).c_str()));
  EXPECT_EQ((std::set<std::string>{"a.txt"}), dir_.names());
  for (const std::string& left : dir_.names("/"))
    EXPECT_NE(0u, left.find("ktr")) << left;
}

// An output on another file system than the current directory's: the
// temporary file is made beside it, and nothing is left in either place.
TEST_F(RecodeRunTest, OutputOnAnotherFileSystem) {
  OtherFileSystem other_fs(runs_natively());
  const std::string& other = other_fs.path();
  if (other.empty())
    KIRTRAN_SKIP_OUTSIDE_CI("no second file system: " << other_fs.why_not());
  dir_.write("a.txt", k866);
  std::string existing = other + "/old.txt";
  std::ofstream(existing) << "old";
  chmod(existing.c_str(), 0604);
  for (const std::string& output : {other + "/new.txt", existing}) {
    RunResult r = run({"/off", "a.txt", output});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ(k1251, dir_.read(output));
  }
  if (!windows_program()) {
    EXPECT_EQ(0604u, mode_of(existing));
  }
  EXPECT_EQ((std::set<std::string>{"new.txt", "old.txt"}), dir_.names(other));
  EXPECT_EQ((std::set<std::string>{"a.txt"}), dir_.names());
}

// Where the program is started does not matter: a current directory on
// another file system, one that may not be written, or one that is full.
// The temporary file is made beside the output; nothing goes where the
// program stands.
TEST_F(RecodeRunTest, TheCurrentDirectoryDoesNotMatter) {
  dir_.write("a.txt", repeated(k866, 1000));
  dir_.write("old.txt", "old");
  const std::string in = dir_.path() + "/a.txt";
  const std::string old = dir_.path() + "/old.txt";
  const std::string fresh = dir_.path() + "/new.txt";
  struct Place {
    std::string what;
    std::string dir;
  };
  std::vector<Place> places;
  OtherFileSystem other_fs(false);
  if (!other_fs.path().empty())
    places.push_back({"another file system", other_fs.path()});
  // The mounts are made in a namespace of this process's own, which a
  // server outside it (Wine's) does not see.
  if (runs_natively()) {
    dir_.make_directory("read-only");
    dir_.make_directory("full");
    std::string error = mount_private_tmpfs(dir_.path() + "/read-only", "64k");
    if (error.empty() && mount(nullptr, (dir_.path() + "/read-only").c_str(),
                               nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      error = std::string("cannot make a tmpfs read-only: ") + strerror(errno);
    if (error.empty())
      error = mount_private_tmpfs(dir_.path() + "/full", "64k");
    if (!error.empty())
      KIRTRAN_SKIP_OUTSIDE_CI(error);
    // Filled to the last block.
    std::ofstream(dir_.path() + "/full/filler", std::ios::binary)
        << std::string(1 << 20, 'x');
    places.push_back({"a read-only file system", dir_.path() + "/read-only"});
    places.push_back({"a full file system", dir_.path() + "/full"});
  }
  if (places.empty())
    KIRTRAN_SKIP_OUTSIDE_CI("no second file system: " << other_fs.why_not());
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    std::set<std::string> before = dir_.names(place.dir);
    ASSERT_EQ(0, chdir(place.dir.c_str()));
    RunResult into_old = run({"/off", in, old});
    RunResult into_new = run({in, fresh});
    ASSERT_EQ(0, chdir(dir_.path().c_str()));
    EXPECT_EQ(0, into_old.exit_code) << into_old.output;
    EXPECT_EQ(0, into_new.exit_code) << into_new.output;
    EXPECT_EQ(repeated(k1251, 1000), dir_.read("old.txt"));
    EXPECT_EQ(repeated(k1251, 1000), dir_.read("new.txt"));
    EXPECT_EQ(before, dir_.names(place.dir));
    unlink("new.txt");
    dir_.write("old.txt", "old");
  }
  std::set<std::string> names = {"a.txt", "old.txt"};
  if (runs_natively()) {
    umount2((dir_.path() + "/read-only").c_str(), MNT_DETACH);
    umount2((dir_.path() + "/full").c_str(), MNT_DETACH);
    names.insert({"full", "read-only"});
  }
  EXPECT_EQ(names, dir_.names());
}

// The question and the report as a terminal with the usual light gray on
// black shows them: accent yellow, success bright green, quotes magenta,
// and the terminal's own colours while the user types.
TEST_F(RecodeRunTest, ColoursOnATerminal) {
  dir_.write("a.txt", k866);
  RunRequest request;
  request.args = {"a.txt"};
  request.input = "y\n";
  request.terminal = true;
  request.env = {
      {"TERM", "xterm"}, {"NO_COLOR", nullptr}, {"COLORFGBG", nullptr}};
  RunResult r = run_program(request);
  const std::string accent = "\x1b[0;93m", quote = "\x1b[0;95m",
                    success = "\x1b[0;92m", own = "\x1b[0m";
  // A Windows console echoes the reply, and Wine sends no colour change
  // that repeats the current colour.
  std::string echo = windows_program() ? "y\n" : "";
  std::string expected =
      kFrame + accent + "Заменить файл " + quote + "\"" + accent + "a.txt" +
      quote + "\"" + accent + "? [Y(да)/N(нет)] " + own + echo + success +
      kSuccess + success +
      "Знаков, которых нет в кодовой странице 1251, заменено похожими: " +
      accent + "3\n" + success + "Число строк в файле " + quote + "\"" +
      success + "a.txt" + quote + "\"" + success + ": " + accent + "2\n" + own +
      kFrame;
  if (windows_program())
    expected = without_repeated_colours(expected);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(expected, r.output);
  EXPECT_EQ(k1251, dir_.read("a.txt"));
}

// The Russian answers typed at a terminal (a UTF-8 one on POSIX, the
// console's own characters on Windows).
TEST_F(RecodeRunTest, RussianAnswersOnATerminal) {
  const struct Case {
    std::string typed;
    bool replaced;
  } cases[] = {
      {"да\n", true}, {"Д\n", true}, {" Нет\n", false}, {"н\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dir_.write("a.txt", k866);
    RunRequest request;
    request.args = {"a.txt"};
    request.input = c.typed;
    request.terminal = true;
    request.env = {{"TERM", "xterm"}, {"NO_COLOR", "1"}};
    RunResult r = run_program(request);
    EXPECT_EQ(0, r.exit_code);
    std::string text = strip_escapes(r.output);
    EXPECT_EQ(text.find("[Y(да)/N(нет)]"), text.rfind("[Y(да)/N(нет)]"))
        << "asked again: " << text;
    EXPECT_NE(std::string::npos, text.find(c.replaced ? kSuccess : kRefused))
        << text;
    EXPECT_EQ(c.replaced ? k1251 : k866, dir_.read("a.txt"));
  }
}

// File names are the user's, and may hold anything: on a terminal a
// control byte must show, not act.  A script reading the output gets the
// name as it is.
TEST_F(RecodeRunTest, ControlBytesOfNamesShowAsQuestionMarks) {
  const std::string clear = "a\x1b[2Jb.txt";
  const std::string title = "t\x1b]0;pwned\x07.txt";
  dir_.write(title, k866);
  struct Case {
    std::vector<std::string> args;
    bool terminal;
    bool colours;
    std::string expected;
  };
  std::vector<Case> cases = {
      {{clear}, true, false, kFailed + "Файл \"a?[2Jb.txt\" не найден\n"},
      {{clear}, false, false, kFailed + "Файл \"" + clear + "\" не найден\n"},
      // Windows names cannot hold control characters: Wine finds no
      // such file.
      {{"/off", title},
       true,
       false,
       windows_program()
           ? kFailed + "Файл \"t?]0;pwned?.txt\" не найден\n"
           : kSuccess + "Время перекодирования: .*\n" + kReplacedIn1251 +
                 lines_report("t?]0;pwned?.txt", 2)},
  };
  // In colour the name stands between colour changes of its own; DEL is
  // a control byte too.
  const std::string mixed = "\x1b[2J\x1b]0;title\x07\x7f.txt";
  if (runs_natively()) {
    dir_.write(mixed, k866);
    cases.push_back({{"/off", mixed},
                     true,
                     true,
                     kSuccess + "Время перекодирования: .*\n" +
                         kReplacedIn1251 +
                         lines_report("?[2J?]0;title??.txt", 2)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.terminal) + std::to_string(c.colours));
    RunRequest request;
    request.args = c.args;
    request.terminal = c.terminal;
    request.env = {{"TERM", c.colours ? "xterm" : "dumb"},
                   {"NO_COLOR", nullptr},
                   {"COLORFGBG", nullptr}};
    RunResult r = run_program(request);
    std::string output = r.output;
    // A terminal turns every line break into CR LF.
    output = std::regex_replace(output, std::regex("\r\n"), "\n");
    if (c.expected.find(".*") != std::string::npos) {
      size_t time = output.find("Время перекодирования: ");
      size_t end = output.find('\n', time);
      ASSERT_NE(std::string::npos, time);
      output.replace(time, end - time, "Время перекодирования: .*");
    }
    if (c.colours || (windows_program() && c.terminal)) {
      // A Windows console has no TERM to turn colours off: the colours
      // stay, and no other escape sequence may come through.
      EXPECT_EQ(framed(c.expected), strip_escapes(output));
      EXPECT_EQ(std::string::npos, output.find("\x1b[2J"));
      EXPECT_EQ(std::string::npos, output.find("\x1b]0;"));
      if (c.colours) {
        EXPECT_EQ(std::string::npos, output.find_first_of("\x07\x7f"));
      }
      continue;
    }
    EXPECT_EQ(framed(c.expected), output);
    if (c.terminal) {
      EXPECT_EQ(std::string::npos, output.find('\x1b'));
    }
  }
}

// Access lists and other attributes decide who may use a file: the
// replacement keeps the old file's, and a new file gets its directory's
// default list, as any file created there would.
std::string attribute(const std::string& path, const char* name) {
  char value[256];
  ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string() : std::string(value, static_cast<size_t>(n));
}

// An access list: the owner rw, user 1 rw, the group r, mask rw, others r.
std::string named_user_acl(bool for_directory) {
  const unsigned none = 0xFFFFFFFF;
  const unsigned entries[][3] = {{0x01, 6, none},
                                 {0x02, 6, 1},
                                 {0x04, 4, none},
                                 {0x10, 6, none},
                                 {0x20, 4, none}};
  std::string bytes("\x02\0\0\0", 4);
  for (const auto& e : entries) {
    unsigned perm = e[1] | (for_directory ? 1 : 0);
    const unsigned char entry[8] = {static_cast<unsigned char>(e[0]),
                                    0,
                                    static_cast<unsigned char>(perm),
                                    0,
                                    static_cast<unsigned char>(e[2]),
                                    static_cast<unsigned char>(e[2] >> 8),
                                    static_cast<unsigned char>(e[2] >> 16),
                                    static_cast<unsigned char>(e[2] >> 24)};
    bytes.append(reinterpret_cast<const char*>(entry), sizeof entry);
  }
  return bytes;
}

TEST_F(RecodeRunTest, AccessListsAndAttributesAreKept) {
  if (windows_program())
    GTEST_SKIP() << "POSIX access lists: the Windows program keeps the "
                    "old file's ACL, which Wine does not map to them";
  dir_.write("f.txt", k866);
  std::string acl = named_user_acl(false);
  if (setxattr("f.txt", "system.posix_acl_access", acl.data(), acl.size(), 0) !=
      0)
    KIRTRAN_SKIP_OUTSIDE_CI(
        "no access lists on this file system: " << strerror(errno));
  ASSERT_EQ(0, setxattr("f.txt", "user.origin", "dos", 3, 0));
  std::string before = attribute("f.txt", "system.posix_acl_access");
  mode_t mode = mode_of("f.txt");

  RunResult r = run({"/off", "f.txt"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(k1251, dir_.read("f.txt"));
  EXPECT_EQ(before, attribute("f.txt", "system.posix_acl_access"));
  EXPECT_EQ("dos", attribute("f.txt", "user.origin"));
  // The group class shows the mask: without the list, the group itself
  // would gain its rights.
  EXPECT_EQ(mode, mode_of("f.txt"));
}

TEST_F(RecodeRunTest, NewFileTakesItsDirectoryDefaultList) {
  if (windows_program())
    GTEST_SKIP() << "POSIX default access lists: Wine maps none; the "
                    "Windows program makes a new output in its directory, "
                    "which gives it that directory's inherited ACL";
  dir_.write("a.txt", k866);
  dir_.make_directory("shared");
  std::string acl = named_user_acl(true);
  if (setxattr("shared", "system.posix_acl_default", acl.data(), acl.size(),
               0) != 0)
    KIRTRAN_SKIP_OUTSIDE_CI(
        "no access lists on this file system: " << strerror(errno));
  // What any program creating a file there gets.
  close(open("shared/model.txt", O_WRONLY | O_CREAT, 0666));

  RunResult r = run({"a.txt", "shared/new.txt"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(k1251, dir_.read("shared/new.txt"));
  EXPECT_EQ(attribute("shared/model.txt", "system.posix_acl_access"),
            attribute("shared/new.txt", "system.posix_acl_access"));
  EXPECT_NE("", attribute("shared/new.txt", "system.posix_acl_access"));
  EXPECT_EQ(mode_of("shared/model.txt"), mode_of("shared/new.txt"));
}

}  // namespace
