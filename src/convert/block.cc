#include "convert/block.h"

#include "convert/block_tiers.h"
#include "convert/judge.h"

#ifdef __SSE2__
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace {

#ifdef __SSE2__
// Most of a Russian text is letters, and each code page keeps them in two
// runs that the other shifts as a whole: 16 bytes of such letters (or
// ASCII) are recoded with a few vector operations instead of 16 lookups.
struct LetterRun {
  unsigned char first;
  unsigned char span;   // last minus first
  unsigned char shift;  // added, modulo 256
};
struct LetterRuns {
  LetterRun a, b;
};
// 866 А-п and р-я; 1251 А-п and р-я.  The tests hold them to the table.
const LetterRuns kDosToWinRuns = {{0x80, 0x2F, 0x40}, {0xE0, 0x0F, 0x10}};
const LetterRuns kWinToDosRuns = {{0xC0, 0x2F, 0xC0}, {0xF0, 0x0F, 0xF0}};

__m128i in_run(__m128i v, const LetterRun& run) {
  __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(run.first)));
  __m128i beyond =
      _mm_subs_epu8(offset, _mm_set1_epi8(static_cast<char>(run.span)));
  return _mm_cmpeq_epi8(beyond, _mm_setzero_si128());
}

uint64_t sum_bytes(__m128i counts) {
  __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  return static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

// Checks and recodes whole 16-byte steps while they hold only text;
// returns where the byte-wise loop must go on, with the byte before it.
// Look-alikes are never letters: they are among the few looked up.
size_t recode_wide(const LetterRuns& runs, const unsigned char* table,
                   const unsigned char* lookalike, unsigned char* data,
                   size_t size, unsigned char* previous, uint64_t* line_feeds,
                   uint64_t* lookalikes) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i eof = _mm_set1_epi8(0x1A);
  const __m128i zero = _mm_setzero_si128();
  const __m128i shift_a = _mm_set1_epi8(static_cast<char>(runs.a.shift));
  const __m128i shift_b = _mm_set1_epi8(static_cast<char>(runs.b.shift));
  // The original bytes of the last step: the last byte taken.
  __m128i before = zero;
  __m128i counts = zero;
  int steps_counted = 0;
  uint64_t replaced = 0;
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    auto* p = reinterpret_cast<__m128i*>(data + i);
    __m128i v = _mm_loadu_si128(p);
    __m128i is_lf = _mm_cmpeq_epi8(v, lf);
    __m128i bad = _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, eof));
    if (_mm_movemask_epi8(bad) != 0)
      break;
    counts = _mm_sub_epi8(counts, is_lf);
    if (++steps_counted == 255) {
      *line_feeds += sum_bytes(counts);
      counts = zero;
      steps_counted = 0;
    }
    before = v;
    if (_mm_movemask_epi8(v) == 0)
      continue;  // ASCII stays as it is
    __m128i a = in_run(v, runs.a);
    __m128i b = in_run(v, runs.b);
    __m128i shift =
        _mm_or_si128(_mm_and_si128(a, shift_a), _mm_and_si128(b, shift_b));
    _mm_storeu_si128(p, _mm_add_epi8(v, shift));
    // The few others (box drawing, Ё, signs) one by one, from the table.
    __m128i ascii = _mm_cmpgt_epi8(v, _mm_set1_epi8(-1));
    unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(
                          _mm_or_si128(_mm_or_si128(a, b), ascii))) &
                      0xFFFF;
    for (; others != 0; others &= others - 1) {
      size_t j = i + static_cast<size_t>(__builtin_ctz(others));
      replaced += lookalike[data[j]];
      data[j] = table[data[j]];
    }
  }
  *line_feeds += sum_bytes(counts);
  *lookalikes += replaced;
  if (i > 0) {
    alignas(16) unsigned char last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), before);
    *previous = last[15];
  }
  return i;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(KIRTRAN_NO_AVX2)
#define KIRTRAN_HAVE_AVX2_PATH 1

// In registers: a trip through memory would stall on every window.  The
// total of 32 byte counters fits in 32 bits, which a 32-bit build has.
__attribute__((target("avx2"))) uint64_t sum_bytes32(__m256i counts) {
  __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums),
                               _mm256_extracti128_si256(sums, 1));
  __m128i total = _mm_add_epi64(half, _mm_unpackhi_epi64(half, half));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(total));
}

// The same checks as recode_wide, 32 bytes a step, and every byte looked
// up in the table by shuffles, 16 entries each.  Doing the same work for
// every step is faster than choosing: the choice is hard to predict in
// text with frames in it.
// The look-alikes are counted from a bit map of the upper half, a bit a
// byte: bits 3 to 6 pick its byte, bits 0 to 2 the bit in it.
__attribute__((target("avx2"))) size_t recode_wide_avx2(
    const unsigned char* table, const unsigned char* lookalike,
    unsigned char* data, size_t size, unsigned char* previous,
    uint64_t* line_feeds, uint64_t* lookalikes) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i eof = _mm256_set1_epi8(0x1A);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  __m256i upper[8];
  for (int k = 0; k < 8; ++k) {
    upper[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(
        reinterpret_cast<const __m128i*>(table + 128 + 16 * k)));
  }
  alignas(16) unsigned char map[16] = {};
  for (int k = 0; k < 128; ++k)
    map[k >> 3] |= static_cast<unsigned char>(lookalike[128 + k] << (k & 7));
  const __m256i bit_map = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(map)));
  const __m256i bit_of = _mm256_setr_epi8(
      1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8,
      16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i seven = _mm256_set1_epi8(7);
  __m256i before = zero;
  __m256i counts = zero;
  __m256i replaced = zero;
  int steps_counted = 0;
  size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    auto* p = reinterpret_cast<__m256i*>(data + i);
    __m256i v = _mm256_loadu_si256(p);
    __m256i is_lf = _mm256_cmpeq_epi8(v, lf);
    __m256i bad =
        _mm256_or_si256(_mm256_cmpeq_epi8(v, zero), _mm256_cmpeq_epi8(v, eof));
    if (_mm256_movemask_epi8(bad) != 0)
      break;
    __m256i bits = _mm256_shuffle_epi8(
        bit_map, _mm256_and_si256(_mm256_srli_epi16(v, 3), low_nibble));
    __m256i bit = _mm256_shuffle_epi8(bit_of, _mm256_and_si256(v, seven));
    __m256i is_lookalike = _mm256_cmpeq_epi8(_mm256_and_si256(bits, bit), bit);
    counts = _mm256_sub_epi8(counts, is_lf);
    replaced =
        _mm256_sub_epi8(replaced, _mm256_blendv_epi8(zero, is_lookalike, v));
    if (++steps_counted == 255) {
      *line_feeds += sum_bytes32(counts);
      *lookalikes += sum_bytes32(replaced);
      counts = zero;
      replaced = zero;
      steps_counted = 0;
    }
    before = v;
    // Eight shuffles give the candidates of the eight upper rows; bits 4,
    // 5 and 6 of each byte, moved to the top for blendv, pick among them
    // in a tree, and bit 7 keeps ASCII as it is.
    __m256i low = _mm256_and_si256(v, low_nibble);
    __m256i bit4 = _mm256_slli_epi16(v, 3);
    __m256i bit5 = _mm256_slli_epi16(v, 2);
    __m256i bit6 = _mm256_slli_epi16(v, 1);
    __m256i rows01 =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(upper[0], low),
                           _mm256_shuffle_epi8(upper[1], low), bit4);
    __m256i rows23 =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(upper[2], low),
                           _mm256_shuffle_epi8(upper[3], low), bit4);
    __m256i rows45 =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(upper[4], low),
                           _mm256_shuffle_epi8(upper[5], low), bit4);
    __m256i rows67 =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(upper[6], low),
                           _mm256_shuffle_epi8(upper[7], low), bit4);
    __m256i rows03 = _mm256_blendv_epi8(rows01, rows23, bit5);
    __m256i rows47 = _mm256_blendv_epi8(rows45, rows67, bit5);
    __m256i result =
        _mm256_blendv_epi8(v, _mm256_blendv_epi8(rows03, rows47, bit6), v);
    _mm256_storeu_si256(p, result);
  }
  *line_feeds += sum_bytes32(counts);
  *lookalikes += sum_bytes32(replaced);
  if (i > 0)
    *previous = static_cast<unsigned char>(_mm256_extract_epi8(before, 31));
  return i;
}

bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif  // __GNUC__ && x86

// 64-bit builds only: the 32-bit program runs on Windows, where we can
// test it only under Wine, which cannot show that every Windows keeps a
// 32-bit process's AVX-512 registers.
#if defined(KIRTRAN_HAVE_AVX2_PATH) && defined(__x86_64__) && \
    !defined(KIRTRAN_NO_AVX512)
#define KIRTRAN_HAVE_AVX512_PATH 1

// Where the processor can permute bytes across 128 entries, one permute
// recodes 64 bytes, and the checks are done on bit masks, a bit a byte:
// reading and recoding then costs little more than reading.
// The look-alikes are counted by a second permute, of their flags.
__attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt"))) size_t
recode_wide_avx512(const unsigned char* table, const unsigned char* lookalike,
                   unsigned char* data, size_t size, unsigned char* previous,
                   uint64_t* line_feeds, uint64_t* lookalikes) {
  const __m512i upper_low = _mm512_loadu_si512(table + 128);
  const __m512i upper_high = _mm512_loadu_si512(table + 192);
  alignas(64) unsigned char flags[128];
  for (int k = 0; k < 128; ++k)
    flags[k] = static_cast<unsigned char>(lookalike[128 + k] << 7);
  const __m512i flags_low = _mm512_load_si512(flags);
  const __m512i flags_high = _mm512_load_si512(flags + 64);
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i eof = _mm512_set1_epi8(0x1A);
  const __m512i zero = _mm512_setzero_si512();
  unsigned char last = *previous;
  uint64_t count = 0;
  uint64_t replaced = 0;
  size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    __m512i v = _mm512_loadu_si512(data + i);
    uint64_t bad =
        _mm512_cmpeq_epi8_mask(v, zero) | _mm512_cmpeq_epi8_mask(v, eof);
    if (bad != 0)
      break;
    count += static_cast<uint64_t>(
        __builtin_popcountll(_mm512_cmpeq_epi8_mask(v, lf)));
    last = data[i + 63];
    // Bytes 0x80-0xFF index the table's upper half by their low seven
    // bits; ASCII keeps its own byte.
    __mmask64 high = _mm512_movepi8_mask(v);
    __m512i recoded =
        _mm512_mask2_permutex2var_epi8(upper_low, v, high, upper_high);
    _mm512_storeu_si512(data + i, recoded);
    __mmask64 flagged =
        _mm512_movepi8_mask(_mm512_permutex2var_epi8(flags_low, v, flags_high));
    replaced += static_cast<uint64_t>(__builtin_popcountll(flagged & high));
  }
  *line_feeds += count;
  *lookalikes += replaced;
  *previous = last;
  return i;
}

bool cpu_has_avx512() {
  static const bool has = __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
  return has;
}
#endif
#endif  // __SSE2__

// What the wide paths leave, a byte at a time; stops at the first byte
// that breaks the rules.
size_t recode_bytes(const unsigned char* table, const unsigned char* lookalike,
                    unsigned char* data, size_t size, unsigned char* previous,
                    uint64_t* line_feeds, uint64_t* lookalikes) {
  // Counted in locals: a store through `data` could alias the counters.
  uint64_t feeds = 0, replaced = 0;
  unsigned char last = *previous;
  size_t i = 0;
  for (; i < size; ++i) {
    unsigned char c = data[i];
    if (c <= 0x1A) {
      if (c == 0 || c == 0x1A)
        break;
      feeds += c == '\n';
    }
    last = c;
    replaced += lookalike[c];
    data[i] = table[c];
  }
  *line_feeds += feeds;
  *lookalikes += replaced;
  *previous = last;
  return i;
}

// The pairs the judgement watches for past its look (suspect_pair), found
// 16 or 32 bytes a step; each returns where the first such pair ends, or
// `size`.
size_t find_bytes(Watch watch, const unsigned char* data, size_t size,
                  unsigned char previous) {
  for (size_t i = 0; i < size; ++i) {
    if (suspect_pair(watch, previous, data[i]))
      return i;
    previous = data[i];
  }
  return size;
}

#ifdef __SSE2__
__m128i at_least(__m128i v, unsigned char low) {
  __m128i k = _mm_set1_epi8(static_cast<char>(low));
  return _mm_cmpeq_epi8(_mm_max_epu8(v, k), v);
}

__m128i dos_small(__m128i v) {  // 0x80-0xAF but 0xA0
  __m128i high = _mm_cmplt_epi8(v, _mm_setzero_si128());
  __m128i in = _mm_andnot_si128(at_least(v, 0xB0), high);
  return _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(-96)), in);
}

template <Watch kWatch>
__m128i suspects(__m128i v, __m128i prior) {
  switch (kWatch) {
    case Watch::DosLines:
      return _mm_and_si128(dos_small(v), dos_small(prior));
    case Watch::WinLines:
      return _mm_and_si128(
          _mm_and_si128(at_least(v, 0xE0), at_least(prior, 0xE0)),
          _mm_or_si128(
              _mm_or_si128(at_least(v, 0xF8), at_least(prior, 0xF8)),
              _mm_and_si128(at_least(v, 0xF0), at_least(prior, 0xF0))));
    default: {
      __m128i zero = _mm_setzero_si128();
      __m128i cont = _mm_cmplt_epi8(v, _mm_set1_epi8(-64));
      __m128i prior_high = _mm_cmplt_epi8(prior, zero);
      __m128i prior_lead =
          _mm_and_si128(prior_high, _mm_cmpgt_epi8(prior, _mm_set1_epi8(-65)));
      return _mm_or_si128(_mm_andnot_si128(prior_high, cont),
                          _mm_andnot_si128(cont, prior_lead));
    }
  }
}

template <Watch kWatch>
size_t find_wide_as(const unsigned char* data, size_t size,
                    unsigned char previous) {
  __m128i before = _mm_slli_si128(_mm_cvtsi32_si128(previous), 15);
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i prior =
        _mm_or_si128(_mm_slli_si128(v, 1), _mm_srli_si128(before, 15));
    int found = _mm_movemask_epi8(suspects<kWatch>(v, prior));
    if (found != 0)
      return i +
             static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found)));
    before = v;
  }
  return i +
         find_bytes(kWatch, data + i, size - i, i > 0 ? data[i - 1] : previous);
}

size_t find_wide(Watch watch, const unsigned char* data, size_t size,
                 unsigned char previous) {
  switch (watch) {
    case Watch::DosLines:
      return find_wide_as<Watch::DosLines>(data, size, previous);
    case Watch::WinLines:
      return find_wide_as<Watch::WinLines>(data, size, previous);
    case Watch::Utf8:
      return find_wide_as<Watch::Utf8>(data, size, previous);
    case Watch::Nothing:
      break;
  }
  return size;
}

#ifdef KIRTRAN_HAVE_AVX2_PATH
__attribute__((target("avx2"))) __m256i at_least32(__m256i v,
                                                   unsigned char low) {
  __m256i k = _mm256_set1_epi8(static_cast<char>(low));
  return _mm256_cmpeq_epi8(_mm256_max_epu8(v, k), v);
}

__attribute__((target("avx2"))) __m256i dos_small32(__m256i v) {
  __m256i high = _mm256_cmpgt_epi8(_mm256_setzero_si256(), v);
  __m256i in = _mm256_andnot_si256(at_least32(v, 0xB0), high);
  return _mm256_andnot_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(-96)), in);
}

template <Watch kWatch>
__attribute__((target("avx2"))) __m256i suspects32(__m256i v, __m256i prior) {
  switch (kWatch) {
    case Watch::DosLines:
      return _mm256_and_si256(dos_small32(v), dos_small32(prior));
    case Watch::WinLines:
      return _mm256_and_si256(
          _mm256_and_si256(at_least32(v, 0xE0), at_least32(prior, 0xE0)),
          _mm256_or_si256(
              _mm256_or_si256(at_least32(v, 0xF8), at_least32(prior, 0xF8)),
              _mm256_and_si256(at_least32(v, 0xF0), at_least32(prior, 0xF0))));
    default: {
      __m256i zero = _mm256_setzero_si256();
      __m256i cont = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v);
      __m256i prior_high = _mm256_cmpgt_epi8(zero, prior);
      __m256i prior_lead = _mm256_and_si256(
          prior_high, _mm256_cmpgt_epi8(prior, _mm256_set1_epi8(-65)));
      return _mm256_or_si256(_mm256_andnot_si256(prior_high, cont),
                             _mm256_andnot_si256(cont, prior_lead));
    }
  }
}

template <Watch kWatch>
__attribute__((target("avx2"))) size_t find_wide_avx2_as(
    const unsigned char* data, size_t size, unsigned char previous) {
  __m256i before = _mm256_insert_epi8(_mm256_setzero_si256(),
                                      static_cast<char>(previous), 31);
  size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    __m256i prior =
        _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21), 15);
    unsigned found = static_cast<unsigned>(
        _mm256_movemask_epi8(suspects32<kWatch>(v, prior)));
    if (found != 0)
      return i + static_cast<size_t>(__builtin_ctz(found));
    before = v;
  }
  return i + find_wide_as<kWatch>(data + i, size - i,
                                  i > 0 ? data[i - 1] : previous);
}

size_t find_wide_avx2(Watch watch, const unsigned char* data, size_t size,
                      unsigned char previous) {
  switch (watch) {
    case Watch::DosLines:
      return find_wide_avx2_as<Watch::DosLines>(data, size, previous);
    case Watch::WinLines:
      return find_wide_avx2_as<Watch::WinLines>(data, size, previous);
    case Watch::Utf8:
      return find_wide_avx2_as<Watch::Utf8>(data, size, previous);
    case Watch::Nothing:
      break;
  }
  return size;
}
#endif  // KIRTRAN_HAVE_AVX2_PATH
#endif  // __SSE2__

// The widest finder this build and processor have.
size_t find_suspect(Watch watch, const unsigned char* data, size_t size,
                    unsigned char previous) {
#ifdef KIRTRAN_HAVE_AVX2_PATH
  if (cpu_has_avx2())
    return find_wide_avx2(watch, data, size, previous);
#endif
#ifdef __SSE2__
  return find_wide(watch, data, size, previous);
#else
  return find_bytes(watch, data, size, previous);
#endif
}

// Every tier in turn, widest first: AVX-512, AVX2 and SSE2 where the build
// and the processor have them, each taking over where the one before
// stopped, and the byte loop takes the rest.  Each checks and recodes
// whole steps of its width, and stops only at a step that holds a byte
// breaking the rules or where less than a step is left: on clean text it
// takes every whole step.  A tier that stopped early anyway
// would give the same text, the narrower ones doing the rest, only slower:
// the tests hold each tier alone to this (block_tiers.h).
bool recode_tiers(Direction direction, TextScan* scan, unsigned char* data,
                  size_t size) {
  const unsigned char* table = recode_table(direction);
  const unsigned char* lookalike = lookalike_flags(direction);
  unsigned char previous = scan->last;
  uint64_t line_feeds = 0;
  uint64_t lookalikes = 0;
  size_t i = 0;
#ifdef __SSE2__
  const LetterRuns& runs =
      direction == Direction::DosToWin ? kDosToWinRuns : kWinToDosRuns;
#ifdef KIRTRAN_HAVE_AVX512_PATH
  if (cpu_has_avx512()) {
    i = recode_wide_avx512(table, lookalike, data, size, &previous, &line_feeds,
                           &lookalikes);
  }
#endif
#ifdef KIRTRAN_HAVE_AVX2_PATH
  if (cpu_has_avx2()) {
    i += recode_wide_avx2(table, lookalike, data + i, size - i, &previous,
                          &line_feeds, &lookalikes);
  }
#endif
  // The rest of a block, or all of it, 16 bytes a step.
  i += recode_wide(runs, table, lookalike, data + i, size - i, &previous,
                   &line_feeds, &lookalikes);
#endif
  i += recode_bytes(table, lookalike, data + i, size - i, &previous,
                    &line_feeds, &lookalikes);
  if (i < size) {
    scan->bad_byte = data[i];
    scan->bad_line = scan->line_feeds + line_feeds + 1;
    return false;
  }
  scan->bytes += size;
  scan->line_feeds += line_feeds;
  scan->lookalikes += lookalikes;
  scan->last = previous;
  return true;
}

}  // namespace

// The tiers keep a contract: see recode_tiers.
bool recode_block(Direction direction, TextScan* scan, unsigned char* data,
                  size_t size) {
  // The judgement comes first, at the bytes as they were.
  watch_block(scan, data, size);
  return recode_tiers(direction, scan, data, size);
}

void watch_block(TextScan* scan, const unsigned char* data, size_t size) {
  look_at_text(&scan->clues, data, size, scan->bytes);
  watch_text(&scan->clues, data, size, scan->bytes, scan->line_feeds,
             scan->last, find_suspect);
}

Judgement judge_scan(const TextScan& scan) {
  return judge_text(scan.clues, scan.bytes, scan.last);
}

uint64_t line_count(const TextScan& scan) {
  if (scan.bytes == 0)
    return 0;
  return scan.line_feeds + (scan.last == '\n' ? 0 : 1);
}

bool tier_available(RecodeTier tier) {
  switch (tier) {
    case RecodeTier::Avx512:
#ifdef KIRTRAN_HAVE_AVX512_PATH
      return cpu_has_avx512();
#else
      return false;
#endif
    case RecodeTier::Avx2:
#ifdef KIRTRAN_HAVE_AVX2_PATH
      return cpu_has_avx2();
#else
      return false;
#endif
    case RecodeTier::Sse2:
#ifdef __SSE2__
      return true;
#else
      return false;
#endif
    case RecodeTier::Bytes:
      return true;
  }
  return false;
}

size_t tier_step(RecodeTier tier) {
  switch (tier) {
    case RecodeTier::Avx512:
      return 64;
    case RecodeTier::Avx2:
      return 32;
    case RecodeTier::Sse2:
      return 16;
    case RecodeTier::Bytes:
      return 1;
  }
  return 1;
}

namespace {

size_t run_tier(RecodeTier tier, Direction direction, unsigned char* data,
                size_t size, unsigned char* previous, uint64_t* line_feeds,
                uint64_t* lookalikes) {
  const unsigned char* table = recode_table(direction);
  const unsigned char* lookalike = lookalike_flags(direction);
  switch (tier) {
#ifdef KIRTRAN_HAVE_AVX512_PATH
    case RecodeTier::Avx512:
      return recode_wide_avx512(table, lookalike, data, size, previous,
                                line_feeds, lookalikes);
#endif
#ifdef KIRTRAN_HAVE_AVX2_PATH
    case RecodeTier::Avx2:
      return recode_wide_avx2(table, lookalike, data, size, previous,
                              line_feeds, lookalikes);
#endif
#ifdef __SSE2__
    case RecodeTier::Sse2:
      return recode_wide(
          direction == Direction::DosToWin ? kDosToWinRuns : kWinToDosRuns,
          table, lookalike, data, size, previous, line_feeds, lookalikes);
#endif
    case RecodeTier::Bytes:
      return recode_bytes(table, lookalike, data, size, previous, line_feeds,
                          lookalikes);
    default:
      return 0;  // not in this build
  }
}

}  // namespace

size_t recode_with_tier(RecodeTier tier, Direction direction,
                        unsigned char* data, size_t size,
                        unsigned char* previous, uint64_t* line_feeds,
                        uint64_t* lookalikes) {
  return run_tier(tier, direction, data, size, previous, line_feeds,
                  lookalikes);
}

size_t find_suspect_with_tier(RecodeTier tier, Watch watch,
                              const unsigned char* data, size_t size,
                              unsigned char previous) {
  switch (tier) {
#ifdef KIRTRAN_HAVE_AVX2_PATH
    case RecodeTier::Avx2:
      return find_wide_avx2(watch, data, size, previous);
#endif
#ifdef __SSE2__
    case RecodeTier::Sse2:
      return find_wide(watch, data, size, previous);
#endif
    case RecodeTier::Bytes:
      return find_bytes(watch, data, size, previous);
    default:
      return size;  // not in this build
  }
}
