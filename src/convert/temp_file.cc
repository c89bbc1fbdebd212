#include "convert/temp_file.h"

#include <cstdio>
#include <random>

#include "convert/paths.h"

namespace {

// How many names are tried before giving up.
const int kTempNameTries = 10;

// The name for candidate `number` (below 10000) in `directory`.
std::string temp_name(const std::string& directory, unsigned number) {
  char name[16];
  std::snprintf(name, sizeof name, "ktr%04u.tmp", number % 10000);
  return join_path(directory, name, platform::kPathSeparators);
}

}  // namespace

bool create_temp_file(const std::string& directory, std::string* name,
                      platform::FileHandle* file) {
  std::mt19937 generator(platform::random_seed());
  for (int i = 0; i < kTempNameTries; ++i) {
    std::string candidate = temp_name(directory, generator() % 10000);
    // Held so that an interrupt cannot fall between creating the file and
    // registering it for removal.
    platform::hold_interrupts();
    platform::CreateResult result = platform::create_new_file(candidate, file);
    if (result == platform::CreateResult::Created)
      platform::guard_file(candidate);
    platform::release_interrupts();
    if (result == platform::CreateResult::Created) {
      *name = candidate;
      return true;
    }
    if (result == platform::CreateResult::Failed)
      return false;
  }
  return false;
}

void discard_temp_file(const std::string& name, platform::FileHandle* file) {
  if (*file != platform::kNoFile) {
    platform::close_file(*file);
    *file = platform::kNoFile;
  }
  if (name.empty())
    return;
  // One more try: a file of ours left behind is worse than a second call.
  if (!platform::remove_file(name))
    platform::remove_file(name);
  platform::unguard_file(name);
}
