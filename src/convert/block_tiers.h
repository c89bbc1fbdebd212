// The tiers of recode_block one at a time, for the tests.  recode_block
// runs them widest first, each taking over where the one before stopped,
// so each must keep the same contract (see recode_tiers in block.cc): a
// tier that stops early gives the same text, only slower, and nothing but
// a test of the tier alone notices.
#ifndef KIRTRAN_CONVERT_BLOCK_TIERS_H_
#define KIRTRAN_CONVERT_BLOCK_TIERS_H_

#include <cstddef>
#include <cstdint>

#include "convert/codepage.h"
#include "convert/judge.h"

enum class RecodeTier { Avx512, Avx2, Sse2, Bytes };

// Whether this build has the tier and this processor can run it.
bool tier_available(RecodeTier tier);

// The bytes the tier takes a step: 64, 32, 16 or 1.
size_t tier_step(RecodeTier tier);

// Runs one tier alone over `data`.  Returns how many bytes it checked and
// recoded; `previous` becomes the last byte taken (as it was), and
// `line_feeds` and `lookalikes` grow by those taken.
size_t recode_with_tier(RecodeTier tier, Direction direction,
                        unsigned char* data, size_t size,
                        unsigned char* previous, uint64_t* line_feeds,
                        uint64_t* lookalikes);

// Finds with one tier alone (AVX2, SSE2 or bytes) the first pair of bytes
// that `watch` looks for (suspect_pair), `previous` being the byte before
// `data`: the index of its second byte, or `size`.
size_t find_suspect_with_tier(RecodeTier tier, Watch watch,
                              const unsigned char* data, size_t size,
                              unsigned char previous);

#endif  // KIRTRAN_CONVERT_BLOCK_TIERS_H_
