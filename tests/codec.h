// Text between UTF-8 and code page 866, by the C library's iconv, for
// tests that write their texts as UTF-8.
#ifndef KIRTRAN_TESTS_CODEC_H_
#define KIRTRAN_TESTS_CODEC_H_

#include <string>

// Code page 866 bytes as UTF-8, and back.  A character the other side
// lacks shows as "?".
std::string utf8_from_866(const std::string& bytes);
std::string cp866_from_utf8(const std::string& text);

#endif  // KIRTRAN_TESTS_CODEC_H_
