#include "convert/recode.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

std::string operator""_b(const char* bytes, size_t size) {
  return std::string(bytes, size);
}

struct TextCase {
  const char* name;
  std::string bytes;
  bool passes;
  uint64_t lines;
};

const TextCase kTextCases[] = {
    {"three lines, last without break", "one\r\ntwo\r\nthree"_b, true, 3},
    {"only CR LF", "\r\n"_b, true, 1},
    {"CR alone as line break", "a\rb\rc"_b, true, 1},
    {"CR as last byte", "a\r\nb\r"_b, true, 2},
    {"CR CR LF", "a\r\r\nb\r\n"_b, true, 2},
    {"one byte", "x"_b, true, 1},
    {"LF alone", "one\ntwo\n"_b, false, 0},
    {"LF first", "\n"_b, false, 0},
    {"LF alone after CR LF", "a\r\n\n"_b, false, 0},
    {"NUL in a line", "a\r\nb\0c\r\n"_b, false, 0},
    {"0x1A at the end", "a\r\nb\r\n\x1a"_b, false, 0},
    // The alterations no longer cancel out.
    {"LF alone and 0x1A", "a\nb\x1a"_b, false, 0},
};

TEST(RecodeBlockTest, TextRulesAndLineCount) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.name);
    // Whole, and split at every position, so a CR LF across two blocks
    // counts as it does inside one.
    for (size_t split = 0; split <= c.bytes.size(); ++split) {
      std::string data = c.bytes;
      auto* p = reinterpret_cast<unsigned char*>(&data[0]);
      TextScan scan;
      bool ok = recode_block(Direction::DosToWin, &scan, p, split) &&
                recode_block(Direction::DosToWin, &scan, p + split,
                             data.size() - split);
      ASSERT_EQ(c.passes, ok) << "split at " << split;
      if (!ok)
        continue;
      EXPECT_EQ(c.bytes.size(), scan.bytes);
      EXPECT_EQ(c.lines, line_count(scan)) << "split at " << split;
      EXPECT_EQ(c.bytes, data) << "ASCII must stay as it is";
    }
  }
}

TEST(RecodeBlockTest, RecodesEveryByteByTheTable) {
  for (Direction d : {Direction::DosToWin, Direction::WinToDos}) {
    const unsigned char* table = recode_table(d);
    // Bytes from 0x1B up are all text; long runs exercise any wide path,
    // offsets every alignment.
    std::string data;
    for (int round = 0; round < 3; ++round) {
      for (int b = 0xFF; b >= 0x1B; --b)
        data += static_cast<char>(b);
      data += "\r\n";
    }
    for (size_t offset = 0; offset < 32; ++offset) {
      std::string copy = data.substr(offset);
      TextScan scan;
      ASSERT_TRUE(recode_block(
          d, &scan, reinterpret_cast<unsigned char*>(&copy[0]), copy.size()));
      for (size_t i = 0; i < copy.size(); ++i) {
        auto in = static_cast<unsigned char>(data[offset + i]);
        ASSERT_EQ(table[in], static_cast<unsigned char>(copy[i]))
            << "offset " << offset << " byte " << int(in);
      }
      EXPECT_EQ(3u, scan.line_feeds);
    }
  }
}

TEST(RecodeBlockTest, FindsABadByteAnywhereInALongBlock) {
  for (char bad : {'\0', '\x1a', '\n'}) {
    for (size_t at = 0; at < 100; at += 7) {
      std::string data(100, '\x8f');
      data[at] = bad;
      TextScan scan;
      EXPECT_FALSE(recode_block(Direction::DosToWin, &scan,
                                reinterpret_cast<unsigned char*>(&data[0]),
                                data.size()))
          << int(bad) << " at " << at;
    }
  }
}

class RecodePassTest : public ::testing::Test {
 protected:
  Outcome pass(const std::string& input, Direction direction,
               RecodedFile* recoded) {
    RunOptions options;
    options.input_path = input;
    options.output_path = input;
    options.direction = direction;
    return recode_pass(options, recoded);
  }
  // Runs a pass that must succeed and returns the temporary file's bytes.
  std::string recoded_bytes(const std::string& bytes, uint64_t* lines) {
    dir_.write("in.txt", bytes);
    RecodedFile recoded;
    Outcome outcome = pass("in.txt", Direction::DosToWin, &recoded);
    EXPECT_EQ(ExitCode::Success, outcome.code);
    platform::close_file(recoded.temp);
    *lines = recoded.line_count;
    std::string result = dir_.read(recoded.temp_name);
    platform::remove_file(recoded.temp_name);
    return result;
  }
  TempDir dir_;
};

TEST_F(RecodePassTest, WritesRecodedBytesToATemporaryFile) {
  dir_.write("in.txt", "\x8f\xe0\xa8\xa2\xa5\xe2\r\n\xf0\xf1");  // Привет, Ёё
  RecodedFile recoded;
  ASSERT_EQ(ExitCode::Success,
            pass("in.txt", Direction::DosToWin, &recoded).code);
  platform::close_file(recoded.temp);
  EXPECT_EQ(2u, recoded.line_count);
  ASSERT_EQ(11u, recoded.temp_name.size());
  EXPECT_EQ("ktr", recoded.temp_name.substr(0, 3));
  EXPECT_EQ(".tmp", recoded.temp_name.substr(7));
  EXPECT_EQ("\xcf\xf0\xe8\xe2\xe5\xf2\r\n\xa8\xb8",
            dir_.read(recoded.temp_name));
  EXPECT_EQ("\x8f\xe0\xa8\xa2\xa5\xe2\r\n\xf0\xf1", dir_.read("in.txt"));
}

TEST_F(RecodePassTest, LinesAcrossBlockBoundaries) {
  uint64_t lines = 0;
  // One line far longer than any block.
  std::string longline(1000000, '\xa0');
  EXPECT_EQ(std::string(1000000, '\xe0') + "\r\n",
            recoded_bytes(longline + "\r\n", &lines));
  EXPECT_EQ(1u, lines);
  // Lines of 1023 and 1024 bytes without a break.
  recoded_bytes(std::string(1023, 'a'), &lines);
  EXPECT_EQ(1u, lines);
  recoded_bytes(std::string(1024, 'a'), &lines);
  EXPECT_EQ(1u, lines);
}

TEST_F(RecodePassTest, FailuresLeaveNoTemporaryFile) {
  dir_.write("empty.txt", "");
  dir_.write("lf.txt", "a\nb\n");
  dir_.write("nul.txt", "a\r\nb\0\r\n"_b);
  dir_.write("eof.txt", "a\r\n\x1a");
  struct Case {
    const char* input;
    ExitCode code;
  } cases[] = {
      {"empty.txt", ExitCode::InputEmpty},
      {"lf.txt", ExitCode::FormatNotSupported},
      {"nul.txt", ExitCode::FormatNotSupported},
      {"eof.txt", ExitCode::FormatNotSupported},
      {"missing.txt", ExitCode::CannotOpenInput},
  };
  std::set<std::string> before = dir_.names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    RecodedFile recoded;
    Outcome outcome = pass(c.input, Direction::DosToWin, &recoded);
    EXPECT_EQ(c.code, outcome.code);
    EXPECT_EQ(c.input, outcome.path);
    EXPECT_EQ(before, dir_.names());
  }
}

TEST_F(RecodePassTest, AllTemporaryNamesTaken) {
  // Every name counts as taken, whatever it is: file, directory or link.
  for (unsigned n = 0; n < 10000; ++n) {
    char name[16];
    snprintf(name, sizeof name, "ktr%04u.tmp", n);
    if (n % 3 == 0)
      dir_.make_directory(name);
    else if (n % 3 == 1)
      symlink("nowhere", name);
    else
      dir_.write(name, "");
  }
  dir_.write("in.txt", "a\r\n");
  RecodedFile recoded;
  EXPECT_EQ(ExitCode::CannotCreateTemp,
            pass("in.txt", Direction::DosToWin, &recoded).code);
  EXPECT_FALSE(dir_.exists("nowhere"));
  EXPECT_EQ("", dir_.read("ktr0002.tmp"));
}

}  // namespace
