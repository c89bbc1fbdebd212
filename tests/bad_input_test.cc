// Inputs nobody should give a text recoder and names nobody should give a
// file: whatever comes, the program must not crash, must end as its rules
// say, and must not lose a byte.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "convert/codepage.h"
#include "expected_text.h"
#include "harness.h"
#include "temp_dir.h"

namespace {

const std::string k866 = "\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0!\r\n";
const std::string k1251 = "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!\r\n";

// What 866 to 1251 makes of each byte, from the reference table.
std::string table_866_to_1251() {
  std::string table(256, '\0');
  std::ifstream in(KIRTRAN_TEST_DATA "/windows-conversion-866-1251.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string direction, from, to;
    if (fields >> direction >> from >> to && direction == "866to1251")
      table[std::stoul(from, nullptr, 16)] =
          static_cast<char>(std::stoul(to, nullptr, 16));
  }
  return table;
}

std::string recoded(const std::string& text) {
  static const std::string table = table_866_to_1251();
  std::string result = text;
  for (char& c : result)
    c = table[static_cast<unsigned char>(c)];
  return result;
}

// The characters 1251 lacks, as the README's table lists them.
unsigned long lookalikes_of(const std::string& text) {
  const unsigned char* flags = lookalike_flags(Direction::DosToWin);
  unsigned long count = 0;
  for (char c : text)
    count += flags[static_cast<unsigned char>(c)];
  return count;
}

unsigned long lines_of(const std::string& text) {
  unsigned long breaks = std::count(text.begin(), text.end(), '\n');
  return breaks + (text.empty() || text.back() == '\n' ? 0 : 1);
}

std::string random_bytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(generator());
  return bytes;
}

// The refusal of a text, with its cause on the line after.
std::string format_failure(const std::string& name, const std::string& reason) {
  return framed(kFailed + "Формат файла \"" + name + "\" не поддерживается\n" +
                reason + "\n");
}

// The cause of a text that breaks the rules: its first NUL or 0x1A not at
// the end, and the line it stands in.
std::string broken_rule(const std::string& bytes) {
  unsigned long line = 1;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    std::string at = "Строка " + std::to_string(line);
    if (c == '\0')
      return at + ": нулевой байт";
    if (c == '\x1a' && i + 1 < bytes.size())
      return at + ": байт 1A не в конце файла";
    line += c == '\n';
  }
  return "";
}

std::string open_failure(const std::string& name) {
  return framed(kFailed + "Невозможно открыть файл \"" + name + "\"\n");
}

class BadInputTest : public ::testing::Test {
 protected:
  // A file that passes or fails as the text rules say, in place and into
  // a new file; nothing else in the directory changes.
  // A refusal gives `reason`, or, when it is empty, the rule the text
  // breaks first.
  void recode_or_refuse(const std::string& name, const std::string& bytes,
                        bool passes, const std::string& reason = "") {
    SCOPED_TRACE(name);
    for (bool in_place : {true, false}) {
      dir_.write(name, bytes);
      std::set<std::string> before = dir_.names();
      std::vector<std::string> args = {"/off", name};
      if (!in_place)
        args.push_back("out.txt");
      RunResult r = run(args);
      std::string output = in_place ? name : "out.txt";
      if (passes) {
        EXPECT_EQ(0, r.exit_code);
        EXPECT_EQ(success_text(output, lines_of(bytes), true,
                               lookalikes_report("1251", lookalikes_of(bytes))),
                  without_time(r.output));
        EXPECT_TRUE(recoded(bytes) == dir_.read(output)) << "wrong text";
        if (!in_place)
          before.insert("out.txt");
      } else {
        EXPECT_EQ(804 % 256, r.exit_code);
        EXPECT_EQ(
            format_failure(name, reason.empty() ? broken_rule(bytes) : reason),
            r.output);
      }
      if (!in_place || !passes) {
        EXPECT_TRUE(bytes == dir_.read(name)) << "the input changed";
      }
      EXPECT_EQ(before, dir_.names());
      unlink("out.txt");
    }
    unlink(name.c_str());
  }

  TempDir dir_;
};

TEST_F(BadInputTest, BinaryFilesAndOtherEncodings) {
  std::string every_byte;
  for (int c = 1; c < 256; ++c)
    if (c != '\n' && c != 0x1a)
      every_byte += static_cast<char>(c);
  every_byte += "\r\n";
  std::string elf = std::string(
                        "\x7f"
                        "ELF\x02\x01\x01",
                        7) +
                    std::string(9, '\0') + random_bytes(4000, 1);
  std::string text = repeated(k866, 100000);
  const std::string kUtf16 = "Текст в кодировке UTF-16";
  struct Case {
    const char* name;
    std::string bytes;
    bool passes;
    std::string reason;  // where not the first rule broken
  } cases[] = {
      {"random.bin", random_bytes(200000, 7), false, ""},
      {"program.elf", elf, false, ""},
      {"archive.gz",
       "\x1f\x8b\x08" + std::string(1, '\0') + random_bytes(3000, 2), false,
       ""},
      {"archive.zip", std::string("PK\x03\x04\x14\0\0\0", 8), false, ""},
      {"image.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false,
       ""},
      {"document.pdf",
       "%PDF-1.4\n%\xe2\xe3\xcf\xd3\nstream\n" + random_bytes(3000, 3), false,
       ""},
      {"utf16le.txt",
       std::string("\xff\xfe\x1f\x04\x40\x04\x38\x04\r\0\n\0", 12), false,
       kUtf16},
      {"utf16be.txt",
       std::string("\xfe\xff\x04\x1f\x04\x40\x04\x38\0\r\0\n", 12), false,
       kUtf16},
      {"utf16-no-mark.txt", std::string("a\0b\0c\0\r\0\n\0", 10), false,
       kUtf16},
      {"utf32.txt", std::string("\xff\xfe\0\0\x1f\x04\0\0", 8), false, kUtf16},
      {"nul-after-1mib.txt", text + std::string(1, '\0') + k866, false, ""},
      {"lf-after-1mib.txt", text + "\n" + k866, true, ""},
      {"dos-eof-inside.txt", text + "\x1a" + k866, false, ""},
      // One end-of-file mark as the last byte is kept; two are refused.
      {"dos-eof-at-the-end.txt", text + "\x8f\xe0\x1a", true, ""},
      {"dos-eof-twice.txt", text + "\x1a\x1a", false, ""},
      // UTF-8 is recoded (utf8_run_test.cc), but not when it breaks.
      {"utf8-cut.txt", "\xef\xbb\xbf\xd0\x9f\xd1\x80\r\n\xd0", false,
       "Строка 2: неверная последовательность байтов UTF-8"},
      // Text of other kinds is still text: recoded byte for byte.
      {"every-byte.txt", every_byte, true, ""},
      // (A 1251 text is left as it is: judge_run_test.cc.)
      {"latin1.txt", "caf\xe9 na\xefve\r\n", true, ""},
      {"mac.txt", "one\rtwo\r", true, ""},
      {"only-cr.txt", "\r\r\r", true, ""},
  };
  for (const Case& c : cases)
    recode_or_refuse(c.name, c.bytes, c.passes, c.reason);
}

TEST_F(BadInputTest, HugeLines) {
  const size_t kBlock = 64 * 1024;  // what the program reads at a time
  std::string letters = repeated("\x8f\xe0\xa8\xa2\xa5\xe2", 700000);
  std::string straddling(kBlock - 1, 'a');
  straddling += "\r\n" + std::string(kBlock, 'b');
  std::string lone_lf(kBlock, 'a');
  lone_lf += "\n" + std::string(kBlock, 'b') + "\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool passes;
  } cases[] = {
      {"one-line.txt", letters, true},
      {"one-line-ended.txt", letters + "\r\n", true},
      {"two-lines.txt", letters + "\r\n" + letters, true},
      {"break-across-blocks.txt", straddling, true},
      {"cr-at-the-end.txt", std::string(2 * kBlock - 1, 'a') + "\r", true},
      {"lone-lf-at-a-block.txt", lone_lf, true},
      {"lf-across-blocks.txt", std::string(kBlock - 1, 'a') + "\n" + straddling,
       true},
  };
  for (const Case& c : cases)
    recode_or_refuse(c.name, c.bytes, c.passes);
}

// Holes read as NUL bytes: refused at the first block, never copied.
TEST_F(BadInputTest, SparseFilesOfManyGigabytes) {
  const off_t kGiB = 1024 * 1024 * 1024;
  struct Case {
    const char* name;
    off_t size;
    bool text_at_the_ends;
  } cases[] = {
      {"five.txt", 5 * kGiB, false},
      {"four.txt", 4 * kGiB, false},
      {"framed.txt", 5 * kGiB + 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = open(c.name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    if (ftruncate(fd, c.size) != 0) {
      close(fd);
      GTEST_SKIP() << "no sparse file of " << c.size << " bytes here";
    }
    if (c.text_at_the_ends) {
      ASSERT_EQ(static_cast<ssize_t>(k866.size()),
                pwrite(fd, k866.data(), k866.size(), 0));
      ASSERT_EQ(static_cast<ssize_t>(k866.size()),
                pwrite(fd, k866.data(), k866.size(), c.size - k866.size()));
    }
    close(fd);
    for (bool in_place : {true, false}) {
      RunRequest request;
      request.args = {"/off", c.name};
      if (!in_place)
        request.args.push_back("out.txt");
      // Copying the holes would meet this limit and end in 807.
      request.file_size_limit = 16 << 20;
      RunResult r = run_program(request);
      EXPECT_EQ(804 % 256, r.exit_code);
      EXPECT_EQ(
          format_failure(c.name, c.text_at_the_ends ? "Строка 2: нулевой байт"
                                                    : "Строка 1: нулевой байт"),
          r.output);
      struct stat st;
      ASSERT_EQ(0, stat(c.name, &st));
      EXPECT_EQ(c.size, st.st_size);
      EXPECT_LT(st.st_blocks, 1024) << "the holes were filled";
      EXPECT_EQ((std::set<std::string>{c.name}), dir_.names());
    }
    unlink(c.name);
  }
}

class NameTest : public BadInputTest {
 protected:
  // The name as the file to recode in place, asked about, as a new output
  // and missing.  Redirected output carries its bytes as they are.
  void check_name(const std::string& name) {
    SCOPED_TRACE(name);
    dir_.write(name, k866);
    RunResult r = run({"/off", name});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(success_text(name, 1, true), without_time(r.output));
    EXPECT_EQ(k1251, dir_.read(name));

    // A run the other way: the text is 1251 now.
    r = run({"/dos", name}, "n\n");
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(
        framed("Заменить файл \"" + name + "\"? [Y(да)/N(нет)] " + kRefused),
        r.output);
    EXPECT_EQ(k1251, dir_.read(name));
    EXPECT_EQ((std::set<std::string>{name}), dir_.names());

    dir_.write("a.txt", k866);
    unlink(name.c_str());
    r = run({"a.txt", name});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(success_text(name, 1, false), r.output);
    EXPECT_EQ(k1251, dir_.read(name));
    EXPECT_EQ(k866, dir_.read("a.txt"));

    unlink(name.c_str());
    r = run({"/off", name});
    EXPECT_EQ(802 % 256, r.exit_code);
    EXPECT_EQ(framed(kFailed + "Файл \"" + name + "\" не найден\n"), r.output);
    EXPECT_EQ((std::set<std::string>{"a.txt"}), dir_.names());
    unlink("a.txt");
  }
};

TEST_F(NameTest, BlanksPercentSignsAndDashes) {
  for (const std::string& name :
       {std::string("a b.txt"), std::string("it's.txt"),
        std::string("100%.txt"), std::string("%s%n%d%%.txt"),
        std::string("-a.txt"), std::string("--dry-run"), std::string("-"),
        std::string("ktr0001.tmp"), std::string(255, 'n')})
    check_name(name);
}

// Names a Windows file system does not allow.
TEST_F(NameTest, QuotesControlBytesAndBytesOfNoEncoding) {
  if (!runs_natively())
    GTEST_SKIP() << "names that only POSIX file systems allow: the program "
                    "runs through a runner";
  for (const char* name : {
           " ",
           "\"quoted\".txt",
           "tab\tname.txt",
           "new\nline.txt",
           "\x1b[2J\x1b]0;title\x07.txt",
           "\x7f\x01.txt",
           "\xff\xfe not utf-8.txt",
           "\x8f\xe0\xa8\xa2\xa5\xe2.txt",
           "\xd0\x9f\xd1\x80\xd0\xb8.txt",
           "*",
           "?",
       })
    check_name(name);
}

// One file under two names: whatever the names, the text ends up recoded
// once in the file the output names, and the old text where the input is.
TEST_F(BadInputTest, OneFileUnderTwoNames) {
  if (!runs_natively())
    GTEST_SKIP() << "POSIX hard and symbolic links: the program runs "
                    "through a runner";
  dir_.make_directory("sub");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string reply;
    // The file that must hold the new text, and one that keeps the old.
    std::string changed, kept;
  } cases[] = {
      {"hard link as output",
       {"a.txt", "hard.txt"},
       "y\n",
       "hard.txt",
       "a.txt"},
      {"hard link beside", {"/off", "a.txt"}, "", "a.txt", "hard.txt"},
      {"link to the input as output",
       {"/off", "a.txt", "link.txt"},
       "",
       "a.txt",
       ""},
      {"link as input", {"/off", "link.txt", "a.txt"}, "", "a.txt", ""},
      {"link to a link", {"/off", "a.txt", "chain.txt"}, "", "a.txt", ""},
      {"./a.txt", {"/off", "./a.txt", "a.txt"}, "", "a.txt", ""},
      {"sub/../a.txt", {"a.txt", "sub/../a.txt"}, "y\n", "a.txt", ""},
      {"absolute", {"/off", "a.txt", dir_.path() + "/a.txt"}, "", "a.txt", ""},
      {"refused", {"./a.txt", "a.txt"}, "n\n", "", "a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink("a.txt");
    unlink("hard.txt");
    unlink("link.txt");
    unlink("chain.txt");
    dir_.write("a.txt", k866);
    ASSERT_EQ(0, link("a.txt", "hard.txt"));
    ASSERT_EQ(0, symlink("a.txt", "link.txt"));
    ASSERT_EQ(0, symlink("link.txt", "chain.txt"));
    RunResult r = run(c.args, c.reply);
    EXPECT_EQ(0, r.exit_code) << r.output;
    if (!c.changed.empty()) {
      EXPECT_EQ(k1251, dir_.read(c.changed));
    }
    if (!c.kept.empty()) {
      EXPECT_EQ(k866, dir_.read(c.kept));
    }
    struct stat st;
    for (const char* link_name : {"link.txt", "chain.txt"}) {
      ASSERT_EQ(0, lstat(link_name, &st));
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << link_name;
    }
    EXPECT_EQ((std::set<std::string>{"a.txt", "chain.txt", "hard.txt",
                                     "link.txt", "sub"}),
              dir_.names());
  }
}

// An output that is a link to nothing, a loop of links or a link to a
// directory is not replaced by a plain file.
TEST_F(BadInputTest, LinksThatLeadNowhere) {
  if (!runs_natively())
    GTEST_SKIP() << "POSIX symbolic links: the program runs through a "
                    "runner";
  dir_.write("a.txt", k866);
  dir_.make_directory("dir");
  symlink("nowhere.txt", "dangling");
  symlink("loop2", "loop1");
  symlink("loop1", "loop2");
  symlink("self", "self");
  symlink("dir", "dirlink");
  for (const char* output : {"dangling", "loop1", "self", "dirlink"}) {
    SCOPED_TRACE(output);
    for (bool off : {true, false}) {
      std::vector<std::string> args = {"a.txt", output};
      if (off)
        args.insert(args.begin(), "/off");
      RunResult r = run(args, "y\n");
      EXPECT_EQ(809 % 256, r.exit_code);
      EXPECT_EQ(framed(kFailed + "Нет доступа к файлу \"" + output + "\"\n"),
                r.output);
      struct stat st;
      ASSERT_EQ(0, lstat(output, &st));
      EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
  }
  EXPECT_EQ(k866, dir_.read("a.txt"));
  char target[64] = {};
  EXPECT_EQ(11, readlink("dangling", target, sizeof target - 1));
  EXPECT_STREQ("nowhere.txt", target);
  EXPECT_EQ((std::set<std::string>{"a.txt", "dangling", "dir", "dirlink",
                                   "loop1", "loop2", "self"}),
            dir_.names());
  EXPECT_TRUE(dir_.names("dir").empty());

  RunResult r = run({"/off", "dangling", "out.txt"});
  EXPECT_EQ(802 % 256, r.exit_code);
  EXPECT_EQ(framed(kFailed + "Файл \"dangling\" не найден\n"), r.output);
}

// Pipes, devices, sockets and the kernel's files are no text files to
// replace: refused at once, without waiting for a writer or reading a
// device.  Wine gives a FIFO or a Unix device no attributes, but opens it:
// the Windows program, as for its own devices (NUL, COM1, see
// windows_test), finds no disk file there.
TEST_F(BadInputTest, InputsThatAreNoPlainFiles) {
  if (!runs_natively() && !windows_program())
    GTEST_SKIP() << "FIFOs, devices and /proc: the program runs through a "
                    "runner";
  ASSERT_EQ(0, mkfifo("fifo", 0644));
  ASSERT_EQ(0, mkfifo("fed", 0644));
  int fed = open("fed", O_RDWR | O_NONBLOCK);
  ASSERT_GE(fed, 0);
  ASSERT_EQ(static_cast<ssize_t>(k866.size()),
            write(fed, k866.data(), k866.size()));
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strcpy(address.sun_path, "socket");
  ASSERT_EQ(0, bind(sock, reinterpret_cast<struct sockaddr*>(&address),
                    sizeof address));
  std::set<std::string> before = dir_.names();
  struct Case {
    std::string input;
    std::string stdin_bytes;
    bool under_wine;  // tried with the Windows program too
  } cases[] = {
      {"fifo", "", true},         {"fed", "", false},
      {"socket", "", false},      {"/dev/null", "", false},
      {"/dev/zero", "", true},    {"/dev/urandom", "", false},
      {"/dev/stdin", k866, true},
  };
  for (const Case& c : cases) {
    if (windows_program() && !c.under_wine)
      continue;
    SCOPED_TRACE(c.input);
    RunResult r = run({"/off", c.input, "out.txt"}, c.stdin_bytes, 10000);
    EXPECT_FALSE(r.hung) << "still waiting after 10 s";
    EXPECT_EQ(805 % 256, r.exit_code);
    EXPECT_EQ(open_failure(c.input), r.output);
    EXPECT_EQ(before, dir_.names());
  }
  close(fed);
  close(sock);
}

// The kernel's files say they are plain and empty, and yet hold text: they
// are not what their size claims, so they are refused, not called empty.
TEST_F(BadInputTest, KernelFilesThatClaimToBeEmpty) {
  if (!runs_natively())
    GTEST_SKIP() << "/proc: the program runs through a runner";
  for (const char* input : {"/proc/version", "/proc/self/status"}) {
    SCOPED_TRACE(input);
    RunResult r = run({"/off", input, "out.txt"});
    EXPECT_EQ(805 % 256, r.exit_code);
    EXPECT_EQ(open_failure(input), r.output);
    EXPECT_TRUE(dir_.names().empty());
  }
}

}  // namespace
