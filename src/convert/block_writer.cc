#include "convert/block_writer.h"

#include <system_error>

namespace {

// How much is written before the disk is asked to start on it.
const uint64_t kWritebackStep = 8 * 1024 * 1024;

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
  std::unique_lock<std::mutex> lock(writer->mutex);
  for (;;) {
    writer->changed.wait(
        lock, [writer] { return writer->full > 0 || writer->finished; });
    if (writer->full == 0)
      return;
    int index = writer->next_written;
    bool skip = writer->failed;
    lock.unlock();
    // Once a write has failed the file is lost anyway: the rest is only
    // taken off the ring, so the reader never waits for a free block.
    bool ok = skip || write_block(writer, writer->blocks[index].data(),
                                  writer->sizes[index]);
    lock.lock();
    writer->failed = !ok || writer->failed;
    writer->next_written = (index + 1) % kWriterBlocks;
    --writer->full;
    writer->changed.notify_all();
  }
}

}  // namespace

void start_writer(BlockWriter* writer, platform::FileHandle file,
                  bool write_back) {
  writer->file = file;
  writer->write_back = write_back;
  for (std::vector<unsigned char>& block : writer->blocks)
    block.resize(kWriterBlockSize);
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
  std::unique_lock<std::mutex> lock(writer->mutex);
  writer->changed.wait(lock, [writer] { return writer->full < kWriterBlocks; });
  if (writer->failed)
    return nullptr;
  return writer->blocks[writer->next_free].data();
}

void hand_over(BlockWriter* writer, size_t size) {
  int index = writer->next_free;
  writer->next_free = (index + 1) % kWriterBlocks;
  if (!writer->threaded) {
    if (!write_block(writer, writer->blocks[index].data(), size))
      writer->failed = true;
    return;
  }
  std::lock_guard<std::mutex> lock(writer->mutex);
  writer->sizes[index] = size;
  ++writer->full;
  writer->changed.notify_all();
}

bool finish_writer(BlockWriter* writer) {
  if (writer->threaded) {
    {
      std::lock_guard<std::mutex> lock(writer->mutex);
      writer->finished = true;
      writer->changed.notify_all();
    }
    writer->thread.join();
    writer->threaded = false;
  }
  return !writer->failed;
}
