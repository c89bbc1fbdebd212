/*
 * Checks parse_strace_log on two interleaved threads: each interrupted call is joined with its
 * resumed half and stays where it began, while exit notices and signal lines give no call. Also
 * checks how decode_strace_string handles escapes.
 */
#include "strace_log.h"

#include <gtest/gtest.h>

namespace {

// Lines as strace 6 writes them with -f -xx, two threads interleaved.
const char kLog[] =
    "100 openat(AT_FDCWD, \"\\x61\\x2e\\x74\\x78\\x74\", O_RDONLY|O_CLOEXEC) "
    "= 3\n"
    "100 read(3,  <unfinished ...>\n"
    "101 write(4, \"\\x0d\\x0a\", 2 <unfinished ...>\n"
    "100 <... read resumed>\"\\x8f\\xe0\", 65536) = 2\n"
    "101 <... write resumed>)              = -1 ENOSPC (No space left on "
    "device) (INJECTED)\n"
    "101 +++ exited with 0 +++\n"
    "100 --- SIGINT {si_signo=SIGINT, si_code=SI_USER} ---\n"
    "100 newfstatat(3, \"\", {st_mode=S_IFREG|0640, st_size=10, ...}, "
    "AT_EMPTY_PATH) = 0\n"
    "100 rename(\"\\x6b\", \"\\x61\") = -1 EXDEV (Invalid cross-device "
    "link)\n"
    "100 exit_group(0)                     = ?\n";

TEST(StraceLogTest, CallsInTheOrderTheyBegan) {
  std::vector<SysCall> calls = parse_strace_log(kLog);
  // Six calls: the "+++ exited" and "--- SIGINT" lines add none.
  ASSERT_EQ(6u, calls.size());

  EXPECT_EQ("openat", calls[0].name);
  EXPECT_EQ(std::vector<std::string>{"a.txt"}, calls[0].strings);
  EXPECT_EQ(3, calls[0].result);
  // openat's first argument is AT_FDCWD, a name rather than a number, so the answer is -1.
  EXPECT_EQ(-1, calls[0].first_number());

  EXPECT_EQ("read", calls[1].name);
  EXPECT_EQ(100, calls[1].pid);
  EXPECT_EQ(3, calls[1].first_number());
  // The buffer and result come from the "<... read resumed>" line.
  EXPECT_EQ(std::vector<std::string>{"\x8f\xe0"}, calls[1].strings);
  EXPECT_EQ(2, calls[1].result);
  EXPECT_FALSE(calls[1].failed());

  EXPECT_EQ("write", calls[2].name);
  EXPECT_EQ(101, calls[2].pid);
  EXPECT_EQ(4, calls[2].first_number());
  EXPECT_EQ(std::vector<std::string>{"\r\n"}, calls[2].strings);
  EXPECT_EQ("ENOSPC", calls[2].error);
  // The "(INJECTED)" tag sits on the resumed half of the write.
  EXPECT_TRUE(calls[2].injected);

  EXPECT_EQ("newfstatat", calls[3].name);
  EXPECT_EQ(3, calls[3].first_number());
  EXPECT_FALSE(calls[3].injected);

  EXPECT_EQ("EXDEV", calls[4].error);
  // rename failed, but with no "(INJECTED)" tag.
  EXPECT_FALSE(calls[4].injected);
  EXPECT_EQ((std::vector<std::string>{"k", "a"}), calls[4].strings);

  EXPECT_EQ("exit_group", calls[5].name);
  // exit_group ends in "= ?", so it never returned.
  EXPECT_FALSE(calls[5].returned);
}

TEST(StraceLogTest, Escapes) {
  EXPECT_EQ(std::string("a\0b\xff\n\"\\", 7),
            decode_strace_string("a\\0b\\xff\\n\\\"\\\\"));
  // An octal escape takes at most three digits, so "\0017" is byte 1 followed by '7'.
  EXPECT_EQ(
      "\x01"
      "7",
      decode_strace_string("\\0017"));
}

}  // namespace
