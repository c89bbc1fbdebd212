// Judging which code page a text is in, so that a run recodes a text only
// from the code page it really is in, and refuses what it cannot recode.
//
// The letters tell: read in its own code page a Cyrillic text joins its
// letters into the pairs of Russian, Ukrainian and Bulgarian words; read in
// another it makes pairs no language has, mixes the case inside words and
// puts signs between letters.  Each pair of bytes is scored in 866, 1251
// and KOI8-R by how often its two letters follow each other in real texts
// (letter_pairs.inc, made by data/letter-pairs/make-table.py), and the
// code page whose reading scores best by a clear margin is the verdict;
// without a clear margin the verdict is "cannot tell".
//
// The clues are gathered while the recoding pass reads the text anyway:
//
// - the first kLookSize bytes (in a text that starts with much ASCII, from
//   the first byte above it on) are looked at one by one: the scores of the
//   whole part and of every line, and whether the bytes are valid UTF-8;
// - past them, a vector loop watches the rest for byte pairs typical of
//   the other code page (or, for a UTF-8 text, pairs UTF-8 never holds),
//   and only a line holding one is scored, one byte at a time.
#ifndef KIRTRAN_CONVERT_JUDGE_H_
#define KIRTRAN_CONVERT_JUDGE_H_

#include <cstddef>
#include <cstdint>

// The bytes looked at one by one, at most.
const uint64_t kLookSize = 64 * 1024;

// The code pages a text may be judged to be in.
enum class Page {
  Unknown,  // cannot tell: too few letters, or no reading clearly best
  Dos,      // 866
  Win,      // 1251
  Koi8,     // KOI8-R
  Utf8,
  Utf16,  // a byte order mark
};

// The name the reports give a page ("866", "KOI8-R"); "" for Unknown.
const char* page_name(Page page);

// The code pages scored letter by letter, in the order of the tables.
const int kScoredPages = 3;  // Dos, Win, Koi8

// The class of a blank or a sign (letter_pairs.inc): what comes before a
// text.
const unsigned char kBoundaryClass = 38;

// How the bytes read in one code page score, letter pair by letter pair.
struct Reading {
  int64_t score = 0;  // sixteenths of a bit; higher is likelier
  uint32_t letters = 0;
  uint32_t signs = 0;  // above ASCII and no letter, a repeated one aside
  unsigned char previous = kBoundaryClass;  // class of the byte before
  bool previous_lower = false;
};

// The readings of one stretch of text in each scored code page.
struct Readings {
  Reading page[kScoredPages];
};

struct Utf8Look {
  uint32_t sequences = 0;  // complete multi-byte sequences
  uint32_t cyrillic = 0;   // of them, led by 0xD0 or 0xD1 (U+0400-U+047F)
  uint32_t usual = 0;      // led by 0xC2, 0xD0, 0xD1 or 0xE2: letters, signs
  unsigned pending = 0;    // continuation bytes still due
  unsigned char low = 0x80, high = 0xBF;  // the next continuation's range
  bool broken = false;
};

// What is watched for past the look.
enum class Watch {
  Nothing,
  DosLines,  // lines in 866 in a text in 1251
  WinLines,  // lines in 1251 in a text in 866
  Utf8,      // bytes that break UTF-8
};

struct TextClues {
  uint64_t looked = 0;
  // Where the look ends: kLookSize, or, when the text is ASCII for half
  // of that or more, half a look past its first byte above ASCII.
  uint64_t look_end = kLookSize;
  bool any_high = false;            // a byte above ASCII has been looked at
  unsigned char head[64] = {};      // the first bytes: byte order marks, UTF-16
  bool idle = true;                 // the last byte looked at was ASCII
  unsigned char previous_byte = 0;  // the last byte above ASCII
  Utf8Look utf8;
  Readings whole;  // everything looked at
  Readings line;   // the line going on
  uint64_t line_number = 1;
  // The first line of 20 letters or more that reads clearly in 866 (in
  // 1251), and the letters of all such lines.
  uint64_t first_dos_line = 0, first_win_line = 0;
  uint64_t dos_line_letters = 0, win_line_letters = 0;
  // Past the look.
  Watch watch = Watch::Nothing;
  uint64_t watched_line = 0;  // a line found in the other code page
  bool utf8_broken_later = false;
  uint64_t utf8_broken_line = 0;  // where UTF-8 broke, in the look or later
};

// The verdict on a whole text.
struct Judgement {
  Page page = Page::Unknown;
  // A mixed text: the first line (from 1) in the code page other than the
  // rest's, which is `page`.
  uint64_t other_line = 0;
  Page other_page = Page::Unknown;
  // Where `page` is Unknown: 866 or 1251, if the text reads clearly better
  // in one of them than in the other.  A run into UTF-8 goes by it; a run
  // between the two code pages recodes such a text anyway.
  Page leaning = Page::Unknown;
};

// Whether the look is over: the rest of the text is only watched.
inline bool look_over(const TextClues& clues) {
  return clues.looked >= clues.look_end;
}

// Looks at the part of `data` that lies in the look (up to look_end),
// `offset` being where `data` starts, and that no call has looked at yet;
// at the end of the look chooses what the rest is watched for.  Called
// before the block is recoded.
void look_at_text(TextClues* clues, const unsigned char* data, size_t size,
                  uint64_t offset);

// Watches the part of `data` past the look, before it is recoded;
// `line_feeds` counts the line feeds before `data`, `previous` is the byte
// before it.  `find` is the vector loop that finds the next suspect pair
// (block.cc).
typedef size_t (*FindSuspect)(Watch watch, const unsigned char* data,
                              size_t size, unsigned char previous);
void watch_text(TextClues* clues, const unsigned char* data, size_t size,
                uint64_t offset, uint64_t line_feeds, unsigned char previous,
                FindSuspect find);

// Whether the pair of bytes `previous`, `c` is what `watch` looks for: the
// byte-by-byte reference of the vector loops.
inline bool suspect_pair(Watch watch, unsigned char previous, unsigned char c) {
  switch (watch) {
    case Watch::DosLines:
      // 866 а-п and capitals, next to each other: 1251 has no such pair
      // but of signs (a no-break space is left out: 1251 sets it before
      // dashes and quotes).
      return previous >= 0x80 && previous <= 0xAF && previous != 0xA0 &&
             c >= 0x80 && c <= 0xAF && c != 0xA0;
    case Watch::WinLines:
      // Two 1251 small letters, one of them р-я, where 866 has р-я and
      // Ё-ў, and only Ё-ў next to р-я is a common pair of 866 (ёт, щё):
      // ш-я (0xF8-0xFF, signs in 866) next to a small letter, or two of
      // р-ч (0xF0-0xF7) in a row.
      return previous >= 0xE0 && c >= 0xE0 &&
             (previous >= 0xF8 || c >= 0xF8 || (previous >= 0xF0 && c >= 0xF0));
    case Watch::Utf8: {
      // A continuation byte after anything but a leading byte or a
      // continuation, or a leading byte followed by no continuation.
      bool cont = (c & 0xC0) == 0x80;
      return (cont && previous < 0x80) || (previous >= 0xC0 && !cont);
    }
    case Watch::Nothing:
      break;
  }
  return false;
}

// The verdict on a whole text of `size` bytes whose last byte is `last`.
Judgement judge_text(const TextClues& clues, uint64_t size, unsigned char last);

// Whether the text of `size` bytes whose last byte is `last` is UTF-8 from
// end to end, as far as the look and the watch tell.
bool utf8_throughout(const TextClues& clues, uint64_t size, unsigned char last);

// Whether the first bytes of a text that holds a NUL show UTF-16.
bool looks_utf16(const TextClues& clues);

#endif  // KIRTRAN_CONVERT_JUDGE_H_
