#include "convert/block.h"

#include "convert/block_tiers.h"
#include "convert/judge.h"

#ifdef __SSE2__
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace {

// The judgement's counts while a block is recoded.  The rows are counted
// per window of text (kRowWindow): a step of the loops that reaches the
// window's end splits its counts there, so that where the blocks begin
// never moves a byte into another window.
struct WideClues {
  TextClues* clues = nullptr;
  uint64_t at = 0;                // the text offset where a loop starts
  uint64_t row_a = 0, row_f = 0;  // in the window going on
  bool utf8_pair = false;
};

// Where the window going on ends, counted from where a loop starts.
size_t window_end(const WideClues& wide) {
  return static_cast<size_t>(kRowWindow - wide.at % kRowWindow);
}

void end_window(WideClues* wide) {
  count_rows(wide->clues, wide->row_a, wide->row_f);
  end_row_window(wide->clues);
  wide->row_a = 0;
  wide->row_f = 0;
}

void add_clues(WideClues* wide) {
  count_rows(wide->clues, wide->row_a, wide->row_f);
  wide->clues->utf8_pair_seen = wide->clues->utf8_pair_seen || wide->utf8_pair;
}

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
// With kJudge it also gathers the clues.
template <bool kJudge>
size_t recode_wide(const LetterRuns& runs, const unsigned char* table,
                   unsigned char* data, size_t size, unsigned char* previous,
                   uint64_t* line_feeds, WideClues* wide) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i eof = _mm_set1_epi8(0x1A);
  const __m128i zero = _mm_setzero_si128();
  const __m128i shift_a = _mm_set1_epi8(static_cast<char>(runs.a.shift));
  const __m128i shift_b = _mm_set1_epi8(static_cast<char>(runs.b.shift));
  // The original bytes before each step, so a CR LF split between two
  // steps is seen whole.
  const __m128i high_rows = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i row_a = _mm_set1_epi8(static_cast<char>(0xA0));
  __m128i before = _mm_slli_si128(_mm_cvtsi32_si128(*previous), 15);
  __m128i counts = zero;
  __m128i counts_a = zero, counts_f = zero, utf8_pairs = zero;
  size_t window = kJudge ? window_end(*wide) : 0;
  int steps_counted = 0;
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    auto* p = reinterpret_cast<__m128i*>(data + i);
    __m128i v = _mm_loadu_si128(p);
    __m128i prior =
        _mm_or_si128(_mm_slli_si128(v, 1), _mm_srli_si128(before, 15));
    __m128i is_lf = _mm_cmpeq_epi8(v, lf);
    __m128i bad = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, eof)),
        _mm_andnot_si128(_mm_cmpeq_epi8(prior, cr), is_lf));
    if (_mm_movemask_epi8(bad) != 0)
      break;
    counts = _mm_sub_epi8(counts, is_lf);
    if (kJudge) {
      __m128i rows = _mm_and_si128(v, high_rows);
      __m128i is_a = _mm_cmpeq_epi8(rows, row_a);
      __m128i is_f = _mm_cmpeq_epi8(rows, high_rows);
      if (i + 16 < window) {
        counts_a = _mm_sub_epi8(counts_a, is_a);
        counts_f = _mm_sub_epi8(counts_f, is_f);
      } else {
        // The step's bytes before the window's end count in it.
        __m128i inside =
            _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(window - i)),
                           _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                         12, 13, 14, 15));
        counts_a = _mm_sub_epi8(counts_a, _mm_and_si128(is_a, inside));
        counts_f = _mm_sub_epi8(counts_f, _mm_and_si128(is_f, inside));
        wide->row_a += sum_bytes(counts_a);
        wide->row_f += sum_bytes(counts_f);
        end_window(wide);
        counts_a = _mm_sub_epi8(zero, _mm_andnot_si128(inside, is_a));
        counts_f = _mm_sub_epi8(zero, _mm_andnot_si128(inside, is_f));
        window += kRowWindow;
      }
      // UTF-8 puts a continuation byte (0x80-0xBF) after every leading
      // byte (0xC0-0xFF), and after nothing else but another
      // continuation.
      __m128i cont = _mm_cmplt_epi8(v, _mm_set1_epi8(-64));
      __m128i prior_high = _mm_cmplt_epi8(prior, zero);
      __m128i prior_lead =
          _mm_and_si128(prior_high, _mm_cmpgt_epi8(prior, _mm_set1_epi8(-65)));
      utf8_pairs = _mm_or_si128(
          utf8_pairs, _mm_or_si128(_mm_andnot_si128(prior_high, cont),
                                   _mm_andnot_si128(cont, prior_lead)));
    }
    if (++steps_counted == 255) {
      *line_feeds += sum_bytes(counts);
      counts = zero;
      if (kJudge) {
        wide->row_a += sum_bytes(counts_a);
        wide->row_f += sum_bytes(counts_f);
        counts_a = zero;
        counts_f = zero;
      }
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
      data[j] = table[data[j]];
    }
  }
  *line_feeds += sum_bytes(counts);
  if (kJudge) {
    wide->row_a += sum_bytes(counts_a);
    wide->row_f += sum_bytes(counts_f);
    wide->utf8_pair = wide->utf8_pair || _mm_movemask_epi8(utf8_pairs) != 0;
  }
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
template <bool kJudge>
__attribute__((target("avx2"))) size_t recode_wide_avx2(
    const unsigned char* table, unsigned char* data, size_t size,
    unsigned char* previous, uint64_t* line_feeds, WideClues* wide) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i eof = _mm256_set1_epi8(0x1A);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  __m256i upper[8];
  for (int k = 0; k < 8; ++k) {
    upper[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(
        reinterpret_cast<const __m128i*>(table + 128 + 16 * k)));
  }
  const __m256i high_rows = _mm256_set1_epi8(static_cast<char>(0xF0));
  const __m256i row_a = _mm256_set1_epi8(static_cast<char>(0xA0));
  __m256i before = _mm256_insert_epi8(zero, static_cast<char>(*previous), 31);
  __m256i counts = zero;
  __m256i counts_a = zero, counts_f = zero, utf8_pairs = zero;
  size_t window = kJudge ? window_end(*wide) : 0;
  int steps_counted = 0;
  size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    auto* p = reinterpret_cast<__m256i*>(data + i);
    __m256i v = _mm256_loadu_si256(p);
    __m256i prior =
        _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21), 15);
    __m256i is_lf = _mm256_cmpeq_epi8(v, lf);
    __m256i bad = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, zero), _mm256_cmpeq_epi8(v, eof)),
        _mm256_andnot_si256(_mm256_cmpeq_epi8(prior, cr), is_lf));
    if (_mm256_movemask_epi8(bad) != 0)
      break;
    counts = _mm256_sub_epi8(counts, is_lf);
    if (kJudge) {
      __m256i rows = _mm256_and_si256(v, high_rows);
      __m256i is_a = _mm256_cmpeq_epi8(rows, row_a);
      __m256i is_f = _mm256_cmpeq_epi8(rows, high_rows);
      if (i + 32 < window) {
        counts_a = _mm256_sub_epi8(counts_a, is_a);
        counts_f = _mm256_sub_epi8(counts_f, is_f);
      } else {
        __m256i inside = _mm256_cmpgt_epi8(
            _mm256_set1_epi8(static_cast<char>(window - i)),
            _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                             15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                             28, 29, 30, 31));
        counts_a = _mm256_sub_epi8(counts_a, _mm256_and_si256(is_a, inside));
        counts_f = _mm256_sub_epi8(counts_f, _mm256_and_si256(is_f, inside));
        wide->row_a += sum_bytes32(counts_a);
        wide->row_f += sum_bytes32(counts_f);
        end_window(wide);
        counts_a = _mm256_sub_epi8(zero, _mm256_andnot_si256(inside, is_a));
        counts_f = _mm256_sub_epi8(zero, _mm256_andnot_si256(inside, is_f));
        window += kRowWindow;
      }
      __m256i cont = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v);
      __m256i prior_high = _mm256_cmpgt_epi8(zero, prior);
      __m256i prior_lead = _mm256_and_si256(
          prior_high, _mm256_cmpgt_epi8(prior, _mm256_set1_epi8(-65)));
      utf8_pairs = _mm256_or_si256(
          utf8_pairs, _mm256_or_si256(_mm256_andnot_si256(prior_high, cont),
                                      _mm256_andnot_si256(cont, prior_lead)));
    }
    if (++steps_counted == 255) {
      *line_feeds += sum_bytes32(counts);
      counts = zero;
      if (kJudge) {
        wide->row_a += sum_bytes32(counts_a);
        wide->row_f += sum_bytes32(counts_f);
        counts_a = zero;
        counts_f = zero;
      }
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
  if (kJudge) {
    wide->row_a += sum_bytes32(counts_a);
    wide->row_f += sum_bytes32(counts_f);
    wide->utf8_pair = wide->utf8_pair || _mm256_movemask_epi8(utf8_pairs) != 0;
  }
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

// An AVX-512 step whose first `inside` bytes end the window going on; the
// masks hold a bit for each byte of the step that is in a row.
__attribute__((target("popcnt"))) void split_step(WideClues* wide,
                                                  size_t inside, uint64_t is_a,
                                                  uint64_t is_f) {
  uint64_t low = inside >= 64 ? ~uint64_t{0} : (uint64_t{1} << inside) - 1;
  wide->row_a += static_cast<uint64_t>(__builtin_popcountll(is_a & low));
  wide->row_f += static_cast<uint64_t>(__builtin_popcountll(is_f & low));
  end_window(wide);
  wide->row_a += static_cast<uint64_t>(__builtin_popcountll(is_a & ~low));
  wide->row_f += static_cast<uint64_t>(__builtin_popcountll(is_f & ~low));
}

// Where the processor can permute bytes across 128 entries, one permute
// recodes 64 bytes, and the checks are done on bit masks, a bit a byte:
// reading and recoding then costs little more than reading.
template <bool kJudge>
__attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt"))) size_t
recode_wide_avx512(const unsigned char* table, unsigned char* data, size_t size,
                   unsigned char* previous, uint64_t* line_feeds,
                   WideClues* wide) {
  const __m512i upper_low = _mm512_loadu_si512(table + 128);
  const __m512i upper_high = _mm512_loadu_si512(table + 192);
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i eof = _mm512_set1_epi8(0x1A);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i high_rows = _mm512_set1_epi8(static_cast<char>(0xF0));
  const __m512i row_a = _mm512_set1_epi8(static_cast<char>(0xA0));
  const __m512i lead_bytes = _mm512_set1_epi8(static_cast<char>(0xC0));
  uint64_t cr_before = *previous == '\r';
  uint64_t high_before = *previous >= 0x80;
  uint64_t lead_before = *previous >= 0xC0;
  uint64_t count_a = 0, count_f = 0, utf8_pairs = 0;
  size_t window = kJudge ? window_end(*wide) : 0;
  unsigned char last = *previous;
  uint64_t count = 0;
  size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    __m512i v = _mm512_loadu_si512(data + i);
    uint64_t is_lf = _mm512_cmpeq_epi8_mask(v, lf);
    uint64_t is_cr = _mm512_cmpeq_epi8_mask(v, cr);
    uint64_t bad = _mm512_cmpeq_epi8_mask(v, zero) |
                   _mm512_cmpeq_epi8_mask(v, eof) |
                   (is_lf & ~((is_cr << 1) | cr_before));
    if (bad != 0)
      break;
    count += static_cast<uint64_t>(__builtin_popcountll(is_lf));
    cr_before = is_cr >> 63;
    if (kJudge) {
      __m512i rows = _mm512_and_si512(v, high_rows);
      uint64_t is_a = _mm512_cmpeq_epi8_mask(rows, row_a);
      uint64_t is_f = _mm512_cmpeq_epi8_mask(rows, high_rows);
      if (i + 64 < window) {
        count_a += static_cast<uint64_t>(__builtin_popcountll(is_a));
        count_f += static_cast<uint64_t>(__builtin_popcountll(is_f));
      } else {
        wide->row_a += count_a;
        wide->row_f += count_f;
        count_a = 0;
        count_f = 0;
        split_step(wide, window - i, is_a, is_f);
        window += kRowWindow;
      }
      uint64_t high = _mm512_movepi8_mask(v);
      uint64_t lead = _mm512_cmpge_epu8_mask(v, lead_bytes);
      uint64_t cont = high & ~lead;
      uint64_t prior_high = (high << 1) | high_before;
      uint64_t prior_lead = (lead << 1) | lead_before;
      utf8_pairs |= (cont & ~prior_high) | (prior_lead & ~cont);
      high_before = high >> 63;
      lead_before = lead >> 63;
    }
    last = data[i + 63];
    // Bytes 0x80-0xFF index the table's upper half by their low seven
    // bits; ASCII keeps its own byte.
    __m512i recoded = _mm512_mask2_permutex2var_epi8(
        upper_low, v, _mm512_movepi8_mask(v), upper_high);
    _mm512_storeu_si512(data + i, recoded);
  }
  *line_feeds += count;
  if (kJudge) {
    wide->row_a += count_a;
    wide->row_f += count_f;
    wide->utf8_pair = wide->utf8_pair || utf8_pairs != 0;
  }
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
template <bool kJudge>
size_t recode_bytes(const unsigned char* table, unsigned char* data,
                    size_t size, unsigned char* previous, uint64_t* line_feeds,
                    WideClues* wide) {
  size_t i = 0;
  for (; i < size; ++i) {
    unsigned char c = data[i];
    if (c <= 0x1A) {
      if (c == 0 || c == 0x1A || (c == '\n' && *previous != '\r'))
        break;
      *line_feeds += c == '\n';
    }
    if (kJudge) {
      wide->row_a += (c & 0xF0) == 0xA0;
      wide->row_f += (c & 0xF0) == 0xF0;
      bool cont = (c & 0xC0) == 0x80;
      if ((cont && *previous < 0x80) || (*previous >= 0xC0 && !cont))
        wide->utf8_pair = true;
      if ((wide->at + i + 1) % kRowWindow == 0)
        end_window(wide);
    }
    *previous = c;
    data[i] = table[c];
  }
  return i;
}

// Every tier in turn, widest first: AVX-512, AVX2 and SSE2 where the build
// and the processor have them, each taking over where the one before
// stopped, and the byte loop takes the rest.  Each checks and recodes
// whole steps of its width, and stops only at a step that holds a byte
// breaking the rules or where less than a step is left: on clean text it
// takes every whole step, a CR LF split between two steps (or between this
// block and the one before) included.  A tier that stopped early anyway
// would give the same text, the narrower ones doing the rest, only slower:
// the tests hold each tier alone to this (block_tiers.h).
template <bool kJudge>
bool recode_tiers(Direction direction, TextScan* scan, unsigned char* data,
                  size_t size) {
  const unsigned char* table = recode_table(direction);
  unsigned char previous = scan->last;
  uint64_t line_feeds = 0;
  WideClues wide;
  wide.clues = &scan->clues;
  size_t i = 0;
#ifdef __SSE2__
  const LetterRuns& runs =
      direction == Direction::DosToWin ? kDosToWinRuns : kWinToDosRuns;
#ifdef KIRTRAN_HAVE_AVX512_PATH
  if (cpu_has_avx512()) {
    wide.at = scan->bytes;
    i = recode_wide_avx512<kJudge>(table, data, size, &previous, &line_feeds,
                                   &wide);
  }
#endif
#ifdef KIRTRAN_HAVE_AVX2_PATH
  if (cpu_has_avx2()) {
    wide.at = scan->bytes + i;
    i += recode_wide_avx2<kJudge>(table, data + i, size - i, &previous,
                                  &line_feeds, &wide);
  }
#endif
  // The rest of a block, or all of it, 16 bytes a step.
  wide.at = scan->bytes + i;
  i += recode_wide<kJudge>(runs, table, data + i, size - i, &previous,
                           &line_feeds, &wide);
#endif
  wide.at = scan->bytes + i;
  i += recode_bytes<kJudge>(table, data + i, size - i, &previous, &line_feeds,
                            &wide);
  if (i < size)
    return false;
  if (kJudge)
    add_clues(&wide);
  scan->bytes += size;
  scan->line_feeds += line_feeds;
  scan->last = previous;
  return true;
}

}  // namespace

// The tiers keep a contract: see recode_tiers.
bool recode_block(Direction direction, TextScan* scan, unsigned char* data,
                  size_t size) {
  // The look comes first, at the bytes as they were: once it has closed
  // the clues, the loops run as if there were no judgement.
  look_at_text(direction, &scan->clues, data, size, scan->bytes);
  if (scan->clues.open)
    return recode_tiers<true>(direction, scan, data, size);
  return recode_tiers<false>(direction, scan, data, size);
}

Verdict judge_scan(Direction direction, const TextScan& scan) {
  return judge_text(direction, scan.clues, scan.bytes, scan.last);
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

template <bool kJudge>
size_t run_tier(RecodeTier tier, Direction direction, unsigned char* data,
                size_t size, unsigned char* previous, uint64_t* line_feeds) {
  const unsigned char* table = recode_table(direction);
  TextClues clues;  // from the start of a text
  WideClues wide;
  wide.clues = &clues;
  switch (tier) {
#ifdef KIRTRAN_HAVE_AVX512_PATH
    case RecodeTier::Avx512:
      return recode_wide_avx512<kJudge>(table, data, size, previous, line_feeds,
                                        &wide);
#endif
#ifdef KIRTRAN_HAVE_AVX2_PATH
    case RecodeTier::Avx2:
      return recode_wide_avx2<kJudge>(table, data, size, previous, line_feeds,
                                      &wide);
#endif
#ifdef __SSE2__
    case RecodeTier::Sse2:
      return recode_wide<kJudge>(
          direction == Direction::DosToWin ? kDosToWinRuns : kWinToDosRuns,
          table, data, size, previous, line_feeds, &wide);
#endif
    case RecodeTier::Bytes:
      return recode_bytes<kJudge>(table, data, size, previous, line_feeds,
                                  &wide);
    default:
      return 0;  // not in this build
  }
}

}  // namespace

size_t recode_with_tier(RecodeTier tier, Direction direction, bool judging,
                        unsigned char* data, size_t size,
                        unsigned char* previous, uint64_t* line_feeds) {
  if (judging)
    return run_tier<true>(tier, direction, data, size, previous, line_feeds);
  return run_tier<false>(tier, direction, data, size, previous, line_feeds);
}
