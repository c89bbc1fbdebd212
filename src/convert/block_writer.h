// Writing recoded blocks on a second thread.
//
// Writing a big file costs the system about as much as reading and
// recoding it; on a thread of its own it overlaps them, and a run takes
// little longer than a plain copy.  Blocks pass through a small ring, so
// memory stays the same whatever the file's size.
#ifndef KIRTRAN_CONVERT_BLOCK_WRITER_H_
#define KIRTRAN_CONVERT_BLOCK_WRITER_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

// Small enough that a block is still in the cache when it is written.
const size_t kWriterBlockSize = 64 * 1024;
const int kWriterBlocks = 4;

struct BlockWriter {
  platform::FileHandle file = platform::kNoFile;
  bool write_back = false;  // ask the disk to start as the file grows

  std::vector<unsigned char> blocks[kWriterBlocks];
  size_t sizes[kWriterBlocks] = {};
  int next_free = 0;     // the block the reader fills next
  int next_written = 0;  // the block the writer writes next

  std::mutex mutex;
  std::condition_variable changed;
  int full = 0;           // blocks handed over and not yet written
  bool finished = false;  // no more blocks will come
  bool failed = false;    // a write failed; the file is incomplete

  bool threaded = false;
  std::thread thread;
  uint64_t written = 0;
  uint64_t written_back = 0;
};

// Starts writing to `file`.  Where no thread can be started, blocks are
// written as they are handed over.
void start_writer(BlockWriter* writer, platform::FileHandle file,
                  bool write_back);

// A block to fill, once one is free; null when writing has failed.
unsigned char* free_block(BlockWriter* writer);

// Hands the block from free_block over, holding `size` bytes.
void hand_over(BlockWriter* writer, size_t size);

// Waits until every block handed over is written; false if any write
// failed.
bool finish_writer(BlockWriter* writer);

#endif  // KIRTRAN_CONVERT_BLOCK_WRITER_H_
