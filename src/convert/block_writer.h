// Writing recoded blocks on a second thread.
//
// Writing a big file costs the system about as much as reading and
// recoding it; on a thread of its own it overlaps them, and a run takes
// little longer than a plain copy.  Blocks pass through a small ring, so
// memory stays the same whatever the file's size.
//
// Waking the other thread costs more than recoding a block, so neither
// side is woken for every block: a side with nothing to do spins briefly,
// then sleeps until a batch of blocks is ready for it (or the input has
// ended, or a write failed).
#ifndef KIRTRAN_CONVERT_BLOCK_WRITER_H_
#define KIRTRAN_CONVERT_BLOCK_WRITER_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/platform.h"

// Small enough that a block is still in the cache when it is written.
const size_t kWriterBlockSize = 64 * 1024;
const int kWriterBlocks = 16;
// A sleeping side is woken once this many blocks wait for it.
const int kWakeBatch = 4;

// One side's way to sleep and be woken.
struct Sleeper {
  std::atomic<bool> asleep{false};
  std::condition_variable wake;
};

struct BlockWriter {
  platform::FileHandle file = platform::kNoFile;
  bool write_back = false;  // ask the disk to start as the file grows

  // Left uninitialised: a small file touches only the memory it uses.
  std::unique_ptr<unsigned char[]> blocks[kWriterBlocks];
  size_t sizes[kWriterBlocks] = {};

  // Counters only ever grow: block n lives in blocks[n % kWriterBlocks].
  std::atomic<uint64_t> handed{0};    // blocks the reader has handed over
  std::atomic<uint64_t> taken{0};     // blocks the writer is done with
  std::atomic<bool> finished{false};  // no more blocks will come
  std::atomic<bool> failed{false};    // a write failed: the file is lost

  std::mutex mutex;  // only for sleeping
  Sleeper reader, writer_side;

  bool threaded = false;
  std::thread thread;
  uint64_t written = 0;
  uint64_t written_back = 0;
};

// Starts writing to `file` the `expected` bytes to come.  A file of a few
// blocks is written as its blocks are handed over: starting a thread
// would cost more than it saves.  So is any file where no thread can be
// started.
void start_writer(BlockWriter* writer, platform::FileHandle file,
                  bool write_back, uint64_t expected);

// A block to fill, once one is free; null as soon as a write has failed.
unsigned char* free_block(BlockWriter* writer);

// Hands the block from free_block over, holding `size` bytes.
void hand_over(BlockWriter* writer, size_t size);

// Waits until every block handed over is written; false if any write
// failed.
bool finish_writer(BlockWriter* writer);

#endif  // KIRTRAN_CONVERT_BLOCK_WRITER_H_
