// The last stage: the question, the temporary file in the output's place,
// and the report.
#ifndef KIRTRAN_CONVERT_REPLACE_H_
#define KIRTRAN_CONVERT_REPLACE_H_

#include <string>

#include "console/console.h"
#include "convert/recode.h"
#include "driver/exit_code.h"
#include "driver/options.h"

// Asks before an existing output is replaced (unless "/off"), moves the
// temporary file into the output's place in one step and reports.  Ends
// with success (replaced or refused), 807 or 809; the temporary file is
// gone afterwards.  On failure the output is as it was, but for one
// case: the new text is in place and its directory could not be flushed
// (807), so it may not outlive a power cut.  Success is reported only
// once the text and its name are on the disk.
Outcome replace_output(const Console& console, const RunOptions& options,
                       const std::string& display_name, RecodedFile* recoded);

#endif  // KIRTRAN_CONVERT_REPLACE_H_
