// Feeds any bytes through the UTF-8 loops, every tier alone and all of
// them together, and holds every outcome to a plain byte-by-byte model:
//
// - decoding: the bytes as UTF-8 into 866 or 1251, whole, and cut into
//   blocks the way a caller reads a file, the bytes of a character a block
//   cuts carried into the next block;
// - a round trip: the bytes as 866 or 1251 into UTF-8 and back, which
//   must give them back exactly, up to a NUL or a 0x1A.
//
// The fuzz input: bit 0 of the first byte picks the page (866, 1251), bit
// 1 the test (decoding, round trip), bits 2 to 5 the number of cuts (0 to
// 15).  Each cut is two bytes, little-endian, giving the size of the next
// block (modulo what is left plus one); the last block is the rest.  The
// text is everything after these bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert/codepage.h"
#include "convert/utf8.h"
#include "convert/utf8_tiers.h"

namespace {

struct Outcome {
  std::string out;
  size_t taken = 0;
  Utf8Stop stop = Utf8Stop::End;
  uint32_t code_point = 0;
  uint64_t line_feeds = 0;
  uint64_t lookalikes = 0;
};

bool same(const Outcome& a, const Outcome& b) {
  return a.out == b.out && a.taken == b.taken && a.stop == b.stop &&
         a.code_point == b.code_point && a.line_feeds == b.line_feeds &&
         a.lookalikes == b.lookalikes;
}

[[noreturn]] void mismatch(const char* what, size_t offset) {
  std::fprintf(stderr, "utf8 fuzz: %s, text offset %zu\n", what, offset);
  std::abort();
}

Page other(Page page) {
  return page == Page::Dos ? Page::Win : Page::Dos;
}

// The code points of a text, one by one: the byte of this page, or the
// look-alike the other page's byte becomes, or none.
struct Lookup {
  std::map<uint32_t, unsigned char> own, theirs;
};

Lookup make_lookup(Page page) {
  Lookup l;
  const uint32_t* mine = page_characters(page);
  const uint32_t* others = page_characters(other(page));
  const unsigned char* table = recode_table(
      page == Page::Win ? Direction::DosToWin : Direction::WinToDos);
  for (int b = 0; b < 256; ++b) {
    l.own[mine[b]] = static_cast<unsigned char>(b);
    l.theirs[others[b]] = table[b];
  }
  return l;
}

const Lookup& lookup(Page page) {
  static const Lookup dos = make_lookup(Page::Dos);
  static const Lookup win = make_lookup(Page::Win);
  return page == Page::Dos ? dos : win;
}

bool valid_code(uint32_t code, size_t n) {
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  return code >= kLeast[n] && code <= 0x10FFFF &&
         (code < 0xD800 || code > 0xDFFF);
}

// UTF-8 the plain way: the length from the lead byte, the code point from
// the bits, and then the rules on the code point.
Outcome model_decode(Page page, const uint8_t* s, size_t size) {
  Outcome o;
  const Lookup& l = lookup(page);
  size_t i = 0;
  while (i < size) {
    uint8_t b = s[i];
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
    uint32_t code = n == 1 ? b : b & (0x7F >> n);
    size_t k = 1;
    bool broken = false;
    for (; k < n && i + k < size; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        broken = true;
        break;
      }
      code = code << 6 | (s[i + k] & 0x3F);
    }
    if (!broken && k < n) {
      // Cut: whole, if some ending could make it valid.  The least and
      // the greatest endings tell: only the second byte's range depends
      // on the lead.
      bool can_be = false;
      for (uint32_t fill : {0x00u, 0x3Fu}) {
        uint32_t c = code;
        for (size_t j = k; j < n; ++j)
          c = c << 6 | fill;
        can_be = can_be || valid_code(c, n);
      }
      o.stop = can_be ? Utf8Stop::Cut : Utf8Stop::Invalid;
      break;
    }
    if (broken || !valid_code(code, n)) {
      o.stop = Utf8Stop::Invalid;
      break;
    }
    if (code == 0 || code == 0x1A) {
      o.stop = code == 0 ? Utf8Stop::Nul : Utf8Stop::EofMark;
      break;
    }
    auto mine = l.own.find(code);
    auto theirs = l.theirs.find(code);
    if (mine != l.own.end()) {
      o.out += static_cast<char>(mine->second);
    } else if (theirs != l.theirs.end()) {
      o.out += static_cast<char>(theirs->second);
      ++o.lookalikes;
    } else {
      o.stop = Utf8Stop::NoSuchChar;
      o.code_point = code;
      break;
    }
    o.line_feeds += code == '\n';
    i += n;
  }
  o.taken = i;
  return o;
}

// Each input and output in a buffer of exactly its size, so that
// AddressSanitizer catches a read or write past either end.
Outcome run(RecodeTier* tier, bool decode, Page page, const uint8_t* text,
            size_t size) {
  std::vector<unsigned char> in(text, text + size);
  size_t room = decode ? size : kMaxUtf8Bytes * size;
  std::unique_ptr<unsigned char[]> out(new unsigned char[room + 1]);
  Outcome o;
  Utf8Pass pass;
  if (decode) {
    pass = tier != nullptr
               ? decode_utf8_with_tier(*tier, page, in.data(), size, out.get(),
                                       &o.line_feeds, &o.lookalikes)
               : decode_utf8(page, in.data(), size, out.get(), &o.line_feeds,
                             &o.lookalikes);
  } else {
    pass = tier != nullptr
               ? encode_utf8_with_tier(*tier, page, in.data(), size, out.get(),
                                       &o.line_feeds)
               : encode_utf8(page, in.data(), size, out.get(), &o.line_feeds);
  }
  if (pass.written > room)
    mismatch("more bytes written than the room", pass.taken);
  o.out.assign(reinterpret_cast<char*>(out.get()), pass.written);
  o.taken = pass.taken;
  o.stop = pass.stop;
  o.code_point = pass.code_point;
  return o;
}

std::vector<RecodeTier> tiers() {
  std::vector<RecodeTier> all;
  for (RecodeTier tier : {RecodeTier::Avx512, RecodeTier::Avx2,
                          RecodeTier::Sse2, RecodeTier::Bytes}) {
    if (utf8_tier_available(tier))
      all.push_back(tier);
  }
  return all;
}

// A caller's loop: each block decoded after the bytes the one before left
// of a character it cut.
Outcome decode_in_blocks(Page page, const uint8_t* text,
                         const std::vector<size_t>& blocks) {
  Outcome o;
  std::vector<unsigned char> carry;
  size_t start = 0;
  for (size_t k = 0; k < blocks.size(); ++k) {
    std::vector<unsigned char> block(carry);
    block.insert(block.end(), text + start, text + start + blocks[k]);
    size_t block_start = start - carry.size();
    start += blocks[k];
    std::unique_ptr<unsigned char[]> out(new unsigned char[block.size() + 1]);
    Utf8Pass pass = decode_utf8(page, block.data(), block.size(), out.get(),
                                &o.line_feeds, &o.lookalikes);
    o.out.append(reinterpret_cast<char*>(out.get()), pass.written);
    o.taken = block_start + pass.taken;
    o.stop = pass.stop;
    o.code_point = pass.code_point;
    if (pass.stop == Utf8Stop::Cut && k + 1 < blocks.size()) {
      if (block.size() - pass.taken > 3)
        mismatch("a cut character of more than 3 bytes", o.taken);
      carry.assign(block.begin() + static_cast<std::ptrdiff_t>(pass.taken),
                   block.end());
      continue;
    }
    if (pass.stop != Utf8Stop::End)
      break;
    carry.clear();
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  uint8_t head = data[0];
  Page page = head & 1 ? Page::Win : Page::Dos;
  bool round_trip = head & 2;
  size_t cuts = (head >> 2) & 15;
  if (cuts > (size - 1) / 2)
    cuts = (size - 1) / 2;
  const uint8_t* text = data + 1 + 2 * cuts;
  size_t text_size = size - 1 - 2 * cuts;
  std::vector<size_t> blocks;
  size_t left = text_size;
  for (size_t k = 0; k < cuts; ++k) {
    size_t value = data[1 + 2 * k] | (size_t{data[2 + 2 * k]} << 8);
    blocks.push_back(value % (left + 1));
    left -= blocks.back();
  }
  blocks.push_back(left);

  if (!round_trip) {
    Outcome want = model_decode(page, text, text_size);
    for (RecodeTier tier : tiers()) {
      if (!same(run(&tier, true, page, text, text_size), want))
        mismatch("a tier decodes otherwise than the model", want.taken);
    }
    if (!same(run(nullptr, true, page, text, text_size), want))
      mismatch("decoding otherwise than the model", want.taken);
    Outcome in_blocks = decode_in_blocks(page, text, blocks);
    if (!same(in_blocks, want))
      mismatch("decoding in blocks otherwise than whole", in_blocks.taken);
    return 0;
  }

  const uint32_t* characters = page_characters(page);
  for (RecodeTier tier : tiers()) {
    Outcome utf8 = run(&tier, false, page, text, text_size);
    size_t stop = 0;
    while (stop < text_size && text[stop] != 0 && text[stop] != 0x1A)
      ++stop;
    if (utf8.taken != stop)
      mismatch("encoding stops elsewhere", utf8.taken);
    std::string expected;
    uint64_t feeds = 0;
    for (size_t i = 0; i < stop; ++i) {
      uint32_t c = characters[text[i]];
      feeds += text[i] == '\n';
      if (c < 0x80) {
        expected += static_cast<char>(c);
      } else if (c < 0x800) {
        expected += static_cast<char>(0xC0 | c >> 6);
        expected += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        expected += static_cast<char>(0xE0 | c >> 12);
        expected += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        expected += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    if (utf8.out != expected || utf8.line_feeds != feeds)
      mismatch("encoding otherwise than the model", stop);
    Outcome back =
        run(&tier, true, page,
            reinterpret_cast<const uint8_t*>(utf8.out.data()), utf8.out.size());
    if (back.stop != Utf8Stop::End || back.lookalikes != 0 ||
        back.line_feeds != feeds ||
        back.out != std::string(reinterpret_cast<const char*>(text), stop))
      mismatch("a round trip changed the text", back.taken);
  }
  return 0;
}
