// Feeds any bytes through recode_block, cut into blocks of any sizes, and
// holds every outcome to a plain byte-by-byte reading of the text rules
// (the bytes recoded, the lines and the look-alikes counted),
// the vector loops that watch the text past the judgement's look to the
// byte-by-byte reference, and the verdict to the one the reference makes.
//
// The fuzz input: bit 0 of the first byte picks the direction, bits 1 to 4
// the number of cuts (0 to 15).  Each cut is two bytes, little-endian,
// giving the size of the next block (modulo what is left plus one); the
// last block is the rest.  The text is everything after these bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "convert/block.h"
#include "convert/block_tiers.h"

namespace {

struct Input {
  Direction direction = Direction::DosToWin;
  std::vector<size_t> blocks;  // their sizes add up to text_size
  const uint8_t* text = nullptr;
  size_t text_size = 0;
};

Input read_input(const uint8_t* data, size_t size) {
  Input in;
  if (size == 0)
    return in;
  uint8_t head = data[0];
  in.direction = (head & 1) ? Direction::WinToDos : Direction::DosToWin;
  size_t cuts = (head >> 1) & 15;
  if (cuts > (size - 1) / 2)
    cuts = (size - 1) / 2;
  in.text = data + 1 + 2 * cuts;
  in.text_size = size - 1 - 2 * cuts;
  size_t left = in.text_size;
  for (size_t k = 0; k < cuts; ++k) {
    size_t value = data[1 + 2 * k] | (size_t{data[2 + 2 * k]} << 8);
    size_t block = value % (left + 1);
    in.blocks.push_back(block);
    left -= block;
  }
  in.blocks.push_back(left);
  return in;
}

// Where a text first breaks the rules (no NUL, no 0x1A; a LF alone is a
// line end as one after a CR is), or its size when it holds neither.
size_t first_bad_byte(const uint8_t* text, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = text[i];
    if (c == 0x00 || c == 0x1A)
      return i;
  }
  return size;
}

// Whole UTF-8 as Unicode has it, decoded the plain way.
bool valid_utf8(const uint8_t* text, size_t size) {
  for (size_t i = 0; i < size;) {
    uint8_t c = text[i];
    size_t n = c < 0x80   ? 1
               : c < 0xC2 ? 0
               : c < 0xE0 ? 2
               : c < 0xF0 ? 3
               : c < 0xF5 ? 4
                          : 0;
    if (n == 0 || i + n > size)
      return false;
    uint32_t code = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      if ((text[i + k] & 0xC0) != 0x80)
        return false;
      code = (code << 6) | (text[i + k] & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[n] || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

size_t find_by_bytes(Watch watch, const unsigned char* data, size_t size,
                     unsigned char previous) {
  return find_suspect_with_tier(RecodeTier::Bytes, watch, data, size, previous);
}

// Ends the run, so that libFuzzer keeps the input that led here.
[[noreturn]] void mismatch(const char* what, size_t offset) {
  std::fprintf(stderr, "block fuzz: %s, text offset %zu\n", what, offset);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in = read_input(data, size);
  const unsigned char* table = recode_table(in.direction);
  const uint8_t* text = in.text;
  size_t bad = first_bad_byte(text, in.text_size);

  const unsigned char* lookalike = lookalike_flags(in.direction);
  TextScan scan;
  TextClues model;
  uint64_t line_feeds = 0, model_feeds = 0, lookalikes = 0;
  size_t start = 0;
  for (size_t block_size : in.blocks) {
    size_t end = start + block_size;
    // Each block in memory of exactly its size, so that AddressSanitizer
    // catches a read or write past either end.
    std::unique_ptr<unsigned char[]> block(new unsigned char[block_size]);
    if (block_size > 0)
      std::memcpy(block.get(), text + start, block_size);
    bool passed = recode_block(in.direction, &scan, block.get(), block_size);

    if (bad >= start && bad < end) {
      if (passed)
        mismatch("a block breaking the rules passed", bad);
      // Partly recoded: each byte as it was, or as the table makes it.
      for (size_t i = 0; i < block_size; ++i) {
        uint8_t was = text[start + i];
        if (block[i] != was && block[i] != table[was])
          mismatch("a byte of a failed block was garbled", start + i);
      }
      return 0;
    }
    if (!passed)
      mismatch("a block of text was refused", start);
    for (size_t i = 0; i < block_size; ++i) {
      uint8_t was = text[start + i];
      if (block[i] != table[was])
        mismatch("a byte was recoded against the table", start + i);
      line_feeds += was == '\n';
      lookalikes += lookalike[was];
    }
    if (scan.bytes != end)
      mismatch("the byte count is wrong", end);
    if (scan.lookalikes != lookalikes)
      mismatch("the look-alikes counted are wrong", end);
    // Every vector loop finds what the bytes do, for every watch.
    for (Watch watch : {Watch::DosLines, Watch::WinLines, Watch::Utf8}) {
      uint8_t before = start > 0 ? text[start - 1] : 0;
      size_t want = find_by_bytes(watch, text + start, block_size, before);
      for (RecodeTier tier : {RecodeTier::Avx2, RecodeTier::Sse2}) {
        if (tier_available(tier) &&
            find_suspect_with_tier(tier, watch, text + start, block_size,
                                   before) != want)
          mismatch("a vector loop finds another pair", start);
      }
    }
    // The model: the same look, the watch by the byte-by-byte reference.
    look_at_text(&model, text + start, block_size, start);
    watch_text(&model, text + start, block_size, start, model_feeds,
               start > 0 ? text[start - 1] : 0, find_by_bytes);
    if (scan.clues.watch != model.watch ||
        scan.clues.watched_line != model.watched_line ||
        scan.clues.utf8_broken_later != model.utf8_broken_later)
      mismatch("the judgement's watch differs from the model's", end);
    model_feeds = line_feeds;
    uint64_t lines = line_feeds + (end > 0 && text[end - 1] != '\n' ? 1 : 0);
    if (line_count(scan) != lines)
      mismatch("the line count is wrong", end);
    start = end;
  }
  Judgement verdict = judge_scan(scan);
  uint8_t last = in.text_size > 0 ? text[in.text_size - 1] : 0;
  Judgement modelled = judge_text(model, in.text_size, last);
  if (verdict.page != modelled.page ||
      verdict.other_line != modelled.other_line ||
      verdict.leaning != modelled.leaning)
    mismatch("the verdict differs from the model's", in.text_size);
  // What the look sees whole must hold for the verdict: UTF-8 that breaks
  // (taken for UTF-8 so that the decoding names the break) never passes
  // for UTF-8 throughout; a code page only for a text with letters; a
  // line in another code page within the text's lines.
  if (in.text_size <= kLookSize && verdict.page == Page::Utf8 &&
      !valid_utf8(text, in.text_size) &&
      utf8_throughout(scan.clues, in.text_size, last))
    mismatch("invalid UTF-8 taken for UTF-8 throughout", in.text_size);
  // (The letters of a last line without a line feed are in `line`.)
  const TextClues& c = scan.clues;
  uint32_t letters = c.whole.page[0].letters + c.whole.page[1].letters +
                     c.line.page[0].letters + c.line.page[1].letters;
  if ((verdict.page == Page::Dos || verdict.page == Page::Win) && letters == 0)
    mismatch("a text without letters judged in a code page", in.text_size);
  if (verdict.other_line > line_count(scan))
    mismatch("a line past the text's end", in.text_size);
  return 0;
}
