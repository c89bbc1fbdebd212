#include "convert/utf8.h"

#include <cstring>

#include "convert/codepage.h"
#include "convert/utf8_tiers.h"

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

struct PageTables {
  uint32_t characters[256];
  uint32_t utf8[256];  // the bytes of each character, first one lowest
  unsigned char length[256];
  uint16_t from_code[kCodeLimit];  // for text decoded into this page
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

AllTables* make_tables() {
  static AllTables t;
  fill_characters(kDosUpper, &t.dos);
  fill_characters(kWinUpper, &t.win);
  fill_from_code(&t.dos, t.win, Direction::WinToDos);
  fill_from_code(&t.win, t.dos, Direction::DosToWin);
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

}  // namespace

const uint32_t* page_characters(Page page) {
  return tables(page).characters;
}

Utf8Pass encode_utf8(Page page, const unsigned char* in, size_t size,
                     unsigned char* out, uint64_t* line_feeds) {
  const PageTables& t = tables(page);
  Cursor c;
  Utf8Stop stop = encode_bytes(t, in, size, out, &c);
  *line_feeds += c.line_feeds;
  return finish(c, stop);
}

Utf8Pass decode_utf8(Page page, const unsigned char* in, size_t size,
                     unsigned char* out, uint64_t* line_feeds,
                     uint64_t* lookalikes) {
  const PageTables& t = tables(page);
  Cursor c;
  Utf8Stop stop = decode_bytes(t, in, size, size, out, &c);
  *line_feeds += c.line_feeds;
  *lookalikes += c.lookalikes;
  return finish(c, stop);
}

bool utf8_tier_available(RecodeTier tier) {
  return tier == RecodeTier::Bytes;
}

Utf8Pass encode_utf8_with_tier(RecodeTier tier, Page page,
                               const unsigned char* in, size_t size,
                               unsigned char* out, uint64_t* line_feeds) {
  (void)tier;
  return encode_utf8(page, in, size, out, line_feeds);
}

Utf8Pass decode_utf8_with_tier(RecodeTier tier, Page page,
                               const unsigned char* in, size_t size,
                               unsigned char* out, uint64_t* line_feeds,
                               uint64_t* lookalikes) {
  (void)tier;
  return decode_utf8(page, in, size, out, line_feeds, lookalikes);
}
