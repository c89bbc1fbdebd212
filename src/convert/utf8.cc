#include "convert/utf8.h"

#include <cstring>

#include "convert/codepage.h"
#include "convert/utf8_tiers.h"

#ifdef __SSE2__
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace {

// The upper halves, as Windows reads the code pages (and glibc's iconv,
// but for 1251's 0x98, which Windows gives as U+0098).
const uint16_t kDosUpper[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418,
    0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421,
    0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C,
    0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B,
    0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568,
    0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442,
    0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4,
    0x25A0, 0x00A0,
};

const uint16_t kWinUpper[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC,
    0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018,
    0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459,
    0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC,
    0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5,
    0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455,
    0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420,
    0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432,
    0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F,
};

// Every character of both code pages lies below this.
const uint32_t kCodeLimit = 0x2600;

// A decoding table entry: the byte, and whether the page has the
// character itself or only a look-alike of it; 0 where neither has it.
const uint16_t kHas = 0x100;
const uint16_t kLookalike = 0x200;

// Most of a Russian text is ASCII and letters, and each code page keeps
// the letters А-п and р-я in two runs of bytes, which UTF-8 writes as D0
// 90-BF and D1 80-8F: the 16- and 32-byte loops recode these by adding to
// each byte and leave the rest to the byte loop.
struct LetterRuns {
  unsigned char a_first, a_span, a_add;  // А-п: the second byte is b + add
  unsigned char b_first, b_span, b_add;  // р-я
  unsigned char d0_add, d1_add;          // back: the byte is second + add
  unsigned char yo_upper, yo_lower;      // Ё (D0 81) and ё (D1 91)
};
const LetterRuns kDosRuns = {0x80, 0x2F, 0x10, 0xE0, 0x0F,
                             0xA0, 0xF0, 0x60, 0xF0, 0xF1};
const LetterRuns kWinRuns = {0xC0, 0x2F, 0xD0, 0xF0, 0x0F,
                             0x90, 0x30, 0x70, 0xA8, 0xB8};

// The 64-byte loop decodes by table the characters of eight rows of 64,
// which hold all but a few of both pages' characters: each row is picked
// by the byte before the last one of the character (its lead byte, or the
// middle one of three), in row_of, by that byte's low seven bits.
const unsigned char kRowKeys[8] = {0xC2, 0xD0, 0xD1, 0x80,
                                   0x84, 0x94, 0x95, 0x96};
const uint32_t kRowFirst[8] = {0x0080, 0x0400, 0x0440, 0x2000,
                               0x2100, 0x2500, 0x2540, 0x2580};
const unsigned char kNoRow = 0x80;

struct PageTables {
  uint32_t characters[256];
  uint32_t utf8[256];  // the bytes of each character, first one lowest
  unsigned char length[256];
  uint16_t from_code[kCodeLimit];  // for text decoded into this page
  LetterRuns runs;
  // The 64-byte loops: byte k of the UTF-8 of each upper byte, 0 past its
  // end; the rows and their look-alikes, a bit each.
  unsigned char utf8_upper[3][128];
  unsigned char row_of[128];
  unsigned char rows[8 * 64];
  unsigned char row_lookalikes[64];
};

void fill_characters(const uint16_t* upper, PageTables* t) {
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t c = b < 0x80 ? b : upper[b - 0x80];
    t->characters[b] = c;
    if (c < 0x80) {
      t->utf8[b] = c;
      t->length[b] = 1;
    } else if (c < 0x800) {
      t->utf8[b] = (0xC0 | c >> 6) | (0x80 | (c & 0x3F)) << 8;
      t->length[b] = 2;
    } else {
      t->utf8[b] = (0xE0 | c >> 12) | (0x80 | (c >> 6 & 0x3F)) << 8 |
                   (0x80 | (c & 0x3F)) << 16;
      t->length[b] = 3;
    }
  }
}

struct AllTables {
  PageTables dos, win;
};

// What one page lacks and the other has becomes what the recoding tables
// make of the other page's byte.
void fill_from_code(PageTables* own, const PageTables& other,
                    Direction other_to_own) {
  std::memset(own->from_code, 0, sizeof own->from_code);
  for (uint32_t b = 0; b < 256; ++b)
    own->from_code[own->characters[b]] = static_cast<uint16_t>(b | kHas);
  const unsigned char* table = recode_table(other_to_own);
  for (uint32_t b = 0; b < 256; ++b) {
    uint16_t& entry = own->from_code[other.characters[b]];
    if (entry == 0)
      entry = static_cast<uint16_t>(table[b] | kHas | kLookalike);
  }
}

void fill_vector_tables(PageTables* t) {
  for (int b = 0; b < 128; ++b) {
    for (int k = 0; k < 3; ++k) {
      t->utf8_upper[k][b] = static_cast<unsigned char>(
          k < t->length[128 + b] ? t->utf8[128 + b] >> (8 * k) : 0);
    }
  }
  std::memset(t->row_of, kNoRow, sizeof t->row_of);
  std::memset(t->row_lookalikes, 0, sizeof t->row_lookalikes);
  for (int row = 0; row < 8; ++row) {
    t->row_of[kRowKeys[row] & 0x7F] = static_cast<unsigned char>(row);
    for (int k = 0; k < 64; ++k) {
      uint16_t entry = t->from_code[kRowFirst[row] + k];
      int at = row * 64 + k;
      // 0: left to the byte loop (no such character).
      t->rows[at] = static_cast<unsigned char>(entry);
      if (entry & kLookalike)
        t->row_lookalikes[at >> 3] |= static_cast<unsigned char>(1 << (at & 7));
    }
  }
}

AllTables* make_tables() {
  static AllTables t;
  fill_characters(kDosUpper, &t.dos);
  fill_characters(kWinUpper, &t.win);
  fill_from_code(&t.dos, t.win, Direction::WinToDos);
  fill_from_code(&t.win, t.dos, Direction::DosToWin);
  t.dos.runs = kDosRuns;
  t.win.runs = kWinRuns;
  fill_vector_tables(&t.dos);
  fill_vector_tables(&t.win);
  return &t;
}

const PageTables& tables(Page page) {
  static const AllTables* built = make_tables();
  return page == Page::Dos ? built->dos : built->win;
}

// Where a pass stands: bytes taken and written, lines and look-alikes.
struct Cursor {
  size_t in = 0;
  size_t out = 0;
  uint64_t line_feeds = 0;
  uint64_t lookalikes = 0;
  uint32_t code_point = 0;
};

Utf8Pass finish(const Cursor& c, Utf8Stop stop) {
  Utf8Pass pass;
  pass.taken = c.in;
  pass.written = c.out;
  pass.stop = stop;
  pass.code_point = stop == Utf8Stop::NoSuchChar ? c.code_point : 0;
  return pass;
}

// The byte loops: the reference every wider tier is held to, and what
// finishes the bytes the tiers leave.  Each goes on from `c` up to `end`
// and returns End there, or why it stopped short.
Utf8Stop encode_bytes(const PageTables& t, const unsigned char* in, size_t end,
                      unsigned char* out, Cursor* c) {
  size_t i = c->in, o = c->out;
  uint64_t feeds = 0;
  Utf8Stop stop = Utf8Stop::End;
  for (; i < end; ++i) {
    unsigned char b = in[i];
    if (b == 0 || b == 0x1A) {
      stop = b == 0 ? Utf8Stop::Nul : Utf8Stop::EofMark;
      break;
    }
    feeds += b == '\n';
    uint32_t bytes = t.utf8[b];
    for (unsigned k = 0; k < t.length[b]; ++k)
      out[o++] = static_cast<unsigned char>(bytes >> (8 * k));
  }
  c->in = i;
  c->out = o;
  c->line_feeds += feeds;
  return stop;
}

// Decodes characters that start before `end`; the last may run on to
// `size`, the end of the input.
Utf8Stop decode_bytes(const PageTables& t, const unsigned char* in, size_t size,
                      size_t end, unsigned char* out, Cursor* c) {
  size_t i = c->in, o = c->out;
  uint64_t feeds = 0, lookalikes = 0;
  Utf8Stop stop = Utf8Stop::End;
  while (i < end) {
    unsigned char b = in[i];
    if (b < 0x80) {
      if (b == 0 || b == 0x1A) {
        stop = b == 0 ? Utf8Stop::Nul : Utf8Stop::EofMark;
        break;
      }
      feeds += b == '\n';
      out[o++] = b;
      ++i;
      continue;
    }
    // The lead byte gives the length and the range of the byte after it,
    // which rules out overlong forms, surrogates and what lies beyond
    // U+10FFFF; the bytes after that are any continuation bytes.
    size_t n;
    unsigned char low = 0x80, high = 0xBF;
    if (b < 0xC2) {
      stop = Utf8Stop::Invalid;
      break;
    } else if (b < 0xE0) {
      n = 2;
    } else if (b < 0xF0) {
      n = 3;
      low = b == 0xE0 ? 0xA0 : 0x80;
      high = b == 0xED ? 0x9F : 0xBF;
    } else if (b < 0xF5) {
      n = 4;
      low = b == 0xF0 ? 0x90 : 0x80;
      high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
      stop = Utf8Stop::Invalid;
      break;
    }
    uint32_t code = b & (0x7F >> n);
    size_t k = 1;
    for (; k < n; ++k) {
      if (i + k >= size) {
        stop = Utf8Stop::Cut;
        break;
      }
      unsigned char next = in[i + k];
      if (next < low || next > high) {
        stop = Utf8Stop::Invalid;
        break;
      }
      code = code << 6 | (next & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    if (k < n)
      break;
    uint16_t entry = code < kCodeLimit ? t.from_code[code] : 0;
    if (entry == 0) {
      c->code_point = code;
      stop = Utf8Stop::NoSuchChar;
      break;
    }
    out[o++] = static_cast<unsigned char>(entry);
    lookalikes += (entry & kLookalike) != 0;
    i += n;
  }
  c->in = i;
  c->out = o;
  c->line_feeds += feeds;
  c->lookalikes += lookalikes;
  return stop;
}

#ifdef __SSE2__
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(KIRTRAN_NO_AVX2)
#define KIRTRAN_UTF8_AVX2 1
#endif
// 64-bit builds only, as recode_block's (block.cc).
#if defined(KIRTRAN_UTF8_AVX2) && defined(__x86_64__) && \
    !defined(KIRTRAN_NO_AVX512)
#define KIRTRAN_UTF8_AVX512 1
#endif
#endif

#ifdef __SSE2__
__m128i byte16(unsigned char b) {
  return _mm_set1_epi8(static_cast<char>(b));
}

__m128i in_range16(__m128i v, unsigned char first, unsigned char span) {
  __m128i offset = _mm_sub_epi8(v, byte16(first));
  return _mm_cmpeq_epi8(_mm_subs_epu8(offset, byte16(span)),
                        _mm_setzero_si128());
}

unsigned mask16(__m128i v) {
  return static_cast<unsigned>(_mm_movemask_epi8(v));
}

unsigned below16(unsigned n) {
  return (1u << n) - 1;
}

// 16 bytes a step, for processors without shuffles of bytes: ASCII is
// stored as it is, the rest byte by byte from the table, without a branch
// a byte.  Leaves at a NUL or a 0x1A.
Utf8Stop encode_sse2(const PageTables& t, const unsigned char* in, size_t size,
                     unsigned char* out, Cursor* c) {
  const __m128i zero = _mm_setzero_si128();
  size_t i = c->in, o = c->out;
  uint64_t feeds = 0;
  for (; i + 16 <= size; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    if (mask16(_mm_or_si128(_mm_cmpeq_epi8(v, zero),
                            _mm_cmpeq_epi8(v, byte16(0x1A)))) != 0)
      break;
    feeds += static_cast<unsigned>(
        __builtin_popcount(mask16(_mm_cmpeq_epi8(v, byte16('\n')))));
    if (mask16(v) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
      o += 16;
      continue;
    }
    // Three bytes written for each: the room is three times the input.
    for (size_t j = i; j < i + 16; ++j) {
      uint32_t bytes = t.utf8[in[j]];
      out[o] = static_cast<unsigned char>(bytes);
      out[o + 1] = static_cast<unsigned char>(bytes >> 8);
      out[o + 2] = static_cast<unsigned char>(bytes >> 16);
      o += t.length[in[j]];
    }
  }
  c->in = i;
  c->out = o;
  c->line_feeds += feeds;
  return Utf8Stop::End;
}

// 16 bytes a step: the same checks as the 32-byte loop, and the bytes kept
// stored one by one without a branch.
Utf8Stop decode_sse2(const PageTables& t, const unsigned char* in, size_t size,
                     unsigned char* out, Cursor* c) {
  const LetterRuns& r = t.runs;
  const __m128i zero = _mm_setzero_si128();
  size_t i = c->in, o = c->out;
  uint64_t feeds = 0;
  while (i + 16 <= size) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    unsigned stops = mask16(
        _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, byte16(0x1A))));
    unsigned lf = mask16(_mm_cmpeq_epi8(v, byte16('\n')));
    unsigned high = mask16(v);
    if ((high | stops) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
      o += 16;
      i += 16;
      feeds += static_cast<unsigned>(__builtin_popcount(lf));
      continue;
    }
    unsigned leads = mask16(_mm_or_si128(_mm_cmpeq_epi8(v, byte16(0xD0)),
                                         _mm_cmpeq_epi8(v, byte16(0xD1))));
    __m128i prev = _mm_slli_si128(v, 1);
    __m128i after_d0 = _mm_cmpeq_epi8(prev, byte16(0xD0));
    __m128i after_d1 = _mm_cmpeq_epi8(prev, byte16(0xD1));
    __m128i yo_upper = _mm_and_si128(after_d0, _mm_cmpeq_epi8(v, byte16(0x81)));
    __m128i yo_lower = _mm_and_si128(after_d1, _mm_cmpeq_epi8(v, byte16(0x91)));
    __m128i runs =
        _mm_or_si128(_mm_and_si128(after_d0, in_range16(v, 0x90, 0x2F)),
                     _mm_and_si128(after_d1, in_range16(v, 0x80, 0x0F)));
    unsigned seconds =
        mask16(_mm_or_si128(runs, _mm_or_si128(yo_upper, yo_lower)));
    __m128i add = _mm_or_si128(_mm_and_si128(after_d1, byte16(r.d1_add)),
                               _mm_andnot_si128(after_d1, byte16(r.d0_add)));
    __m128i letter =
        _mm_or_si128(_mm_and_si128(runs, _mm_add_epi8(v, add)),
                     _mm_or_si128(_mm_and_si128(yo_upper, byte16(r.yo_upper)),
                                  _mm_and_si128(yo_lower, byte16(r.yo_lower))));
    __m128i ascii_bytes = _mm_cmpgt_epi8(v, byte16(0xFF));
    __m128i decoded = _mm_or_si128(_mm_and_si128(ascii_bytes, v),
                                   _mm_andnot_si128(ascii_bytes, letter));
    unsigned ascii = ~high & ~stops & 0xFFFF;
    unsigned whole = leads >> 15 ? 15 : 16;
    unsigned bad = (~(ascii | leads | seconds) | (leads & ~(seconds >> 1))) &
                   below16(whole);
    unsigned done =
        bad != 0 ? static_cast<unsigned>(__builtin_ctz(bad)) : whole;
    unsigned keep = (ascii | seconds) & below16(done);
    alignas(16) unsigned char bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), decoded);
    for (unsigned j = 0; j < done; ++j) {
      out[o] = bytes[j];
      o += keep >> j & 1;
    }
    feeds += static_cast<unsigned>(__builtin_popcount(lf & below16(done)));
    i += done;
    if (bad != 0) {
      c->in = i;
      c->out = o;
      Utf8Stop stop = decode_bytes(t, in, size, i + 1, out, c);
      i = c->in;
      o = c->out;
      if (stop != Utf8Stop::End) {
        c->line_feeds += feeds;
        return stop;
      }
    }
  }
  c->in = i;
  c->out = o;
  c->line_feeds += feeds;
  return Utf8Stop::End;
}
#endif  // __SSE2__

#ifdef KIRTRAN_UTF8_AVX2
// Shuffles that move bytes together or apart, eight bytes at a time, by a
// bit a byte.
struct Shuffles {
  // Picks the bytes a mask keeps, in order.
  uint64_t keep[256];
  // Writes each of 8 bytes (lanes 0-7), followed by its second byte
  // (lanes 8-15) where the mask has a bit.
  unsigned char spread[256][16];
};

Shuffles* make_shuffles() {
  static Shuffles s;
  for (int m = 0; m < 256; ++m) {
    uint64_t keep = 0x8080808080808080u;
    int n = 0;
    for (int j = 0; j < 8; ++j) {
      if (m >> j & 1) {
        keep &= ~(uint64_t{0xFF} << (8 * n));
        keep |= uint64_t(j) << (8 * n++);
      }
    }
    s.keep[m] = keep;
    std::memset(s.spread[m], 0x80, 16);
    n = 0;
    for (int j = 0; j < 8; ++j) {
      s.spread[m][n++] = static_cast<unsigned char>(j);
      if (m >> j & 1)
        s.spread[m][n++] = static_cast<unsigned char>(8 + j);
    }
  }
  return &s;
}

const Shuffles& shuffles() {
  static const Shuffles* built = make_shuffles();
  return *built;
}

uint32_t below32(unsigned n) {
  return n >= 32 ? ~0u : (1u << n) - 1;
}

__attribute__((target("avx2"))) __m256i in_range32(__m256i v,
                                                   unsigned char first,
                                                   unsigned char span) {
  __m256i offset =
      _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(first)));
  __m256i beyond =
      _mm256_subs_epu8(offset, _mm256_set1_epi8(static_cast<char>(span)));
  return _mm256_cmpeq_epi8(beyond, _mm256_setzero_si256());
}

__attribute__((target("avx2"))) __m256i byte32(unsigned char b) {
  return _mm256_set1_epi8(static_cast<char>(b));
}

// The shuffles that spread two groups of 8 bytes, one in each half.
__attribute__((target("avx2"))) __m256i spread_pattern(const Shuffles& sh,
                                                       unsigned low,
                                                       unsigned high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(sh.spread[low]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(sh.spread[high])), 1);
}

// 32 bytes a step: ASCII stored as it is, the letter runs spread into
// two bytes each by shuffles; a step stops at any other upper byte, which
// the byte loop takes before the next step.  Leaves at a NUL or a 0x1A.
__attribute__((target("avx2,popcnt"))) Utf8Stop encode_avx2(
    const PageTables& t, const unsigned char* in, size_t size,
    unsigned char* out, Cursor* c) {
  const LetterRuns& r = t.runs;
  const Shuffles& sh = shuffles();
  const __m256i zero = _mm256_setzero_si256();
  size_t i = c->in, o = c->out;
  uint64_t feeds = 0;
  while (i + 32 <= size) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    __m256i stops = _mm256_or_si256(_mm256_cmpeq_epi8(v, zero),
                                    _mm256_cmpeq_epi8(v, byte32(0x1A)));
    if (_mm256_movemask_epi8(stops) != 0)
      break;
    uint32_t lf = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, byte32('\n'))));
    uint32_t high = static_cast<uint32_t>(_mm256_movemask_epi8(v));
    if (high == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o), v);
      o += 32;
      i += 32;
      feeds += static_cast<unsigned>(__builtin_popcount(lf));
      continue;
    }
    __m256i a = in_range32(v, r.a_first, r.a_span);
    __m256i b = in_range32(v, r.b_first, r.b_span);
    uint32_t letters =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(a, b)));
    uint32_t rare = high & ~letters;
    unsigned done = rare != 0 ? static_cast<unsigned>(__builtin_ctz(rare)) : 32;
    __m256i lead = _mm256_blendv_epi8(
        v, _mm256_blendv_epi8(byte32(0xD1), byte32(0xD0), a), v);
    __m256i second = _mm256_add_epi8(
        v, _mm256_blendv_epi8(byte32(r.b_add), byte32(r.a_add), a));
    // Groups 0 and 2 in one register, 1 and 3 in the other.
    __m256i even = _mm256_unpacklo_epi64(lead, second);
    __m256i odd = _mm256_unpackhi_epi64(lead, second);
    __m256i even_out = _mm256_shuffle_epi8(
        even, spread_pattern(sh, letters & 0xFF, letters >> 16 & 0xFF));
    __m256i odd_out = _mm256_shuffle_epi8(
        odd, spread_pattern(sh, letters >> 8 & 0xFF, letters >> 24));
    __m128i groups[4] = {_mm256_castsi256_si128(even_out),
                         _mm256_castsi256_si128(odd_out),
                         _mm256_extracti128_si256(even_out, 1),
                         _mm256_extracti128_si256(odd_out, 1)};
    for (unsigned g = 0; g < 4 && 8 * g < done; ++g) {
      unsigned count = done - 8 * g < 8 ? done - 8 * g : 8;
      unsigned bits = letters >> (8 * g) & ((1u << count) - 1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), groups[g]);
      o += count + static_cast<unsigned>(__builtin_popcount(bits));
    }
    feeds += static_cast<unsigned>(__builtin_popcount(lf & below32(done)));
    i += done;
    if (done < 32) {
      // A sign or a frame: its own UTF-8, from the table.
      unsigned char byte = in[i++];
      uint32_t bytes = t.utf8[byte];
      for (unsigned k = 0; k < t.length[byte]; ++k)
        out[o++] = static_cast<unsigned char>(bytes >> (8 * k));
    }
  }
  c->in = i;
  c->out = o;
  c->line_feeds += feeds;
  return Utf8Stop::End;
}

// 32 bytes a step: ASCII and the letters of the two runs (with Ё and ё),
// checked and recoded by masks, a bit a byte, and moved together by
// shuffles.  Anything else (a sign, a frame, a byte that is no UTF-8, a
// stop) goes to the byte loop, a character at a time, before the next step.
__attribute__((target("avx2,popcnt"))) Utf8Stop decode_avx2(
    const PageTables& t, const unsigned char* in, size_t size,
    unsigned char* out, Cursor* c) {
  const LetterRuns& r = t.runs;
  const Shuffles& sh = shuffles();
  const __m256i zero = _mm256_setzero_si256();
  const uint64_t kSecondHalf = 0x0808080808080808u;
  size_t i = c->in, o = c->out;
  uint64_t feeds = 0;
  while (i + 32 <= size) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    uint32_t stops = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(v, zero), _mm256_cmpeq_epi8(v, byte32(0x1A)))));
    uint32_t lf = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, byte32('\n'))));
    uint32_t high = static_cast<uint32_t>(_mm256_movemask_epi8(v));
    if ((high | stops) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o), v);
      o += 32;
      i += 32;
      feeds += static_cast<unsigned>(__builtin_popcount(lf));
      continue;
    }
    __m256i d0 = _mm256_cmpeq_epi8(v, byte32(0xD0));
    __m256i d1 = _mm256_cmpeq_epi8(v, byte32(0xD1));
    uint32_t leads =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(d0, d1)));
    // The byte before each, across the halves.
    __m256i prev =
        _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 15);
    __m256i after_d0 = _mm256_cmpeq_epi8(prev, byte32(0xD0));
    __m256i after_d1 = _mm256_cmpeq_epi8(prev, byte32(0xD1));
    __m256i yo_upper =
        _mm256_and_si256(after_d0, _mm256_cmpeq_epi8(v, byte32(0x81)));
    __m256i yo_lower =
        _mm256_and_si256(after_d1, _mm256_cmpeq_epi8(v, byte32(0x91)));
    __m256i second = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(after_d0, in_range32(v, 0x90, 0x2F)),
                        _mm256_and_si256(after_d1, in_range32(v, 0x80, 0x0F))),
        _mm256_or_si256(yo_upper, yo_lower));
    uint32_t seconds = static_cast<uint32_t>(_mm256_movemask_epi8(second));
    __m256i letter = _mm256_add_epi8(
        v, _mm256_blendv_epi8(byte32(r.d0_add), byte32(r.d1_add), after_d1));
    letter = _mm256_blendv_epi8(letter, byte32(r.yo_upper), yo_upper);
    letter = _mm256_blendv_epi8(letter, byte32(r.yo_lower), yo_lower);
    __m256i decoded = _mm256_blendv_epi8(v, letter, v);
    uint32_t ascii = ~high & ~stops;
    // A lead in the last byte waits for the next step.
    unsigned whole = leads >> 31 ? 31 : 32;
    uint32_t bad = (~(ascii | leads | seconds) | (leads & ~(seconds >> 1))) &
                   below32(whole);
    unsigned done =
        bad != 0 ? static_cast<unsigned>(__builtin_ctz(bad)) : whole;
    uint32_t keep = (ascii | seconds) & below32(done);
    __m256i pattern = _mm256_setr_epi64x(
        static_cast<long long>(sh.keep[keep & 0xFF]),
        static_cast<long long>(sh.keep[keep >> 8 & 0xFF] + kSecondHalf),
        static_cast<long long>(sh.keep[keep >> 16 & 0xFF]),
        static_cast<long long>(sh.keep[keep >> 24] + kSecondHalf));
    __m256i packed = _mm256_shuffle_epi8(decoded, pattern);
    __m128i halves[2] = {_mm256_castsi256_si128(packed),
                         _mm256_extracti128_si256(packed, 1)};
    for (int h = 0; h < 2; ++h) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), halves[h]);
      o += static_cast<unsigned>(__builtin_popcount(keep >> (16 * h) & 0xFF));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o),
                       _mm_unpackhi_epi64(halves[h], halves[h]));
      o += static_cast<unsigned>(
          __builtin_popcount(keep >> (16 * h + 8) & 0xFF));
    }
    feeds += static_cast<unsigned>(__builtin_popcount(lf & below32(done)));
    i += done;
    if (bad != 0) {
      c->in = i;
      c->out = o;
      Utf8Stop stop = decode_bytes(t, in, size, i + 1, out, c);
      i = c->in;
      o = c->out;
      if (stop != Utf8Stop::End) {
        c->line_feeds += feeds;
        return stop;
      }
    }
  }
  c->in = i;
  c->out = o;
  c->line_feeds += feeds;
  return Utf8Stop::End;
}

bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif  // KIRTRAN_UTF8_AVX2

#ifdef KIRTRAN_UTF8_AVX512
#define KIRTRAN_AVX512_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")))

uint64_t below64(unsigned n) {
  return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

unsigned count64(uint64_t bits) {
  return static_cast<unsigned>(__builtin_popcountll(bits));
}

KIRTRAN_AVX512_TARGET __m512i load64(const unsigned char* p) {
  return _mm512_loadu_si512(p);
}

KIRTRAN_AVX512_TARGET __m512i byte(int b) {
  return _mm512_set1_epi8(static_cast<char>(b));
}

// 64 bytes a step, every byte by table: three permutes give each byte's
// first, second and third byte of UTF-8, which are interleaved, two or
// four bytes a character, and packed by a compress.  Leaves at a NUL or a
// 0x1A.
KIRTRAN_AVX512_TARGET Utf8Stop encode_avx512(const PageTables& t,
                                             const unsigned char* in,
                                             size_t size, unsigned char* out,
                                             Cursor* c) {
  __m512i first[2], second[2], third[2];
  for (int h = 0; h < 2; ++h) {
    first[h] = load64(t.utf8_upper[0] + 64 * h);
    second[h] = load64(t.utf8_upper[1] + 64 * h);
    third[h] = load64(t.utf8_upper[2] + 64 * h);
  }
  // Pairs: bytes 2j and 2j+1 of half h are the first and second bytes of
  // character 32h+j.  Fours: bytes 4j to 4j+2 of quarter q, of character
  // 16q+j; byte 4j+3 is never kept.
  alignas(64) unsigned char pairs[2][64], fours[4][64], thirds[4][64];
  for (int j = 0; j < 64; ++j) {
    for (int h = 0; h < 2; ++h)
      pairs[h][j] = static_cast<unsigned char>(32 * h + j / 2 + 64 * (j & 1));
    for (int q = 0; q < 4; ++q) {
      fours[q][j] = static_cast<unsigned char>(16 * q + j / 4 + 64 * (j & 1));
      thirds[q][j] = static_cast<unsigned char>(16 * q + j / 4);
    }
  }
  const __m512i zero = _mm512_setzero_si512();
  const __m512i eof = _mm512_set1_epi8(0x1A);
  const __m512i lf = _mm512_set1_epi8('\n');
  const uint64_t kThreeOfFour = 0x7777777777777777u;
  const uint64_t kThirdOfFour = 0x4444444444444444u;
  size_t i = c->in, o = c->out;
  uint64_t feeds = 0;
  while (i + 64 <= size) {
    __m512i v = load64(in + i);
    if ((_mm512_cmpeq_epi8_mask(v, zero) | _mm512_cmpeq_epi8_mask(v, eof)) != 0)
      break;
    feeds += count64(_mm512_cmpeq_epi8_mask(v, lf));
    uint64_t high = _mm512_movepi8_mask(v);
    i += 64;
    if (high == 0) {
      _mm512_storeu_si512(out + o, v);
      o += 64;
      continue;
    }
    __m512i b0 = _mm512_mask2_permutex2var_epi8(first[0], v, high, first[1]);
    __m512i b1 = _mm512_maskz_permutex2var_epi8(high, second[0], v, second[1]);
    __m512i b2 = _mm512_maskz_permutex2var_epi8(high, third[0], v, third[1]);
    if (_mm512_test_epi8_mask(b2, b2) == 0) {
      // Two bytes at most a character: 128 bytes hold them all.
      for (int h = 0; h < 2; ++h) {
        __m512i w = _mm512_permutex2var_epi8(b0, load64(pairs[h]), b1);
        uint64_t keep = _mm512_test_epi8_mask(w, w);
        _mm512_storeu_si512(out + o, _mm512_maskz_compress_epi8(keep, w));
        o += count64(keep);
      }
      continue;
    }
    for (int q = 0; q < 4; ++q) {
      __m512i w = _mm512_permutex2var_epi8(b0, load64(fours[q]), b1);
      w = _mm512_mask_permutexvar_epi8(w, kThirdOfFour, load64(thirds[q]), b2);
      uint64_t keep = _mm512_test_epi8_mask(w, w) & kThreeOfFour;
      unsigned n = count64(keep);
      // The last quarter may have less room after it than a register.
      _mm512_mask_storeu_epi8(out + o, below64(n),
                              _mm512_maskz_compress_epi8(keep, w));
      o += n;
    }
  }
  c->in = i;
  c->out = o;
  c->line_feeds += feeds;
  return Utf8Stop::End;
}

// 64 bytes a step: the structure of UTF-8 checked on bit masks, a bit a
// byte, and every character of the rows (row_of) decoded by four permutes
// of the row tables, its look-alike bit by one more; a compress packs
// them.  Characters of other rows, bytes that are no UTF-8 or not the
// common forms of it, and stops go to the byte loop, a character at a time.
KIRTRAN_AVX512_TARGET Utf8Stop decode_avx512(const PageTables& t,
                                             const unsigned char* in,
                                             size_t size, unsigned char* out,
                                             Cursor* c) {
  const __m512i row_low = load64(t.row_of), row_high = load64(t.row_of + 64);
  __m512i rows[8];
  for (int k = 0; k < 8; ++k)
    rows[k] = load64(t.rows + 64 * k);
  const __m512i lookalike_bits = load64(t.row_lookalikes);
  alignas(64) unsigned char before_each[64], bit_of[64];
  for (int j = 0; j < 64; ++j) {
    before_each[j] = static_cast<unsigned char>(j > 0 ? j - 1 : 0);
    bit_of[j] = static_cast<unsigned char>(1 << (j & 7));
  }
  const __m512i previous = load64(before_each);
  const __m512i bit = load64(bit_of);  // by the low 3 bits, in each lane
  const __m512i zero = _mm512_setzero_si512();
  size_t i = c->in, o = c->out;
  uint64_t feeds = 0, lookalikes = 0;
  while (i + 64 <= size) {
    __m512i v = load64(in + i);
    uint64_t high = _mm512_movepi8_mask(v);
    uint64_t stops =
        _mm512_cmpeq_epi8_mask(v, zero) | _mm512_cmpeq_epi8_mask(v, byte(0x1A));
    uint64_t lf = _mm512_cmpeq_epi8_mask(v, byte('\n'));
    if ((high | stops) == 0) {
      _mm512_storeu_si512(out + o, v);
      o += 64;
      i += 64;
      feeds += count64(lf);
      continue;
    }
    // Most steps of a Russian text hold ASCII and the letters alone, А-я
    // (D0 90-BF, D1 80-8F: each second byte plus the run's addend) and Ёё.
    uint64_t d0 = _mm512_cmpeq_epi8_mask(v, byte(0xD0));
    uint64_t d1 = _mm512_cmpeq_epi8_mask(v, byte(0xD1));
    uint64_t after_d0 = d0 << 1, after_d1 = d1 << 1;
    uint64_t run_a =
        _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, byte(0x90)), byte(0x2F)) &
        after_d0;
    uint64_t run_b =
        _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, byte(0x80)), byte(0x0F)) &
        after_d1;
    uint64_t yo_upper = _mm512_cmpeq_epi8_mask(v, byte(0x81)) & after_d0;
    uint64_t yo_lower = _mm512_cmpeq_epi8_mask(v, byte(0x91)) & after_d1;
    uint64_t seconds = run_a | run_b | yo_upper | yo_lower;
    if (stops == 0 && (d0 | d1) >> 63 == 0 && (high & ~(d0 | d1)) == seconds &&
        seconds == (after_d0 | after_d1)) {
      __m512i letters = _mm512_mask_add_epi8(v, run_a, v, byte(t.runs.d0_add));
      letters =
          _mm512_mask_add_epi8(letters, run_b, letters, byte(t.runs.d1_add));
      letters = _mm512_mask_mov_epi8(letters, yo_upper, byte(t.runs.yo_upper));
      letters = _mm512_mask_mov_epi8(letters, yo_lower, byte(t.runs.yo_lower));
      uint64_t keep = ~(d0 | d1);
      _mm512_storeu_si512(out + o, _mm512_maskz_compress_epi8(keep, letters));
      o += count64(keep);
      i += 64;
      feeds += count64(lf);
      continue;
    }
    uint64_t ascii = ~high;
    uint64_t cont =
        _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, byte(0xC0)), byte(0x80));
    uint64_t lead2 =
        _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, byte(0xE0)), byte(0xC0));
    uint64_t lead3 = _mm512_cmpeq_epi8_mask(v, byte(0xE2));
    // A character the step's end cuts waits for the next step.
    uint64_t cut = (lead2 & uint64_t{1} << 63) | (lead3 & uint64_t{3} << 62);
    unsigned whole =
        cut != 0 ? static_cast<unsigned>(__builtin_ctzll(cut)) : 64;
    uint64_t last2 = lead2 << 1 & cont, last3 = lead3 << 2;
    uint64_t lasts = last2 | last3;
    // Each character's row, by the byte before its last.  (Two-table
    // permutes of one table: GCC 12 warns on the one-table form's
    // undefined lanes.)
    __m512i key = _mm512_permutex2var_epi8(v, previous, v);
    __m512i row = _mm512_permutex2var_epi8(row_low, key, row_high);
    __m512i index =
        _mm512_or_si512(_mm512_and_si512(v, byte(0x3F)),
                        _mm512_slli_epi16(_mm512_and_si512(row, byte(1)), 6));
    uint64_t row_bit1 = _mm512_test_epi8_mask(row, byte(2));
    uint64_t row_bit2 = _mm512_test_epi8_mask(row, byte(4));
    uint64_t no_row = _mm512_test_epi8_mask(row, byte(0x80));
    __m512i rows01 = _mm512_permutex2var_epi8(rows[0], index, rows[1]);
    __m512i rows23 = _mm512_permutex2var_epi8(rows[2], index, rows[3]);
    __m512i rows45 = _mm512_permutex2var_epi8(rows[4], index, rows[5]);
    __m512i rows67 = _mm512_permutex2var_epi8(rows[6], index, rows[7]);
    __m512i decoded = _mm512_mask_blend_epi8(
        row_bit2, _mm512_mask_blend_epi8(row_bit1, rows01, rows23),
        _mm512_mask_blend_epi8(row_bit1, rows45, rows67));
    uint64_t missing =
        (_mm512_testn_epi8_mask(decoded, decoded) | no_row) & lasts;
    __m512i flag_index =
        _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(row, byte(7)), 3),
                        _mm512_and_si512(_mm512_srli_epi16(v, 3), byte(7)));
    __m512i flags =
        _mm512_permutex2var_epi8(lookalike_bits, flag_index, lookalike_bits);
    uint64_t replaced =
        _mm512_test_epi8_mask(
            flags, _mm512_shuffle_epi8(bit, _mm512_and_si512(v, byte(7)))) &
        lasts;
    // Where the byte loop must take over, at the start of a character.
    uint64_t bad = ~(ascii | cont | lead2 | lead3) | stops |
                   (lead2 & ~(cont >> 1)) | (lead3 & ~(cont >> 1 & cont >> 2)) |
                   (cont & ~(lead2 << 1 | lead3 << 1 | lead3 << 2)) |
                   (missing & last2) >> 1 | (missing & last3) >> 2;
    bad &= below64(whole);
    unsigned done =
        bad != 0 ? static_cast<unsigned>(__builtin_ctzll(bad)) : whole;
    uint64_t taken = below64(done);
    uint64_t keep = (ascii | lasts) & taken;
    __m512i result = _mm512_mask_blend_epi8(ascii, decoded, v);
    _mm512_storeu_si512(out + o, _mm512_maskz_compress_epi8(keep, result));
    o += count64(keep);
    feeds += count64(lf & taken);
    lookalikes += count64(replaced & taken);
    i += done;
    if (bad != 0) {
      c->in = i;
      c->out = o;
      Utf8Stop stop = decode_bytes(t, in, size, i + 1, out, c);
      i = c->in;
      o = c->out;
      if (stop != Utf8Stop::End) {
        c->line_feeds += feeds;
        c->lookalikes += lookalikes;
        return stop;
      }
    }
  }
  c->in = i;
  c->out = o;
  c->line_feeds += feeds;
  c->lookalikes += lookalikes;
  return Utf8Stop::End;
}

bool cpu_has_avx512() {
  static const bool has = __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi") &&
                          __builtin_cpu_supports("avx512vbmi2");
  return has;
}
#endif  // KIRTRAN_UTF8_AVX512

// The tiers in this build, widest first.
const RecodeTier kTiers[] = {RecodeTier::Avx512, RecodeTier::Avx2,
                             RecodeTier::Sse2};

bool has_tier(RecodeTier tier) {
  switch (tier) {
#ifdef KIRTRAN_UTF8_AVX512
    case RecodeTier::Avx512:
      return cpu_has_avx512();
#endif
#ifdef KIRTRAN_UTF8_AVX2
    case RecodeTier::Avx2:
      return cpu_has_avx2();
#endif
#ifdef __SSE2__
    case RecodeTier::Sse2:
      return true;
#endif
    case RecodeTier::Bytes:
      return true;
    default:
      return false;
  }
}

Utf8Stop encode_tier(RecodeTier tier, const PageTables& t,
                     const unsigned char* in, size_t size, unsigned char* out,
                     Cursor* c) {
  switch (tier) {
#ifdef KIRTRAN_UTF8_AVX512
    case RecodeTier::Avx512:
      return encode_avx512(t, in, size, out, c);
#endif
#ifdef KIRTRAN_UTF8_AVX2
    case RecodeTier::Avx2:
      return encode_avx2(t, in, size, out, c);
#endif
#ifdef __SSE2__
    case RecodeTier::Sse2:
      return encode_sse2(t, in, size, out, c);
#endif
    default:
      return Utf8Stop::End;
  }
}

Utf8Stop decode_tier(RecodeTier tier, const PageTables& t,
                     const unsigned char* in, size_t size, unsigned char* out,
                     Cursor* c) {
  switch (tier) {
#ifdef KIRTRAN_UTF8_AVX512
    case RecodeTier::Avx512:
      return decode_avx512(t, in, size, out, c);
#endif
#ifdef KIRTRAN_UTF8_AVX2
    case RecodeTier::Avx2:
      return decode_avx2(t, in, size, out, c);
#endif
#ifdef __SSE2__
    case RecodeTier::Sse2:
      return decode_sse2(t, in, size, out, c);
#endif
    default:
      return Utf8Stop::End;
  }
}

// Every tier in turn, widest first, each taking over where the one before
// left, and the byte loop takes the rest.  A vector tier leaves less than
// a step, or a step with a stop in it, and hands anything else it does not
// do itself to the byte loop a character at a time, so the passes stop
// where the byte loop alone would, with the same counts.
Utf8Pass encode_pass(const RecodeTier* tiers, size_t tier_count, Page page,
                     const unsigned char* in, size_t size, unsigned char* out,
                     uint64_t* line_feeds) {
  const PageTables& t = tables(page);
  Cursor c;
  Utf8Stop stop = Utf8Stop::End;
  for (size_t k = 0; k < tier_count && stop == Utf8Stop::End; ++k) {
    if (has_tier(tiers[k]))
      stop = encode_tier(tiers[k], t, in, size, out, &c);
  }
  if (stop == Utf8Stop::End)
    stop = encode_bytes(t, in, size, out, &c);
  *line_feeds += c.line_feeds;
  return finish(c, stop);
}

Utf8Pass decode_pass(const RecodeTier* tiers, size_t tier_count, Page page,
                     const unsigned char* in, size_t size, unsigned char* out,
                     uint64_t* line_feeds, uint64_t* lookalikes) {
  const PageTables& t = tables(page);
  Cursor c;
  Utf8Stop stop = Utf8Stop::End;
  for (size_t k = 0; k < tier_count && stop == Utf8Stop::End; ++k) {
    if (has_tier(tiers[k]))
      stop = decode_tier(tiers[k], t, in, size, out, &c);
  }
  if (stop == Utf8Stop::End)
    stop = decode_bytes(t, in, size, size, out, &c);
  *line_feeds += c.line_feeds;
  *lookalikes += c.lookalikes;
  return finish(c, stop);
}

}  // namespace

const uint32_t* page_characters(Page page) {
  return tables(page).characters;
}

Utf8Pass encode_utf8(Page page, const unsigned char* in, size_t size,
                     unsigned char* out, uint64_t* line_feeds) {
  return encode_pass(kTiers, 3, page, in, size, out, line_feeds);
}

Utf8Pass decode_utf8(Page page, const unsigned char* in, size_t size,
                     unsigned char* out, uint64_t* line_feeds,
                     uint64_t* lookalikes) {
  return decode_pass(kTiers, 3, page, in, size, out, line_feeds, lookalikes);
}

bool utf8_tier_available(RecodeTier tier) {
  return has_tier(tier);
}

Utf8Pass encode_utf8_with_tier(RecodeTier tier, Page page,
                               const unsigned char* in, size_t size,
                               unsigned char* out, uint64_t* line_feeds) {
  return encode_pass(&tier, 1, page, in, size, out, line_feeds);
}

Utf8Pass decode_utf8_with_tier(RecodeTier tier, Page page,
                               const unsigned char* in, size_t size,
                               unsigned char* out, uint64_t* line_feeds,
                               uint64_t* lookalikes) {
  return decode_pass(&tier, 1, page, in, size, out, line_feeds, lookalikes);
}
