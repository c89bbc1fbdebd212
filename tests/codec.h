// Text between UTF-8 and code pages 866 and KOI8-R, by the C library's iconv,
// for tests that write their texts as UTF-8.
#ifndef KIRTRAN_TESTS_CODEC_H_
#define KIRTRAN_TESTS_CODEC_H_

#include <string>

// Code page 866 or 1251 bytes as UTF-8, 866 back; UTF-8 as KOI8-R.  A
// character the other side lacks shows as "?" (1251's unassigned 0x98
// too).
std::string utf8_from_866(const std::string& bytes);
std::string utf8_from_1251(const std::string& bytes);
std::string cp866_from_utf8(const std::string& text);
std::string koi8r_from_utf8(const std::string& text);

#endif  // KIRTRAN_TESTS_CODEC_H_
