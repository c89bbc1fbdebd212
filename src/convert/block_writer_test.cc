#include "convert/block_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "temp_dir.h"

namespace {

// Every block a different size and filling, so a block written twice,
// skipped or out of turn shows in the file.
std::string fill_block(unsigned char* block, int n) {
  size_t size = 1 + (static_cast<size_t>(n) * 7919) % kWriterBlockSize;
  memset(block, 'a' + n % 26, size);
  block[0] = static_cast<unsigned char>(n);
  return std::string(reinterpret_cast<char*>(block), size);
}

TEST(BlockWriterTest, WritesEveryBlockInTurn) {
  TempDir dir;
  // Fewer blocks than a batch, exactly a ring, and many rings.
  for (int count : {1, kWakeBatch - 1, kWriterBlocks, 1000}) {
    SCOPED_TRACE(count);
    platform::FileHandle file;
    ASSERT_EQ(platform::CreateResult::Created,
              platform::create_new_file("out", &file));
    BlockWriter writer;
    start_writer(&writer, file, false, uint64_t{kWriterBlockSize} * count);
    std::string expected;
    for (int n = 0; n < count; ++n) {
      unsigned char* block = free_block(&writer);
      ASSERT_NE(nullptr, block);
      std::string bytes = fill_block(block, n);
      expected += bytes;
      hand_over(&writer, bytes.size());
    }
    EXPECT_TRUE(finish_writer(&writer));
    platform::close_file(file);
    EXPECT_TRUE(expected == dir.read("out")) << "the file differs";
    platform::remove_file("out");
  }
}

TEST(BlockWriterTest, AFailedWriteStopsTheReader) {
  TempDir dir;
  dir.write("in", "x");
  // Written by the reader itself, and on the writer's thread.
  for (uint64_t expected : {uint64_t{1}, uint64_t{1} << 30}) {
    SCOPED_TRACE(expected);
    platform::FileHandle file;
    ASSERT_TRUE(platform::open_for_reading("in", &file));  // not writable
    BlockWriter writer;
    start_writer(&writer, file, false, expected);
    int handed = 0;
    while (unsigned char* block = free_block(&writer)) {
      hand_over(&writer, fill_block(block, handed).size());
      ASSERT_LT(++handed, 10 * kWriterBlocks) << "the reader never stopped";
    }
    EXPECT_FALSE(finish_writer(&writer));
    platform::close_file(file);
  }
}

}  // namespace
