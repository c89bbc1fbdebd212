#include "convert/recode.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "codec.h"
#include "convert/block_writer.h"
#include "temp_dir.h"

namespace {

std::string operator""_b(const char* bytes, size_t size) {
  return std::string(bytes, size);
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
  // The input is read a block at a time: a CR LF split between two
  // blocks, and texts that end just before, at and just after a block's
  // end.  The letter "а" is 0xA0 in 866 and 0xE0 in 1251.
  const size_t block = kWriterBlockSize;
  struct Case {
    size_t letters;  // before the tail
    std::string tail;
    uint64_t lines;
  } cases[] = {
      {block - 1, "\r\n\xa0", 2}, {block - 2, "\r\n", 1},
      {block - 1, "", 1},         {block, "", 1},
      {block + 1, "", 1},         {block, "\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.letters) + " letters, then " +
                 std::to_string(c.tail.size()) + " bytes");
    std::string text = std::string(c.letters, '\xa0') + c.tail;
    std::string expected = text;
    std::replace(expected.begin(), expected.end(), '\xa0', '\xe0');
    EXPECT_TRUE(expected == recoded_bytes(text, &lines));
    EXPECT_EQ(c.lines, lines);
  }
}

// A DOS text may end with one 0x1A: it stays as it is, and is no line.
TEST_F(RecodePassTest, EndOfFileMarkAsTheLastByte) {
  const std::string block(kWriterBlockSize - 1, '\xa0');
  const std::string recoded_block(kWriterBlockSize - 1, '\xe0');
  struct Case {
    std::string input, output;
    uint64_t lines;
  } cases[] = {
      {"\x8f\r\n\x1a", "\xcf\r\n\x1a", 1},
      {"\x8f\r\n\xa0\x1a", "\xcf\r\n\xe0\x1a", 2},
      // The last byte of a full block, and a read of the mark alone.
      {block + "\x1a", recoded_block + "\x1a", 1},
      {block + "\xa0\x1a", recoded_block + "\xe0\x1a", 1},
      {block + "\r\n\x1a", recoded_block + "\r\n\x1a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.size());
    uint64_t lines = 0;
    EXPECT_EQ(c.output, recoded_bytes(c.input, &lines));
    EXPECT_EQ(c.lines, lines);
  }
}

TEST_F(RecodePassTest, FailuresLeaveNoTemporaryFile) {
  dir_.write("empty.txt", "");
  // The end-of-file mark alone: a text of nothing.
  dir_.write("mark.txt", "\x1a");
  dir_.write("nul.txt", "a\r\nb\0\r\n"_b);
  // The end-of-file mark anywhere but as the very last byte, or twice.
  dir_.write("eof.txt", "a\r\n\x1a\x1a");
  dir_.write("eof-inside.txt", "a\x1a\r\n");
  dir_.write("eof-block.txt",
             std::string(kWriterBlockSize - 1, 'a') + "\x1a" + "b");
  struct Case {
    const char* input;
    ExitCode code;
  } cases[] = {
      {"empty.txt", ExitCode::InputEmpty},
      {"mark.txt", ExitCode::InputEmpty},
      {"nul.txt", ExitCode::FormatNotSupported},
      {"eof.txt", ExitCode::FormatNotSupported},
      {"eof-inside.txt", ExitCode::FormatNotSupported},
      {"eof-block.txt", ExitCode::FormatNotSupported},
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

// Into UTF-8 and out of it, the text crosses the pieces the pass reads and
// writes at every alignment: a character cut between two reads, the end
// mark after a full block.
TEST_F(RecodePassTest, Utf8AcrossBlocks) {
  const std::string prose =
      "Вечером пошёл снег, дети вышли во двор ╔═╗ лепить снеговика.\r\n";
  const std::string dos = cp866_from_utf8(prose);
  struct Case {
    const char* name;
    bool to_utf8;
    Direction direction;
    std::string line, output_line;
  } cases[] = {
      {"866 into UTF-8", true, Direction::DosToWin, dos, prose},
      {"UTF-8 into 866", false, Direction::WinToDos, prose, dos},
  };
  for (const Case& c : cases) {
    for (size_t lead : {0, 1, 2, 3, 5}) {
      for (size_t copies : {700, 1100, 2300}) {
        for (const char* mark : {"", "\x1a"}) {
          SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(lead) +
                       " ASCII, " + std::to_string(copies) + " lines" +
                       (*mark ? ", marked" : ""));
          std::string text = std::string(lead, 'x');
          std::string expected = text;
          for (size_t i = 0; i < copies; ++i) {
            text += c.line;
            expected += c.output_line;
          }
          text += mark;
          expected += mark;
          dir_.write("in.txt", text);
          RunOptions options;
          options.input_path = "in.txt";
          options.output_path = "out.txt";
          options.to_utf8 = c.to_utf8;
          options.direction = c.direction;
          RecodedFile recoded;
          ASSERT_EQ(ExitCode::Success, recode_pass(options, &recoded).code);
          platform::close_file(recoded.temp);
          EXPECT_EQ(copies, recoded.line_count);
          EXPECT_TRUE(expected == dir_.read(recoded.temp_name));
          platform::remove_file(recoded.temp_name);
        }
      }
    }
  }
}

TEST(RecodingTimeTest, ShowsMillisecondsAndNeverZero) {
  EXPECT_EQ("0.001", recoding_time(5000, 5000));
  EXPECT_EQ("0.002", recoding_time(5000, 5001));
  EXPECT_EQ("1.234", recoding_time(5000, 6233));
  EXPECT_EQ("61.000", recoding_time(0, 60999));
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
