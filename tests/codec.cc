/*
 * Converts strings between UTF-8 and the single-byte code pages CP866, CP1251 and KOI8-R through
 * one iconv helper; each public function only names its pair of encodings.
 */
#include "codec.h"

#include <iconv.h>
#include <stdlib.h>

namespace {

std::string convert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    abort();
  // Room for four output bytes per input byte, plus slack; whatever stays unused is cut off before
  // returning.
  std::string out(in.size() * 4 + 16, '\0');
  char* source = const_cast<char*>(in.data());
  size_t source_left = in.size();
  char* target = &out[0];
  size_t target_left = out.size();
  while (source_left > 0 && iconv(cd, &source, &source_left, &target,
                                  &target_left) == static_cast<size_t>(-1)) {
    // A byte or character the other side lacks shows as "?".
    *target++ = '?';
    --target_left;
    // Skipping one input byte lets iconv resume just past the sequence it stopped on.
    ++source;
    --source_left;
  }
  iconv_close(cd);
  out.resize(out.size() - target_left);
  return out;
}

}  // namespace

std::string utf8_from_866(const std::string& bytes) {
  return convert("UTF-8", "CP866", bytes);
}

std::string utf8_from_1251(const std::string& bytes) {
  return convert("UTF-8", "CP1251", bytes);
}

std::string cp866_from_utf8(const std::string& text) {
  return convert("CP866", "UTF-8", text);
}

std::string koi8r_from_utf8(const std::string& text) {
  return convert("KOI8-R", "UTF-8", text);
}
