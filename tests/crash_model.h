// What the disk may hold after a power cut at any moment of a run,
// computed from the file calls the run made (as strace recorded them).
//
// The persistence model, after ext4 mounted with data=ordered and delayed
// allocation, taken at its weakest promise:
//
// 1. Data written to a file and not flushed may be lost wholly or in part,
//    4 KiB block by block: after a crash each block holds what it held at
//    the file's last flush (nothing, for a block never flushed) or what any
//    later write left in it.  That holds even where a later rename of the
//    file has reached the disk: no rename or close flushes data.
// 2. Directory operations (create, rename, unlink) of one file system reach
//    the disk in the order they were made: the disk holds those of some
//    first part of that sequence, possibly none of them.
// 3. A successful fsync or fdatasync of a file makes its data written so
//    far durable; it does nothing for its name.
// 4. A successful fsync of a directory makes durable every operation so
//    far that created, removed or renamed a name into it, and by rule 2
//    every one before them.  A rename into another directory is made
//    durable by that directory's flush only.
// 5. File systems are independent: each has its own order and flushes.
// 6. A successful syncfs, through a descriptor of any file or directory on
//    a file system, makes everything done on that file system so far
//    durable: the data of its files and all its directory operations.
//
// A crash may come after any call.  The states of the disk at a crash are
// every choice the rules leave open: how far each file system's directory
// operations got, and what each block of the files under the names that
// are checked holds.  Each state is checked: the output's name holds the
// old text or the new text whole (or, for a new output, nothing yet); the
// input and every other file that was there are unchanged; no more than
// one temporary file ("ktrNNNN.tmp") is left in a directory; and once the
// success report has been written, the output holds the new text.
//
// Calls the model does not know how to judge (writing into a file that was
// there before, truncating, linking, ...) are reported as problems, never
// passed over.
#ifndef KIRTRAN_TESTS_CRASH_MODEL_H_
#define KIRTRAN_TESTS_CRASH_MODEL_H_

#include <map>
#include <string>
#include <vector>

#include "strace_log.h"

// The files as they were before the run, and what to check.
struct CrashSetting {
  std::string cwd;  // absolute; relative names in the log start here
  // Directories where a file system other than the current one's starts.
  std::vector<std::string> other_file_systems;
  std::vector<std::string> files;            // absolute paths
  std::map<std::string, std::string> links;  // absolute path -> target
  std::string input, output;                 // absolute, links followed
  // Bytes of the first write to standard output that is the success
  // report.
  std::string success_text;
};

struct CrashReport {
  long long crash_points = 0;  // calls a crash was put after, and the start
  long long states = 0;        // disk states checked
  long long bad_states = 0;
  // Whether the success report was seen in the calls: without it no state
  // is checked as one after success.
  bool success_reported = false;
  // Each kind of bad state once, with the first call it followed and how
  // many states were of that kind; and calls the model cannot judge.
  std::vector<std::string> problems;
};

const size_t kCrashBlockSize = 4096;

CrashReport explore_crash_states(const CrashSetting& setting,
                                 const std::vector<SysCall>& calls);

#endif  // KIRTRAN_TESTS_CRASH_MODEL_H_
