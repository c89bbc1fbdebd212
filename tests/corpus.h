// What the programs that measure kirtran on a corpus of real texts share
// (tests/corpus/build.sh makes the corpus): the texts' names, their
// Cyrillic letters, and figures counted by the letters' number.
#ifndef KIRTRAN_TESTS_CORPUS_H_
#define KIRTRAN_TESTS_CORPUS_H_

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// A whole file, in one read; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes;
  if (!in)
    return bytes;
  bytes.resize(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// The names of the texts (*.txt) in `dir`, sorted.
inline std::vector<std::string> text_names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr)
    return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
      names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

enum class Letters { All, Both, Russian };

// Code points U+0400-U+04FF; or only those 866 and 1251 both have (not
// І і Ґ ґ, which 866 lacks); or only Russian ones (KOI8-R has no other).
inline size_t cyrillic_letters(const std::string& utf8,
                               Letters which = Letters::All) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c != 0xD0 && c != 0xD1 && c != 0xD2 && c != 0xD3)
      continue;
    unsigned code = ((c & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu);
    if ((static_cast<unsigned char>(utf8[i + 1]) & 0xC0) != 0x80)
      continue;
    bool russian =
        (code >= 0x410 && code <= 0x44F) || code == 0x401 || code == 0x451;
    if (which == Letters::Russian && !russian)
      continue;
    if (which == Letters::Both &&
        (code == 0x406 || code == 0x456 || code == 0x490 || code == 0x491))
      continue;
    ++n;
  }
  return n;
}

const int kBands = 4;
const char* const kBandNames[kBands] = {"<10", "10-49", "50-99", "100+"};

inline int band_of(size_t letters) {
  return letters < 10 ? 0 : letters < 50 ? 1 : letters < 100 ? 2 : 3;
}

// One measure, counted by band: how many of how many met it.
struct Measure {
  const char* name;
  // The least share that meets the target in each band (-1: not held).
  double target[kBands];
  size_t met[kBands] = {};
  size_t all[kBands] = {};

  void add(size_t letters, bool ok) {
    int b = band_of(letters);
    ++all[b];
    met[b] += ok;
  }
  bool print() const {
    bool ok = true;
    std::printf("  %-34s", name);
    for (int b = 0; b < kBands; ++b) {
      std::printf("  %s: %zu/%zu", kBandNames[b], met[b], all[b]);
      if (target[b] >= 0 && all[b] > 0 &&
          static_cast<double>(met[b]) < target[b] * static_cast<double>(all[b]))
        ok = false;
    }
    std::printf("%s\n", ok ? "" : "  << TARGET MISSED");
    return ok;
  }
};

#endif  // KIRTRAN_TESTS_CORPUS_H_
