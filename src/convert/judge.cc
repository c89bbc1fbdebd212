#include "convert/judge.h"

#include <cstring>

namespace {

#include "convert/letter_pairs.inc"

static_assert(kLetterCount == kBoundaryClass, "the tables are out of date");

const unsigned char kSkip = 0xFF;  // a soft hyphen: as if not there
const unsigned char kUpper = 0x40;
const unsigned char kHighSign = 0x80;
const unsigned char kClassMask = 0x3F;
const unsigned char kJunk = kBoundaryClass + 1;

// Scores are in sixteenths of a bit.  A capital right after a small
// letter is as rare as a pair no text shows: words of a wrong reading
// switch case in their middle.  Above ASCII a blank or sign (a no-break
// space, a dash, a quote) is rarer than a letter, and junk (box drawing,
// signs, letters of other languages) rarer still: a reading that turns
// letters into them pays more than the letters would.  Only a line of one
// sign repeated, as frames and tables draw them, costs nothing more.
const int kCasePenalty = 10 * 16;
const int kHighSignCost = 7 * 16;
const int kJunkCost = 8 * 16;
// The margin by which the best reading of a whole text must beat every
// other for a verdict, and the least letters it needs.  KOI8-R is refused,
// not recoded: a verdict that stops a run needs more letters than one that
// lets it go on.
const int64_t kTextMargin = 24 * 16;
const uint32_t kTextLetters = 3;
const uint32_t kKoi8Letters = 10;
// No text has a sign above ASCII for every this many letters.
const uint32_t kSignsPerLetter = 2;
// The same for one line of a text: a line in another code page than the
// rest has 20 letters or more, and a margin the other readings of a real
// line never come near.
const int64_t kLineMargin = 40 * 16;
const uint32_t kLineLetters = 20;
// What a text of no verdict leans to: into UTF-8 a text must be read in
// one of the two, and every text of 10 letters or more is.
const int64_t kLeanMargin = 8 * 16;
const uint32_t kLeanLetters = 10;
const int64_t kLeanSlack = 16;  // per letter

inline void read_class(Reading* r, unsigned char cls, bool repeated) {
  if (cls == kSkip)
    return;
  unsigned char c = cls & kClassMask;
  bool letter = c < kLetterCount;
  bool upper = letter && (cls & kUpper) != 0;
  r->score += kPairScore[r->previous][c];
  if ((cls & kHighSign) != 0) {
    r->score -= kHighSignCost;
    ++r->signs;
  } else if (c == kJunk && !repeated) {
    r->score -= kJunkCost;
    ++r->signs;
  }
  if (letter) {
    ++r->letters;
    if (r->previous_lower && upper)
      r->score -= kCasePenalty;
  }
  r->previous = c;
  r->previous_lower = letter && !upper;
}

// `repeated`: the byte is the one before again, as in a frame's line.
inline void read_byte(Readings* r, unsigned char c, bool repeated) {
  for (int p = 0; p < kScoredPages; ++p)
    read_class(&r->page[p], kPageClasses[p][c], repeated);
}

const Page kScored[kScoredPages] = {Page::Dos, Page::Win, Page::Koi8};

// The reading that beats every other by `margin` with `letters` letters
// or more, or Unknown.
Page best_reading(const Readings& r, int64_t margin, uint32_t letters) {
  int best = 0;
  for (int p = 1; p < kScoredPages; ++p) {
    if (r.page[p].score > r.page[best].score)
      best = p;
  }
  // A reading with a sign for every two letters or more (a code-page
  // chart, letters standing alone between box drawing) is no text's.
  const Reading& b = r.page[best];
  if (b.letters < letters || b.letters < kSignsPerLetter * b.signs)
    return Page::Unknown;
  for (int p = 0; p < kScoredPages; ++p) {
    if (p != best && r.page[best].score - r.page[p].score < margin)
      return Page::Unknown;
  }
  return kScored[best];
}

// A text no verdict is given on, told between 866 and 1251 alone, by a
// smaller margin and whatever its frames (a form drawn in box drawing):
// the one read better, of kLeanLetters letters or more, or Unknown.  A
// reading with more signs than letters (a code-page chart read in the
// other code page) is no text's: the other one is taken instead, if it
// reads nearly as well.
Page leaning(const Readings& r) {
  bool dos_best = r.page[0].score >= r.page[1].score;
  const Reading& best = r.page[dos_best ? 0 : 1];
  const Reading& other = r.page[dos_best ? 1 : 0];
  Page best_page = dos_best ? Page::Dos : Page::Win;
  Page other_page = dos_best ? Page::Win : Page::Dos;
  int64_t margin = best.score - other.score;
  if (best.signs > best.letters) {
    bool other_reads = other.signs <= other.letters &&
                       other.letters >= kLeanLetters &&
                       margin <= kLeanSlack * other.letters;
    return other_reads ? other_page : Page::Unknown;
  }
  if (best.letters < kLeanLetters || margin < kLeanMargin)
    return Page::Unknown;
  return best_page;
}

// A line is told between 866 and 1251 alone: the margin is over the other
// of the two, KOI8-R only needs to do no better.
Page line_page(const Readings& line) {
  Readings pair = line;
  Reading& koi8 = pair.page[2];
  koi8.score =
      koi8.score < pair.page[0].score || koi8.score < pair.page[1].score
          ? INT64_MIN / 2
          : koi8.score;
  return best_reading(pair, kLineMargin, kLineLetters);
}

void add_reading(Reading* to, const Reading& from) {
  to->score += from.score;
  to->letters += from.letters;
  to->signs += from.signs;
}

// Ends the line going on: its verdict, and its scores into the whole.
void end_line(TextClues* clues) {
  Page page = line_page(clues->line);
  if (page == Page::Dos) {
    if (clues->first_dos_line == 0)
      clues->first_dos_line = clues->line_number;
    clues->dos_line_letters += clues->line.page[0].letters;
  } else if (page == Page::Win) {
    if (clues->first_win_line == 0)
      clues->first_win_line = clues->line_number;
    clues->win_line_letters += clues->line.page[1].letters;
  }
  for (int p = 0; p < kScoredPages; ++p)
    add_reading(&clues->whole.page[p], clues->line.page[p]);
  clues->line = Readings();
  ++clues->line_number;
}

// The usual decoder, restricted to what Unicode allows: no overlong
// forms, no surrogates, nothing above U+10FFFF.
void read_utf8(Utf8Look* u, unsigned char c) {
  if (u->pending > 0) {
    if (c < u->low || c > u->high) {
      u->broken = true;
      return;
    }
    u->low = 0x80;
    u->high = 0xBF;
    if (--u->pending == 0)
      ++u->sequences;
    return;
  }
  if (c < 0x80)
    return;
  if (c >= 0xC2 && c <= 0xDF) {
    u->pending = 1;
    if (c == 0xD0 || c == 0xD1)
      ++u->cyrillic;
    if (c == 0xC2 || c == 0xD0 || c == 0xD1)
      ++u->usual;
  } else if (c >= 0xE0 && c <= 0xEF) {
    u->pending = 2;
    if (c == 0xE2)
      ++u->usual;
    if (c == 0xE0)
      u->low = 0xA0;
    if (c == 0xED)
      u->high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    u->pending = 3;
    if (c == 0xF0)
      u->low = 0x90;
    if (c == 0xF4)
      u->high = 0x8F;
  } else {
    u->broken = true;
  }
}

bool has_utf8_bom(const TextClues& clues) {
  return clues.looked >= 3 && clues.head[0] == 0xEF && clues.head[1] == 0xBB &&
         clues.head[2] == 0xBF;
}

bool has_utf16_bom(const TextClues& clues) {
  return clues.looked >= 2 &&
         ((clues.head[0] == 0xFF && clues.head[1] == 0xFE) ||
          (clues.head[0] == 0xFE && clues.head[1] == 0xFF));
}

// UTF-8 that no 866 or 1251 text forms by chance: every word of either
// needs a high byte next to ASCII or two leading bytes in a row, which
// UTF-8 never holds.
const uint32_t kUtf8Sequences = 6;

// Whether the text's last UTF-8 sequence is complete: as the look saw it
// when it saw the whole text, else by the last byte.
bool utf8_ends_whole(const TextClues& clues, uint64_t size,
                     unsigned char last) {
  return size <= clues.looked ? clues.utf8.pending == 0 : last < 0xC0;
}

bool utf8_so_far(const TextClues& clues) {
  return !clues.utf8.broken && !clues.utf8_broken_later &&
         (has_utf8_bom(clues) || clues.utf8.sequences > 0);
}

// What the rest of a text is watched for once the look is over.
Watch watch_after_look(const TextClues& clues) {
  if (utf8_so_far(clues))
    return Watch::Utf8;
  if (clues.first_dos_line != 0 && clues.first_win_line != 0)
    return Watch::Nothing;  // mixed already
  switch (best_reading(clues.whole, kTextMargin, kTextLetters)) {
    case Page::Dos:
      return Watch::WinLines;
    case Page::Win:
      return Watch::DosLines;
    default:
      return Watch::Nothing;
  }
}

// Scores the line around data[at] alone; returns where it ends.
size_t check_line(TextClues* clues, const unsigned char* data, size_t size,
                  size_t at, uint64_t line_feeds) {
  size_t start = at;
  while (start > 0 && data[start - 1] != '\n')
    --start;
  size_t end = at;
  while (end < size && data[end] != '\n')
    ++end;
  Readings line;
  bool idle = true;
  for (size_t i = start; i < end; ++i) {
    unsigned char c = data[i];
    if (c < 0x80 && idle)
      continue;
    idle = c < 0x80;
    read_byte(&line, c, i > start && data[i - 1] == c);
  }
  Page wanted = clues->watch == Watch::DosLines ? Page::Dos : Page::Win;
  if (line_page(line) == wanted) {
    uint64_t number = line_feeds + 1;
    for (size_t i = 0; i < start; ++i)
      number += data[i] == '\n';
    clues->watched_line = number;
    clues->watch = Watch::Nothing;
  }
  return end;
}

}  // namespace

namespace {

// Where the first byte above ASCII is in `data`, or `size`; `*line_feeds`
// counts the line feeds before it.  Eight bytes at a time: a text may be
// ASCII for gigabytes.
size_t skip_ascii(const unsigned char* data, size_t size,
                  uint64_t* line_feeds) {
  const uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t kOnes = 0x0101010101010101ull;
  size_t i = 0;
  uint64_t feeds = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    if (word & kHigh)
      break;
    // The high bit of each byte that was '\n', and of no other.
    uint64_t x = word ^ (kOnes * '\n');
    uint64_t zero = ~(((x & ~kHigh) + ~kHigh) | x | ~kHigh);
    feeds += static_cast<uint64_t>(__builtin_popcountll(zero));
  }
  for (; i < size && data[i] < 0x80; ++i)
    feeds += data[i] == '\n';
  *line_feeds = feeds;
  return i;
}

}  // namespace

void look_at_text(TextClues* clues, const unsigned char* data, size_t size,
                  uint64_t offset) {
  // A run judges the start of a text before it chooses how to recode it,
  // and hands the same bytes on to the recoding.
  if (offset < clues->looked) {
    uint64_t seen = clues->looked - offset;
    if (seen >= size)
      return;
    data += seen;
    size -= static_cast<size_t>(seen);
    offset = clues->looked;
  }
  if (offset >= clues->look_end)
    return;
  for (size_t i = 0; i < size && offset + i < sizeof clues->head; ++i)
    clues->head[offset + i] = data[i];
  size_t start = 0;
  if (!clues->any_high) {
    // ASCII tells nothing: the look starts at the first byte above it, and
    // ends half a look further on at the earliest.
    uint64_t feeds = 0;
    start = skip_ascii(data, size, &feeds);
    clues->line_number += feeds;
    if (start == size) {
      clues->looked = offset + size;
      if (clues->look_end < clues->looked + kLookSize / 2)
        clues->look_end = clues->looked + kLookSize / 2;
      return;
    }
    clues->any_high = true;
    if (clues->look_end < offset + start + kLookSize / 2)
      clues->look_end = offset + start + kLookSize / 2;
  }
  uint64_t left = clues->look_end - offset;
  size_t n = size < left ? size : static_cast<size_t>(left);
  for (size_t i = start; i < n; ++i) {
    unsigned char c = data[i];
    // ASCII after ASCII changes nothing but the lines: the common case
    // runs fast.
    if (c < 0x80 && clues->idle) {
      if (c == '\n')
        end_line(clues);
      continue;
    }
    clues->idle = c < 0x80;
    if (!clues->utf8.broken) {
      read_utf8(&clues->utf8, c);
      if (clues->utf8.broken)
        clues->utf8_broken_line = clues->line_number;
    }
    read_byte(&clues->line, c, c == clues->previous_byte);
    clues->previous_byte = c;
    if (c == '\n')
      end_line(clues);
  }
  clues->looked = offset + n;
  if (clues->looked == clues->look_end) {
    // The part of a line the look ends in counts as a line.
    end_line(clues);
    clues->watch = watch_after_look(*clues);
  }
}

void watch_text(TextClues* clues, const unsigned char* data, size_t size,
                uint64_t offset, uint64_t line_feeds, unsigned char previous,
                FindSuspect find) {
  if (!look_over(*clues))
    return;
  size_t i = offset >= clues->look_end
                 ? 0
                 : static_cast<size_t>(clues->look_end - offset);
  while (i < size && clues->watch != Watch::Nothing) {
    i += find(clues->watch, data + i, size - i, i > 0 ? data[i - 1] : previous);
    if (i >= size)
      break;
    if (clues->watch == Watch::Utf8) {
      clues->utf8_broken_later = true;
      clues->utf8_broken_line = line_feeds + 1;
      for (size_t k = 0; k < i; ++k)
        clues->utf8_broken_line += data[k] == '\n';
      clues->watch = Watch::Nothing;
      break;
    }
    i = check_line(clues, data, size, i, line_feeds) + 1;
  }
}

Judgement judge_text(const TextClues& clues, uint64_t size,
                     unsigned char last) {
  Judgement j;
  if (size == 0)
    return j;
  TextClues ended = clues;
  if (!look_over(ended))
    end_line(&ended);  // the last line, without a line feed
  if (has_utf16_bom(ended)) {
    j.page = Page::Utf16;
    return j;
  }
  bool utf8_complete = utf8_ends_whole(ended, size, last);
  if (utf8_complete && utf8_so_far(ended) &&
      (has_utf8_bom(ended) || ended.utf8.sequences >= kUtf8Sequences)) {
    j.page = Page::Utf8;
    return j;
  }
  j.page = best_reading(ended.whole, kTextMargin, kTextLetters);
  if (j.page == Page::Koi8 && ended.whole.page[2].letters < kKoi8Letters)
    j.page = Page::Unknown;
  // The mark of UTF-8 says what the text is, even where it breaks.  And
  // Cyrillic letters in UTF-8 that no code page reads as words: a few
  // of them and nothing above ASCII but them and the usual signs (a
  // no-break space, quotes, dashes; in 866 or 1251 each would be a frame
  // sign or a capital before a sign), or more of them with bytes that
  // break UTF-8 (which the decoding then names).
  bool few_letters = utf8_complete && utf8_so_far(ended) &&
                     ended.utf8.cyrillic > 0 &&
                     ended.utf8.usual == ended.utf8.sequences;
  bool broken_letters = ended.utf8.cyrillic >= kUtf8Sequences;
  if (has_utf8_bom(ended) ||
      (j.page == Page::Unknown && (few_letters || broken_letters) &&
       ended.first_dos_line == 0 && ended.first_win_line == 0)) {
    j.page = Page::Utf8;
    return j;
  }
  if (j.page != Page::Dos && j.page != Page::Win && ended.first_dos_line != 0 &&
      ended.first_win_line != 0) {
    // Lines in both, and no verdict on the whole: the code page of fewer
    // letters is the odd one out.
    bool more_dos = ended.dos_line_letters > ended.win_line_letters ||
                    (ended.dos_line_letters == ended.win_line_letters &&
                     ended.first_dos_line < ended.first_win_line);
    j.page = more_dos ? Page::Dos : Page::Win;
  }
  if (j.page == Page::Unknown)
    j.leaning = leaning(ended.whole);
  uint64_t other_line = 0;
  if (j.page == Page::Dos)
    other_line = ended.first_win_line;
  else if (j.page == Page::Win)
    other_line = ended.first_dos_line;
  if (other_line == 0 && (j.page == Page::Dos || j.page == Page::Win))
    other_line = ended.watched_line;
  if (other_line != 0) {
    j.other_line = other_line;
    j.other_page = j.page == Page::Dos ? Page::Win : Page::Dos;
  }
  return j;
}

bool utf8_throughout(const TextClues& clues, uint64_t size,
                     unsigned char last) {
  return utf8_ends_whole(clues, size, last) && !clues.utf8.broken &&
         !clues.utf8_broken_later;
}

bool looks_utf16(const TextClues& clues) {
  if (has_utf16_bom(clues))
    return true;
  // Without the mark: every other byte is the high half of a character,
  // 0x00 for ASCII and 0x04 for Cyrillic, some of them 0x00, and no low
  // half is.
  uint64_t n =
      clues.looked < sizeof clues.head ? clues.looked : sizeof clues.head;
  n &= ~uint64_t{1};
  if (n < 4)
    return false;
  bool high_halves[2] = {true, true}, nul[2] = {false, false};
  for (uint64_t i = 0; i < n; ++i) {
    unsigned char c = clues.head[i];
    high_halves[i % 2] = high_halves[i % 2] && (c == 0x00 || c == 0x04);
    nul[i % 2] = nul[i % 2] || c == 0;
  }
  return (high_halves[0] && nul[0] && !nul[1]) ||
         (high_halves[1] && nul[1] && !nul[0]);
}

const char* page_name(Page page) {
  switch (page) {
    case Page::Dos:
      return "866";
    case Page::Win:
      return "1251";
    case Page::Koi8:
      return "KOI8-R";
    case Page::Utf8:
      return "UTF-8";
    case Page::Utf16:
      return "UTF-16";
    case Page::Unknown:
      break;
  }
  return "";
}
