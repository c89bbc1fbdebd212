// The tiers of encode_utf8 and decode_utf8 one at a time, for the tests.
// The passes run them widest first, each taking over where the one before
// stopped; a tier alone here is followed by the byte loop over what it
// leaves, so each must give exactly what the byte loop gives alone: the
// same bytes, the same stop at the same place, the same counts.
#ifndef KIRTRAN_CONVERT_UTF8_TIERS_H_
#define KIRTRAN_CONVERT_UTF8_TIERS_H_

#include <cstddef>
#include <cstdint>

#include "convert/block_tiers.h"
#include "convert/utf8.h"

// Whether this build has the tier's UTF-8 loops and this processor can
// run them.
bool utf8_tier_available(RecodeTier tier);

// encode_utf8 and decode_utf8 with one tier, then the byte loop; a tier
// not available gives the byte loop alone.
Utf8Pass encode_utf8_with_tier(RecodeTier tier, Page page,
                               const unsigned char* in, size_t size,
                               unsigned char* out, uint64_t* line_feeds);
Utf8Pass decode_utf8_with_tier(RecodeTier tier, Page page,
                               const unsigned char* in, size_t size,
                               unsigned char* out, uint64_t* line_feeds,
                               uint64_t* lookalikes);

#endif  // KIRTRAN_CONVERT_UTF8_TIERS_H_
