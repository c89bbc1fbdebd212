// Temporary files: "ktr" plus four digits plus ".tmp".
#ifndef KIRTRAN_CONVERT_TEMP_FILE_H_
#define KIRTRAN_CONVERT_TEMP_FILE_H_

#include <string>

#include "platform/platform.h"

// Creates a new temporary file in `directory` ("" for the current one).
// Every existing name counts as taken; the file is registered for removal
// on interrupt before this returns.
bool create_temp_file(const std::string& directory, std::string* name,
                      platform::FileHandle* file);

// Closes (when open) and removes a temporary file of ours; an empty name
// is one that has already become the output.
void discard_temp_file(const std::string& name, platform::FileHandle* file);

#endif  // KIRTRAN_CONVERT_TEMP_FILE_H_
