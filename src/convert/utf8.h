// Recoding between code page 866 or 1251 and UTF-8: the hot loops of a
// run whose output differs in size from its input.
//
// Both work from one buffer into another, a block at a time, and check
// the text rules on the way (no NUL, no 0x1A; a line ends at each LF).
// A Cyrillic letter is two bytes of UTF-8 and a box-drawing sign three,
// so a block of `size` bytes of 866 or 1251 needs up to 3 × `size`
// bytes of room; UTF-8 never grows when it is decoded.
#ifndef KIRTRAN_CONVERT_UTF8_H_
#define KIRTRAN_CONVERT_UTF8_H_

#include <cstddef>
#include <cstdint>

#include "convert/judge.h"

// The most bytes of UTF-8 one byte of 866 or 1251 becomes.
const size_t kMaxUtf8Bytes = 3;

// Why a pass over a block stopped.
enum class Utf8Stop {
  End,         // every byte was taken
  Nul,         // at a NUL byte
  EofMark,     // at a 0x1A byte
  Cut,         // decoding: a sequence runs past the end of the block
  Invalid,     // decoding: bytes that are no UTF-8
  NoSuchChar,  // decoding: a character neither code page has
};

struct Utf8Pass {
  size_t taken = 0;    // input bytes done; the stop lies at in[taken]
  size_t written = 0;  // output bytes
  Utf8Stop stop = Utf8Stop::End;
  uint32_t code_point = 0;  // the character of a NoSuchChar stop
};

// The character each byte of `page` (Dos or Win) is, as Windows reads the
// code page; 1251's one unassigned byte, 0x98, is U+0098, as there.
const uint32_t* page_characters(Page page);

// Recodes `size` bytes of text in `page` (Dos or Win) into UTF-8, from
// `in` into `out`, which has room for kMaxUtf8Bytes × `size` bytes and
// does not overlap `in`.  Stops before a NUL or a 0x1A.  `line_feeds`
// grows by the line feeds taken.
Utf8Pass encode_utf8(Page page, const unsigned char* in, size_t size,
                     unsigned char* out, uint64_t* line_feeds);

// Recodes `size` bytes of UTF-8 into `page` (Dos or Win), from `in` into
// `out`, which has room for `size` bytes and does not overlap `in`.  A
// character the page lacks but the other one has becomes the look-alike
// Windows' conversion gives the other page's byte (recode_table), and
// counts in `lookalikes`.  Stops before a NUL, a 0x1A, bytes that are no
// UTF-8 (overlong forms, surrogates, beyond U+10FFFF included), a
// character neither page has, or a sequence the end of `in` cuts;
// `line_feeds` grows by the line feeds taken.
Utf8Pass decode_utf8(Page page, const unsigned char* in, size_t size,
                     unsigned char* out, uint64_t* line_feeds,
                     uint64_t* lookalikes);

#endif  // KIRTRAN_CONVERT_UTF8_H_
