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

enum class RecodeTier { Avx512, Avx2, Sse2, Bytes };

// Whether this build has the tier and this processor can run it.
bool tier_available(RecodeTier tier);

// The bytes the tier takes a step: 64, 32, 16 or 1.
size_t tier_step(RecodeTier tier);

// Runs one tier alone over `data`, gathering the judgement's clues or not
// (recode_block does while its first look is open).  Returns how many
// bytes it checked and recoded; `previous` is the byte before `data` on
// the way in and the last byte taken on the way out, and `line_feeds`
// grows by those taken.
size_t recode_with_tier(RecodeTier tier, Direction direction, bool judging,
                        unsigned char* data, size_t size,
                        unsigned char* previous, uint64_t* line_feeds);

#endif  // KIRTRAN_CONVERT_BLOCK_TIERS_H_
