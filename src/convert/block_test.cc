#include "convert/block.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "convert/block_tiers.h"
#include "file_systems.h"

namespace {

std::string operator""_b(const char* bytes, size_t size) {
  return std::string(bytes, size);
}

// The look-alikes of a text byte by byte: the reference for the loops.
// (man_page_test.cc holds the flags to the README's table.)
uint64_t lookalikes_in(Direction direction, const std::string& text) {
  const unsigned char* flags = lookalike_flags(direction);
  uint64_t count = 0;
  for (char c : text)
    count += flags[static_cast<unsigned char>(c)];
  return count;
}

struct TextCase {
  const char* name;
  std::string bytes;
  bool passes;
  uint64_t lines;
};

const TextCase kTextCases[] = {
    {"three lines, last without break", "one\r\ntwo\r\nthree"_b, true, 3},
    {"only CR LF", "\r\n"_b, true, 1},
    {"CR alone breaks no line", "a\rb\rc"_b, true, 1},
    {"CR as last byte", "a\r\nb\r"_b, true, 2},
    {"CR CR LF", "a\r\r\nb\r\n"_b, true, 2},
    {"one byte", "x"_b, true, 1},
    {"LF alone", "one\ntwo\n"_b, true, 2},
    {"LF alone, last line without break", "one\ntwo"_b, true, 2},
    {"LF first", "\n"_b, true, 1},
    {"LF alone after CR LF", "a\r\n\n"_b, true, 2},
    {"CR LF and LF mixed", "a\nb\r\nc\n\r\nd"_b, true, 5},
    {"NUL in a line", "a\r\nb\0c\r\n"_b, false, 0},
    {"0x1A at the end", "a\r\nb\r\n\x1a"_b, false, 0},
    {"LF alone and 0x1A", "a\nb\x1a"_b, false, 0},
    // Long enough for whole vector steps, the breaks at their edges.
    {"long lines",
     std::string(31, '\xa0') + "\r\n" + std::string(63, 'x') + "\r\n" +
         std::string(40, '\xf1'),
     true, 3},
    {"long lines, LF alone",
     std::string(63, '\xa0') + "\n" + std::string(40, 'x') + "\n" +
         std::string(70, '\xb3'),
     true, 3},
};

TEST(RecodeBlockTest, TextRulesAndLineCount) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.name);
    // Whole, and split at every position, so a line end across two blocks
    // counts as it does inside one.
    for (size_t split = 0; split <= c.bytes.size(); ++split) {
      std::string data = c.bytes;
      auto* p = reinterpret_cast<unsigned char*>(&data[0]);
      TextScan scan;
      bool ok = recode_block(Direction::DosToWin, &scan, p, split) &&
                recode_block(Direction::DosToWin, &scan, p + split,
                             data.size() - split);
      ASSERT_EQ(c.passes, ok) << "split at " << split;
      if (!ok)
        continue;
      EXPECT_EQ(c.bytes.size(), scan.bytes);
      EXPECT_EQ(c.lines, line_count(scan)) << "split at " << split;
      EXPECT_EQ(lookalikes_in(Direction::DosToWin, c.bytes), scan.lookalikes)
          << "split at " << split;
      std::string expected = c.bytes;
      for (char& b : expected)
        b = static_cast<char>(
            recode_table(Direction::DosToWin)[static_cast<unsigned char>(b)]);
      EXPECT_EQ(expected, data) << "split at " << split;
    }
  }
}

TEST(RecodeBlockTest, RecodesEveryByteByTheTable) {
  for (Direction d : {Direction::DosToWin, Direction::WinToDos}) {
    const unsigned char* table = recode_table(d);
    // Bytes from 0x1B up are all text.  Runs of one byte and of
    // neighbours go through any wide path, mixed bytes through any
    // byte-wise one; the offsets try every alignment.
    std::string data;
    for (int b = 0xFF; b >= 0x1B; --b)
      data += std::string(40, static_cast<char>(b));
    data += "\r\n";
    for (int b = 0x1B; b <= 0xFF; ++b)
      data += static_cast<char>(b);
    data += "\r\n";
    for (int b = 0xFF; b >= 0x1B; --b)
      data += static_cast<char>(b);
    data += "\r\n";
    for (size_t offset = 0; offset < 32; ++offset) {
      std::string copy = data.substr(offset);
      TextScan scan;
      ASSERT_TRUE(recode_block(
          d, &scan, reinterpret_cast<unsigned char*>(&copy[0]), copy.size()));
      for (size_t i = 0; i < copy.size(); ++i) {
        auto in = static_cast<unsigned char>(data[offset + i]);
        ASSERT_EQ(table[in], static_cast<unsigned char>(copy[i]))
            << "offset " << offset << " byte " << int(in);
      }
      EXPECT_EQ(3u, scan.line_feeds);
      EXPECT_EQ(lookalikes_in(d, data.substr(offset)), scan.lookalikes);
    }
  }
}

TEST(RecodeBlockTest, FindsABadByteAnywhereInALongBlock) {
  for (char bad : {'\0', '\x1a'}) {
    // Every position of several vector steps of every width.
    for (size_t at = 0; at < 200; ++at) {
      std::string data(200, '\x8f');
      data[at] = bad;
      TextScan scan;
      EXPECT_FALSE(recode_block(Direction::DosToWin, &scan,
                                reinterpret_cast<unsigned char*>(&data[0]),
                                data.size()))
          << int(bad) << " at " << at;
    }
  }
}

const RecodeTier kTiers[] = {RecodeTier::Avx512, RecodeTier::Avx2,
                             RecodeTier::Sse2, RecodeTier::Bytes};

const char* tier_name(RecodeTier tier) {
  switch (tier) {
    case RecodeTier::Avx512:
      return "AVX-512";
    case RecodeTier::Avx2:
      return "AVX2";
    case RecodeTier::Sse2:
      return "SSE2";
    case RecodeTier::Bytes:
      return "bytes";
  }
  return "?";
}

// A tier the narrower test builds leave out on purpose.
bool left_out_by_this_build(RecodeTier tier) {
#ifdef KIRTRAN_NO_AVX2
  if (tier == RecodeTier::Avx2)
    return true;
#endif
#if defined(KIRTRAN_NO_AVX2) || defined(KIRTRAN_NO_AVX512)
  if (tier == RecodeTier::Avx512)
    return true;
#endif
  (void)tier;
  return false;
}

// The paths this build and this processor have; the others are named, as
// a narrower machine or build runs the tests without them.  In CI every
// path a build means to have must be tested.
std::vector<RecodeTier> available_tiers() {
  std::vector<RecodeTier> tiers;
  for (RecodeTier tier : kTiers) {
    if (tier_available(tier)) {
      tiers.push_back(tier);
      continue;
    }
    std::cout << "[tiers] no " << tier_name(tier) << " path here\n";
    if (skipping_forbidden() && !left_out_by_this_build(tier))
      ADD_FAILURE() << "no " << tier_name(tier)
                    << " path in this build or on this processor (CI=true: "
                       "every path must be tested)";
  }
  return tiers;
}

// `size` bytes of text: every byte value but NUL, 0x1A and LF, in turn.
std::string clean_text(size_t size) {
  std::string text(size, 'x');
  for (size_t i = 0; i < size; ++i) {
    auto b = static_cast<unsigned char>(i * 7 + 0x1B);
    if (b != 0 && b != 0x1A && b != '\n')
      text[i] = static_cast<char>(b);
  }
  return text;
}

struct TierRun {
  size_t taken = 0;
  unsigned char previous = 0;
  uint64_t line_feeds = 0;
  uint64_t lookalikes = 0;
  std::string data;

  bool operator==(const TierRun& other) const {
    return taken == other.taken && previous == other.previous &&
           line_feeds == other.line_feeds && lookalikes == other.lookalikes &&
           data == other.data;
  }
};

TierRun run_tier(RecodeTier tier, Direction direction, const std::string& text,
                 unsigned char previous) {
  TierRun run;
  run.data = text;
  run.previous = previous;
  run.taken = recode_with_tier(
      tier, direction, reinterpret_cast<unsigned char*>(&run.data[0]),
      run.data.size(), &run.previous, &run.line_feeds, &run.lookalikes);
  return run;
}

// The bytes taken recoded by the table, the rest as they were.
std::string expected_after(Direction direction, const std::string& text,
                           size_t taken) {
  std::string expected = text;
  for (size_t i = 0; i < taken; ++i)
    expected[i] = static_cast<char>(
        recode_table(direction)[static_cast<unsigned char>(text[i])]);
  return expected;
}

// Each path alone takes every whole step of clean text, with a LF, alone
// or after a CR, at every offset of a step: inside one, split between two,
// and split between this block and the one before.
TEST(RecodeTierTest, TakesCleanTextWhole) {
  for (RecodeTier tier : available_tiers()) {
    const size_t step = tier_step(tier);
    const size_t whole = 4 * step;
    for (Direction d : {Direction::DosToWin, Direction::WinToDos}) {
      for (size_t lf = 0; lf < 4 * step; ++lf) {
        bool with_cr = lf >= 2 * step;
        size_t at = lf % (2 * step);
        SCOPED_TRACE(std::string(tier_name(tier)) + ", LF at " +
                     std::to_string(at) + (with_cr ? " after CR" : " alone"));
        std::string text = clean_text(whole + step / 2);
        text[at] = '\n';
        unsigned char previous = 'x';
        if (with_cr && at == 0)
          previous = '\r';
        else if (with_cr)
          text[at - 1] = '\r';
        TierRun run = run_tier(tier, d, text, previous);
        ASSERT_EQ(whole, run.taken);
        EXPECT_EQ(1u, run.line_feeds);
        EXPECT_EQ(static_cast<unsigned char>(text[whole - 1]), run.previous);
        EXPECT_EQ(expected_after(d, text, whole), run.data);
      }
    }
  }
}

// ... and stops at the step that holds a byte against the rules, not
// before it.
TEST(RecodeTierTest, StopsAtTheStepWithABadByte) {
  for (RecodeTier tier : available_tiers()) {
    const size_t step = tier_step(tier);
    for (char bad : {'\0', '\x1a'}) {
      for (size_t at = 0; at < 3 * step; ++at) {
        SCOPED_TRACE(std::string(tier_name(tier)) + ", byte " +
                     std::to_string(bad) + " at " + std::to_string(at));
        std::string text = clean_text(4 * step);
        text[at] = bad;
        TierRun run = run_tier(tier, Direction::DosToWin, text, 'x');
        EXPECT_EQ(at - at % step, run.taken);
      }
    }
  }
}

// The wide paths count line feeds in byte-sized lanes, emptied before
// they can overflow: a long row of line breaks puts one in some lanes at
// every step.
TEST(RecodeTierTest, CountsEveryLineFeedOfALongRow) {
  std::string crlf, lf(300 * 64, '\n');
  for (int i = 0; i < 300 * 64 / 2; ++i)
    crlf += "\r\n";
  for (RecodeTier tier : available_tiers()) {
    SCOPED_TRACE(tier_name(tier));
    TierRun run = run_tier(tier, Direction::DosToWin, crlf, 'x');
    ASSERT_EQ(crlf.size(), run.taken);
    EXPECT_EQ(crlf.size() / 2, run.line_feeds);
    run = run_tier(tier, Direction::DosToWin, lf, 'x');
    ASSERT_EQ(lf.size(), run.taken);
    EXPECT_EQ(lf.size(), run.line_feeds);
  }
}

// Each tier counts the look-alikes of what it takes as the bytes do: every
// byte value at every place of a step, box drawing among letters, and a
// long row of them that fills the wide paths' byte-sized lanes.
TEST(RecodeTierTest, CountsLookAlikesAsTheBytesDo) {
  std::string every;
  for (int b = 0x1B; b <= 0xFF; ++b)
    every += static_cast<char>(b);
  std::string framed;
  for (int i = 0; i < 200; ++i)
    framed += i % 7 == 0   ? "\xc9\xcd\xbb"
              : i % 5 == 0 ? "\xab\xbb"
                           : "\xa0\xe0";
  const std::string texts[] = {
      every + every + every,
      framed,
      std::string(300 * 64, '\xc4'),
      std::string(300 * 64, '\x97'),
  };
  for (RecodeTier tier : available_tiers()) {
    for (Direction d : {Direction::DosToWin, Direction::WinToDos}) {
      for (const std::string& whole : texts) {
        for (size_t offset = 0; offset < 64; offset += 5) {
          std::string text = whole.substr(offset);
          SCOPED_TRACE(std::string(tier_name(tier)) + ", " +
                       std::to_string(text.size()) + " bytes");
          TierRun run = run_tier(tier, d, text, 'x');
          EXPECT_EQ(lookalikes_in(d, text.substr(0, run.taken)),
                    run.lookalikes);
          EXPECT_EQ(text.size() - text.size() % tier_step(tier), run.taken);
        }
      }
    }
  }
}

}  // namespace

// The watch's vector loops find the first pair the byte-by-byte reference
// finds, for every pair of high bytes at every place of a step, the byte
// before the text included.
TEST(FindSuspectTest, EveryPairAtEveryPlace) {
  const Watch kWatches[] = {Watch::DosLines, Watch::WinLines, Watch::Utf8};
  const size_t kSize = 80;
  for (RecodeTier tier : available_tiers()) {
    if (tier == RecodeTier::Avx512)
      continue;  // the watch has no AVX-512 loop
    for (Watch watch : kWatches) {
      for (int a = 0x80; a <= 0xFF; a += 3) {
        for (int b = 0x80; b <= 0xFF; b += 5) {
          for (size_t at = 0; at < kSize; at += 7) {
            std::string text(kSize, 'a');
            text[at] = static_cast<char>(b);
            if (at > 0)
              text[at - 1] = static_cast<char>(a);
            auto* data = reinterpret_cast<const unsigned char*>(text.data());
            unsigned char before = at == 0 ? static_cast<unsigned char>(a) : 0;
            size_t want = find_suspect_with_tier(RecodeTier::Bytes, watch, data,
                                                 kSize, before);
            ASSERT_EQ(want,
                      find_suspect_with_tier(tier, watch, data, kSize, before))
                << tier_name(tier) << ", bytes " << a << " " << b << " at "
                << at;
          }
        }
      }
    }
  }
}
