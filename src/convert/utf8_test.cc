/*
 * Holds every available tier of the UTF-8 loops, and the plain encode_utf8 and decode_utf8 calls,
 * to a model: the code pages as iconv reads them, and UTF-8 built and parsed by hand. model()
 * builds once the character of each byte and its inverse, and model_encode and model_decode derive
 * from these the whole expected Outcome of a pass. run_encode and run_decode call one tier with
 * buffers sized to the header's bounds. expect_encodes and expect_decodes assert that each tier
 * and the plain call give the model's outcome; the tests feed them every byte at every offset,
 * seeded Russian texts, every kind of sequence at every place, cut blocks, look-alikes and missing
 * characters.
 */
#include "convert/utf8.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "convert/codepage.h"
#include "convert/utf8_tiers.h"

namespace {

// The model every loop is held to: the code pages as the C library's
// iconv reads them, and UTF-8 written and read here by hand, byte by byte.

std::string operator""_b(const char* bytes, size_t size) {
  // The size the compiler passes counts embedded NULs, so "\0"_b is one byte long, where a plain
  // string literal would end at it.
  return std::string(bytes, size);
}

// The character of each byte: iconv, but for 1251's 0x98, which glibc
// leaves unassigned and Windows reads as U+0098.
std::vector<uint32_t> iconv_characters(Page page) {
  // iconv_open takes the target first, so this reads the code page and writes UTF-32LE: one input
  // byte gives one code point in four little-endian bytes.
  iconv_t cd = iconv_open("UTF-32LE", page == Page::Dos ? "CP866" : "CP1251");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::vector<uint32_t> characters(256);
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[4] = {};
    char* source = &in;
    size_t source_left = 1;
    char* target = reinterpret_cast<char*>(out);
    size_t target_left = 4;
    if (iconv(cd, &source, &source_left, &target, &target_left) ==
        static_cast<size_t>(-1)) {
      // A byte iconv rejects gets 0xFFFFFFFF, above any code point decode_sequence returns, so
      // model_decode never finds it in byte_of.
      characters[b] = page == Page::Win && b == 0x98 ? 0x98 : 0xFFFFFFFF;
    } else {
      // out[3] is widened before the shift by 24, so the shift is not done on a signed int.
      characters[b] = out[0] | out[1] << 8 | out[2] << 16 |
                      static_cast<uint32_t>(out[3]) << 24;
    }
  }
  iconv_close(cd);
  return characters;
}

struct Model {
  // Indexed by index_of: characters maps byte to code point, byte_of maps it back; where two bytes
  // share a code point, the higher byte wins, as the loop runs upward.
  std::vector<uint32_t> characters[2];  // Dos, Win
  std::map<uint32_t, unsigned char> byte_of[2];
};

const Model& model() {
  // A function-local static: iconv runs once, on the first call, and every test shares the result.
  static const Model built = [] {
    Model m;
    for (int p = 0; p < 2; ++p) {
      m.characters[p] = iconv_characters(p == 0 ? Page::Dos : Page::Win);
      for (int b = 0; b < 256; ++b)
        m.byte_of[p][m.characters[p][b]] = static_cast<unsigned char>(b);
    }
    return m;
  }();
  return built;
}

int index_of(Page page) {
  return page == Page::Dos ? 0 : 1;
}

// No range check; callers pass code points from the model. Example: U+0416 gives 0xC0 + 0x10 =
// 0xD0, then 0x80 + 0x16 = 0x96, so D0 96; U+2554 gives E2 95 94.
std::string utf8_of(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 + (c >> 6));
    s += static_cast<char>(0x80 + (c & 63));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 + (c >> 12));
    s += static_cast<char>(0x80 + ((c >> 6) & 63));
    s += static_cast<char>(0x80 + (c & 63));
  } else {
    s += static_cast<char>(0xF0 + (c >> 18));
    s += static_cast<char>(0x80 + ((c >> 12) & 63));
    s += static_cast<char>(0x80 + ((c >> 6) & 63));
    s += static_cast<char>(0x80 + (c & 63));
  }
  return s;
}

struct Outcome {
  std::string out;
  size_t taken = 0;
  Utf8Stop stop = Utf8Stop::End;
  uint32_t code_point = 0;
  uint64_t line_feeds = 0;
  uint64_t lookalikes = 0;
};

bool operator==(const Outcome& a, const Outcome& b) {
  return a.out == b.out && a.taken == b.taken && a.stop == b.stop &&
         a.code_point == b.code_point && a.line_feeds == b.line_feeds &&
         a.lookalikes == b.lookalikes;
}

// Lets gtest print an Outcome when ASSERT_EQ fails; only the first 64 output bytes are listed, in
// hex.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "{taken " << o.taken << ", stop " << static_cast<int>(o.stop) << ", U+"
     << std::hex << o.code_point << std::dec << ", " << o.line_feeds << " LF, "
     << o.lookalikes << " look-alikes, " << o.out.size() << " bytes:";
  for (unsigned char c : o.out.substr(0, 64))
    os << ' ' << std::hex << int{c} << std::dec;
  return os << "}";
}

// Every byte before the first NUL or 0x1A becomes its character's UTF-8; taken counts those bytes,
// and stop stays End when neither occurs.
Outcome model_encode(Page page, const std::string& text) {
  Outcome o;
  for (unsigned char b : text) {
    if (b == 0 || b == 0x1A) {
      o.stop = b == 0 ? Utf8Stop::Nul : Utf8Stop::EofMark;
      break;
    }
    o.out += utf8_of(model().characters[index_of(page)][b]);
    o.line_feeds += b == '\n';
    ++o.taken;
  }
  return o;
}

// The code point of a whole sequence of `n` bytes, or -1 where it is no
// UTF-8: wrong continuation bytes, an overlong form, a surrogate, beyond
// U+10FFFF.
int64_t decode_sequence(const unsigned char* s, size_t n) {
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // The mask keeps the lead's payload bits: 0x1F for n = 2, 0x0F for 3, 0x07 for 4. The lead's own
  // marker bits go unchecked, since model_decode picks n from the lead.
  uint32_t code = s[0] & (n == 1 ? 0x7F : 0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    if ((s[k] & 0xC0) != 0x80)
      return -1;
    code = code << 6 | (s[k] & 0x3F);
  }
  // Example: C0 80 gives 0 < 0x80 (overlong), E0 9F BF gives 0x7FF < 0x800, ED A0 80 gives 0xD800
  // (a surrogate) and F4 90 80 80 gives 0x110000; each returns -1.
  if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
    return -1;
  return code;
}

Outcome model_decode(Page page, const std::string& text) {
  const Model& m = model();
  int own = index_of(page);
  Direction other_to_own =
      page == Page::Win ? Direction::DosToWin : Direction::WinToDos;
  auto s = reinterpret_cast<const unsigned char*>(text.data());
  Outcome o;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = s[i];
    // 0x80 to 0xBF is a continuation byte with no lead, and 0xF8 and above lead nothing; both give
    // n = 0, an Invalid stop.
    size_t n = b < 0x80   ? 1
               : b < 0xC0 ? 0
               : b < 0xE0 ? 2
               : b < 0xF0 ? 3
               : b < 0xF8 ? 4
                          : 0;
    if (n == 0) {
      o.stop = Utf8Stop::Invalid;
      break;
    }
    // The missing bytes are filled with 0x80, the least continuation byte. Example: E2 95 becomes
    // E2 95 80, U+2540, so Cut; E0 80 becomes overlong whatever follows, so Invalid; E2 41 fails
    // on the present 0x41, so Invalid.
    if (i + n > text.size()) {
      // Cut, if some ending would make it whole.
      unsigned char whole[4];
      size_t have = text.size() - i;
      for (size_t k = 0; k < 4; ++k)
        whole[k] = k < have ? s[i + k] : 0x80;
      bool can_be = decode_sequence(whole, n) >= 0;
      // With only the lead present the second byte is free, and some leads need a high one: E0 80
      // 80 is overlong but E0 BF BF is U+0FFF, and F0 likewise, so both count as Cut.
      if (have == 1) {
        for (size_t k = 1; k < 4; ++k)
          whole[k] = 0xBF;
        can_be = can_be || decode_sequence(whole, n) >= 0;
      }
      o.stop = can_be ? Utf8Stop::Cut : Utf8Stop::Invalid;
      break;
    }
    int64_t code = decode_sequence(s + i, n);
    if (code < 0) {
      o.stop = Utf8Stop::Invalid;
      break;
    }
    // Reached only after decode_sequence accepted the sequence, so an overlong C0 80 is Invalid,
    // not Nul.
    if (code == 0 || code == 0x1A) {
      o.stop = code == 0 ? Utf8Stop::Nul : Utf8Stop::EofMark;
      break;
    }
    auto mine = m.byte_of[own].find(static_cast<uint32_t>(code));
    auto theirs = m.byte_of[1 - own].find(static_cast<uint32_t>(code));
    // The own page's byte first; otherwise the other page's byte goes through recode_table and
    // counts as a look-alike. Example: U+2014 into 866 is 1251's 0x97 recoded, which the
    // look-alike test expects as '-'.
    if (mine != m.byte_of[own].end()) {
      o.out += static_cast<char>(mine->second);
    } else if (theirs != m.byte_of[1 - own].end()) {
      o.out += static_cast<char>(recode_table(other_to_own)[theirs->second]);
      ++o.lookalikes;
    } else {
      o.stop = Utf8Stop::NoSuchChar;
      o.code_point = static_cast<uint32_t>(code);
      break;
    }
    o.line_feeds += code == '\n';
    i += n;
  }
  // taken is the start of the sequence that stopped the pass, or the whole size when nothing did.
  o.taken = i;
  return o;
}

// Each input and output in a buffer of exactly its size, so that
// AddressSanitizer catches a read or write past either end.
Outcome run_encode(RecodeTier tier, Page page, const std::string& text) {
  std::unique_ptr<unsigned char[]> in(new unsigned char[text.size() + 1]);
  std::copy(text.begin(), text.end(), in.get());
  // The header's bound for encoding; EXPECT_LE below checks the pass reports no more than this.
  size_t room = kMaxUtf8Bytes * text.size();
  std::unique_ptr<unsigned char[]> out(new unsigned char[room + 1]);
  Outcome o;
  o.line_feeds = 1;  // grows, never set
  Utf8Pass pass = encode_utf8_with_tier(tier, page, in.get(), text.size(),
                                        out.get(), &o.line_feeds);
  // The counter started at 1 and must have grown; taking the 1 back leaves this pass's feeds, so a
  // loop that assigned its count instead of adding it shows one feed short against the model.
  --o.line_feeds;
  EXPECT_LE(pass.written, room);
  o.out.assign(reinterpret_cast<char*>(out.get()), pass.written);
  o.taken = pass.taken;
  o.stop = pass.stop;
  o.code_point = pass.code_point;
  return o;
}

Outcome run_decode(RecodeTier tier, Page page, const std::string& text) {
  std::unique_ptr<unsigned char[]> in(new unsigned char[text.size() + 1]);
  std::copy(text.begin(), text.end(), in.get());
  std::unique_ptr<unsigned char[]> out(new unsigned char[text.size() + 1]);
  Outcome o;
  o.line_feeds = 1;
  o.lookalikes = 1;
  Utf8Pass pass =
      decode_utf8_with_tier(tier, page, in.get(), text.size(), out.get(),
                            &o.line_feeds, &o.lookalikes);
  --o.line_feeds;
  --o.lookalikes;
  // Decoding never grows, so the output buffer has only the input's size.
  EXPECT_LE(pass.written, text.size());
  o.out.assign(reinterpret_cast<char*>(out.get()), pass.written);
  o.taken = pass.taken;
  o.stop = pass.stop;
  o.code_point = pass.code_point;
  return o;
}

std::vector<RecodeTier> available_tiers() {
  std::vector<RecodeTier> tiers;
  for (RecodeTier tier : {RecodeTier::Avx512, RecodeTier::Avx2,
                          RecodeTier::Sse2, RecodeTier::Bytes}) {
    if (utf8_tier_available(tier))
      tiers.push_back(tier);
  }
  return tiers;
}

const char* tier_name(RecodeTier tier) {
  // Indexed by the tier's enum value, so the names must follow the order of RecodeTier's values.
  static const char* kNames[] = {"AVX-512", "AVX2", "SSE2", "bytes"};
  return kNames[static_cast<int>(tier)];
}

const Page kPages[] = {Page::Dos, Page::Win};

// Where two outputs part, for the failure messages.
std::string parting(const Outcome& got, const Outcome& want) {
  size_t i = 0;
  while (i < got.out.size() && i < want.out.size() && got.out[i] == want.out[i])
    ++i;
  std::string at = "; outputs part at " + std::to_string(i) + ":";
  for (const std::string* s : {&got.out, &want.out}) {
    at += " [";
    for (size_t k = i; k < i + 8 && k < s->size(); ++k)
      at += std::to_string(static_cast<unsigned char>((*s)[k])) + " ";
    at += "]";
  }
  return at;
}

// Every tier, and the pass that runs them all, against the model.
void expect_encodes(Page page, const std::string& text,
                    const std::string& what) {
  Outcome want = model_encode(page, text);
  for (RecodeTier tier : available_tiers()) {
    Outcome got = run_encode(tier, page, text);
    ASSERT_EQ(got, want) << tier_name(tier) << ", " << what
                         << parting(got, want);
  }
  // encode_utf8 itself writes into a string of the bound plus one byte; only its output, taken and
  // line feeds are compared.
  std::string room(kMaxUtf8Bytes * text.size() + 1, '\0');
  uint64_t feeds = 0;
  Utf8Pass pass = encode_utf8(
      page, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
      reinterpret_cast<unsigned char*>(&room[0]), &feeds);
  ASSERT_EQ(room.substr(0, pass.written), want.out) << what;
  ASSERT_EQ(pass.taken, want.taken) << what;
  ASSERT_EQ(feeds, want.line_feeds) << what;
}

void expect_decodes(Page page, const std::string& text,
                    const std::string& what) {
  Outcome want = model_decode(page, text);
  for (RecodeTier tier : available_tiers()) {
    Outcome got = run_decode(tier, page, text);
    ASSERT_EQ(got, want) << tier_name(tier) << ", " << what
                         << parting(got, want);
  }
  std::string room(text.size() + 1, '\0');
  uint64_t feeds = 0, lookalikes = 0;
  Utf8Pass pass = decode_utf8(
      page, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
      reinterpret_cast<unsigned char*>(&room[0]), &feeds, &lookalikes);
  ASSERT_EQ(room.substr(0, pass.written), want.out) << what;
  ASSERT_EQ(pass.taken, want.taken) << what;
  ASSERT_EQ(pass.stop, want.stop) << what;
  ASSERT_EQ(feeds, want.line_feeds) << what;
  ASSERT_EQ(lookalikes, want.lookalikes) << what;
}

// A text in `page` of Russian words, ASCII, signs and (in 866) frames,
// with LF and CR LF line ends.
std::string russian_text(Page page, size_t size, unsigned seed) {
  // A seeded generator, so each seed gives the same text on every run.
  std::mt19937 random(seed);
  const Model& m = model();
  int p = index_of(page);
  std::string text;
  while (text.size() < size) {
    // About 70 in 100 picks are a word of 1 to 9 small letters (U+0430 to U+044F) and a space, 10
    // an ASCII phrase, 6 a line end, 7 a run of 866 frame bytes 0xB0 to 0xDF; in 1251 those 7 fall
    // through to a random high byte.
    unsigned pick = random() % 100;
    if (pick < 70) {
      size_t letters = 1 + random() % 9;
      for (size_t k = 0; k < letters; ++k)
        text += static_cast<char>(m.byte_of[p].at(0x430 + random() % 32));
      text += ' ';
    } else if (pick < 80) {
      text += "and, the 42: ";
    } else if (pick < 86) {
      text += random() % 2 ? "\r\n" : "\n";
    } else if (pick < 93 && page == Page::Dos) {
      size_t run = 1 + random() % 12;
      for (size_t k = 0; k < run; ++k)
        text += static_cast<char>(0xB0 + random() % 48);
    } else {
      text += static_cast<char>(0x80 + random() % 128);
    }
  }
  // Cuts to exactly `size`, which may split a CR LF or a word.
  text.resize(size);
  return text;
}

// The model's encoding, so decoding tests start from UTF-8 that does not depend on the loops.
std::string utf8_text(Page page, const std::string& text) {
  return model_encode(page, text).out;
}

TEST(Utf8Test, PageCharactersAreTheCodePagesAsWindowsReadsThem) {
  for (Page page : kPages) {
    const uint32_t* characters = page_characters(page);
    for (int b = 0; b < 256; ++b) {
      EXPECT_EQ(characters[b], model().characters[index_of(page)][b])
          << "page " << index_of(page) << " byte " << b;
    }
  }
  // The one byte where the model departs from iconv, pinned on its own.
  EXPECT_EQ(page_characters(Page::Win)[0x98], 0x98u);
  EXPECT_EQ(page_characters(Page::Dos)[0xC9], 0x2554u);  // ╔
}

TEST(Utf8Test, EncodesEveryByteAtEveryPlaceOfAStep) {
  for (Page page : kPages) {
    std::string every;
    // Bytes 1 to 255 without 0x1A: 254 bytes, none of which stops the pass.
    for (int b = 1; b < 256; ++b) {
      if (b != 0x1A)
        every += static_cast<char>(b);
    }
    // Offsets 0 to 63 move each byte through every position relative to a 64-byte step.
    for (size_t offset = 0; offset < 64; ++offset) {
      std::string text = std::string(offset, 'a') + every + every;
      expect_encodes(page, text, "offset " + std::to_string(offset));
    }
  }
}

TEST(Utf8Test, EncodingStopsBeforeNulAndEofMark) {
  for (Page page : kPages) {
    std::string text = russian_text(page, 300, 7);
    for (char stop : {'\0', '\x1a'}) {
      // A 300-byte text with the stop put at each of the first 200 places; the model expects taken
      // to equal that place.
      for (size_t at = 0; at < 200; ++at) {
        std::string stopped = text;
        stopped[at] = stop;
        expect_encodes(page, stopped, "stop at " + std::to_string(at));
      }
    }
  }
}

TEST(Utf8Test, EncodesAndDecodesRussianTexts) {
  for (Page page : kPages) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
      // Lengths 398 to 7941 bytes, varying with the seed; the UTF-8 is then decoded into both
      // pages, so the other page meets look-alikes and missing characters.
      std::string text = russian_text(page, 1 + seed * 397, seed);
      expect_encodes(page, text, "seed " + std::to_string(seed));
      std::string utf8 = utf8_text(page, text);
      for (Page target : kPages)
        expect_decodes(target, utf8, "seed " + std::to_string(seed));
    }
  }
}

TEST(Utf8Test, RoundTripsEveryByte) {
  for (Page page : kPages) {
    std::string every;
    for (int b = 1; b < 256; ++b) {
      if (b != 0x1A)
        every += static_cast<char>(b);
    }
    std::string text;
    // Eight copies, 2032 bytes; every character is in its own page, so the way back must be exact
    // with no look-alikes.
    for (int k = 0; k < 8; ++k)
      text += every;
    for (RecodeTier tier : available_tiers()) {
      Outcome utf8 = run_encode(tier, page, text);
      ASSERT_EQ(utf8.stop, Utf8Stop::End);
      Outcome back = run_decode(tier, page, utf8.out);
      EXPECT_EQ(back.stop, Utf8Stop::End) << tier_name(tier);
      EXPECT_EQ(back.out, text) << tier_name(tier);
      EXPECT_EQ(back.lookalikes, 0u) << tier_name(tier);
    }
  }
}

// Sequences of every kind put at every place of a vector step, in a text
// of Cyrillic letters and ASCII.
TEST(Utf8Test, DecodesEverySequenceAtEveryPlace) {
  const std::string kSequences[] = {
      // Valid: in both pages, in one, in neither; 4 bytes; the mark.
      "\xd0\x96"_b, "\xd1\x91"_b, "\xc2\xa0"_b, "\xc2\xab"_b, "\xc2\x98"_b,
      "\xe2\x95\x94"_b, "\xe2\x80\x94"_b, "\xe2\x84\x96"_b, "\xe2\x82\xac"_b,
      "\xd2\x90"_b, "\xef\xbb\xbf"_b, "\xc4\x80"_b, "\xe4\xb8\xad"_b,
      "\xf0\x9f\x98\x80"_b, "\xf4\x8f\xbf\xbf"_b, "\xee\x80\x80"_b,
      "\xc2\x80"_b, "\xdf\xbf"_b, "\xe0\xa0\x80"_b, "\xed\x9f\xbf"_b,
      // Invalid: overlong, surrogates, beyond U+10FFFF, stray, bad leads.
      "\xc0\x80"_b, "\xc1\xbf"_b, "\xe0\x80\x80"_b, "\xe0\x9f\xbf"_b,
      "\xf0\x80\x80\x80"_b, "\xf0\x8f\xbf\xbf"_b, "\xed\xa0\x80"_b,
      "\xed\xbf\xbf"_b, "\xf4\x90\x80\x80"_b, "\xf5\x80\x80\x80"_b, "\xff"_b,
      "\xfe"_b, "\xf8\x88\x80\x80\x80"_b, "\x80"_b, "\xbf"_b, "\xd0"_b,
      "\xd0\x41"_b, "\xe2\x95"_b, "\xe2\x41\x80"_b, "\xd0\x96\x96"_b,
      "\xf0\x9f\x98"_b,
      // Stops and line ends.
      "\0"_b, "\x1a"_b, "\n"_b, "\r\n"_b};
  for (Page page : kPages) {
    // Letters and spaces, a character each; the sequences go between.
    std::vector<std::string> characters;
    std::mt19937 random(5);
    for (int k = 0; k < 150; ++k) {
      // One character in five is a space and the rest a letter of U+0410 to U+044F, so one- and
      // two-byte characters shift the sequence across byte offsets.
      characters.push_back(random() % 5 == 0 ? " "
                                             : utf8_of(0x410 + random() % 64));
    }
    for (const std::string& sequence : kSequences) {
      // at stays below the 150 characters, so every sequence has more text after it: a truncated
      // one such as E2 95 meets a lead or a space and decodes as Invalid, never Cut.
      for (size_t at = 0; at < 140; ++at) {
        std::string text;
        for (size_t k = 0; k < characters.size(); ++k) {
          if (k == at)
            text += sequence;
          text += characters[k];
        }
        expect_decodes(page, text,
                       "sequence at character " + std::to_string(at));
      }
    }
  }
}

// A block that ends inside a character: the caller carries the bytes on.
TEST(Utf8Test, DecodingStopsWhereTheBlockCutsACharacter) {
  std::string text;
  // Each repetition is 2 + 3 + 1 + 4 = 10 bytes, so the sizes 0 to 400 end inside two-, three- and
  // four-byte characters alike.
  for (int k = 0; k < 40; ++k)
    text += "\xd0\x96\xe2\x95\x94 \xf0\x9f\x98\x80"_b;
  for (Page page : kPages) {
    for (size_t size = 0; size <= text.size(); ++size)
      expect_decodes(page, text.substr(0, size),
                     "size " + std::to_string(size));
  }
  // The pass stops before the cut character with "ab" written; the caller carries E2 95 into its
  // next block.
  Outcome cut = run_decode(RecodeTier::Bytes, Page::Win, "ab\xe2\x95"_b);
  EXPECT_EQ(cut.stop, Utf8Stop::Cut);
  EXPECT_EQ(cut.taken, 2u);
  EXPECT_EQ(cut.out, "ab");
}

TEST(Utf8Test, LookAlikesAndMissingCharacters) {
  // «Да» — ╔═╗, and a mark: each page lacks some of it.
  std::string text =
      "\xc2\xab\xd0\x94\xd0\xb0\xc2\xbb \xe2\x80\x94 "
      "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\n"_b;
  struct Case {
    Page page;
    std::string out;
    uint64_t lookalikes;
  };
  const Case kCases[] = {
      {Page::Dos, "<\x84\xa0> - \xc9\xcd\xbb\n"_b, 3},
      {Page::Win, "\xab\xc4\xe0\xbb \x97 \xe3=\xac\n"_b, 3},
  };
  for (const Case& c : kCases) {
    for (RecodeTier tier : available_tiers()) {
      Outcome o = run_decode(tier, c.page, text);
      EXPECT_EQ(o.stop, Utf8Stop::End) << tier_name(tier);
      EXPECT_EQ(o.out, c.out) << tier_name(tier);
      EXPECT_EQ(o.lookalikes, c.lookalikes) << tier_name(tier);
      EXPECT_EQ(o.line_feeds, 1u) << tier_name(tier);
    }
  }
  // The mark is a character like any other: neither page has it.
  for (RecodeTier tier : available_tiers()) {
    // U+FEFF is in neither page, so the pass stops at it, after "ok", rather than skipping it.
    Outcome o = run_decode(tier, Page::Win, "ok\xef\xbb\xbf"_b);
    EXPECT_EQ(o.stop, Utf8Stop::NoSuchChar);
    EXPECT_EQ(o.code_point, 0xFEFFu);
    EXPECT_EQ(o.taken, 2u);
  }
}

}  // namespace
