#include "convert/block_writer.h"

#include <system_error>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// How much is written before the disk is asked to start on it.
const uint64_t kWritebackStep = 8 * 1024 * 1024;

// Up to this size the reader writes its blocks itself.
const uint64_t kThreadlessSize = 4 * kWriterBlockSize;

// About as long as a block takes to read and recode: the other side is
// often just that far from done, and sleeping costs more.
const int kSpins = 2000;

void pause_briefly() {
#if defined(__i386__) || defined(__x86_64__)
  _mm_pause();
#endif
}

// Waits until `ready` holds: spins first, then sleeps until woken.  The
// flag is set before the last look, and a waker looks at the flag after
// changing what `ready` sees, so one of the two always notices the other.
template <typename Ready>
void wait_until(BlockWriter* writer, Sleeper* sleeper, Ready ready) {
  for (int i = 0; i < kSpins; ++i) {
    if (ready())
      return;
    pause_briefly();
  }
  std::unique_lock<std::mutex> lock(writer->mutex);
  sleeper->asleep = true;
  while (!ready())
    sleeper->wake.wait(lock);
  sleeper->asleep = false;
}

void wake(BlockWriter* writer, Sleeper* sleeper) {
  if (!sleeper->asleep)
    return;
  std::lock_guard<std::mutex> lock(writer->mutex);
  sleeper->wake.notify_one();
}

uint64_t blocks_waiting(const BlockWriter* writer) {
  return writer->handed - writer->taken;
}

// False when the write failed: the file is then incomplete.
bool write_block(BlockWriter* writer, const unsigned char* data, size_t size) {
  if (!platform::write_file(writer->file, data, size))
    return false;
  writer->written += size;
  if (writer->write_back &&
      writer->written - writer->written_back >= kWritebackStep) {
    platform::start_writeback(writer->file, writer->written_back,
                              writer->written - writer->written_back);
    writer->written_back = writer->written;
  }
  return true;
}

void write_until_finished(BlockWriter* writer) {
  for (;;) {
    // Read in this order: once `finished` is seen, every block handed
    // over before it is counted in `handed`.
    bool finished = writer->finished;
    uint64_t next = writer->taken;
    if (writer->handed == next) {
      if (finished)
        return;
      wait_until(writer, &writer->writer_side, [writer] {
        return blocks_waiting(writer) >= kWakeBatch || writer->finished;
      });
      continue;
    }
    int index = static_cast<int>(next % kWriterBlocks);
    // Once a write has failed the file is lost anyway: the rest is only
    // taken off the ring.
    if (!writer->failed && !write_block(writer, writer->blocks[index].get(),
                                        writer->sizes[index])) {
      writer->failed = true;
      writer->taken = next + 1;
      wake(writer, &writer->reader);
      continue;
    }
    writer->taken = next + 1;
    if (kWriterBlocks - blocks_waiting(writer) >= kWakeBatch)
      wake(writer, &writer->reader);
  }
}

}  // namespace

void start_writer(BlockWriter* writer, platform::FileHandle file,
                  bool write_back, uint64_t expected) {
  writer->file = file;
  writer->write_back = write_back;
  for (std::unique_ptr<unsigned char[]>& block : writer->blocks)
    block.reset(new unsigned char[kWriterBlockSize]);
  if (expected <= kThreadlessSize)
    return;
  // Started with interrupts held, the thread keeps them held for good:
  // they always reach the main thread, which holds them itself while a
  // file changes its name.
  platform::hold_interrupts();
  try {
    writer->thread = std::thread(write_until_finished, writer);
    writer->threaded = true;
  } catch (const std::system_error&) {
    writer->threaded = false;
  }
  platform::release_interrupts();
}

unsigned char* free_block(BlockWriter* writer) {
  if (blocks_waiting(writer) >= static_cast<uint64_t>(kWriterBlocks)) {
    wait_until(writer, &writer->reader, [writer] {
      return writer->failed ||
             kWriterBlocks - blocks_waiting(writer) >= kWakeBatch;
    });
  }
  if (writer->failed)
    return nullptr;
  return writer->blocks[writer->handed % kWriterBlocks].get();
}

void hand_over(BlockWriter* writer, size_t size) {
  uint64_t index = writer->handed % kWriterBlocks;
  writer->sizes[index] = size;
  if (!writer->threaded) {
    if (!write_block(writer, writer->blocks[index].get(), size))
      writer->failed = true;
    writer->taken = writer->handed + 1;
    writer->handed = writer->handed + 1;
    return;
  }
  writer->handed = writer->handed + 1;
  if (blocks_waiting(writer) >= kWakeBatch)
    wake(writer, &writer->writer_side);
}

bool finish_writer(BlockWriter* writer) {
  if (writer->threaded) {
    writer->finished = true;
    wake(writer, &writer->writer_side);
    writer->thread.join();
    writer->threaded = false;
  }
  return !writer->failed;
}
