// How fast a block is checked and recoded, away from any file I/O.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "convert/recode.h"
#include "convert/utf8_tiers.h"

namespace {

// A CR LF text of Russian words; `box` in a hundred words is a frame piece.
std::string sample_text(size_t size, int box) {
  static const char* kWords[] = {"\xaf\xe0\xa8\xa2\xa5\xe2", "\xac\xa8\xe0",
                                 "\xe2\xa5\xaa\xe1\xe2",     "\xf0\xab\xaa\xa0",
                                 "\xe1\xe2\xe0\xae\xaa\xa0", "and"};
  std::string text;
  unsigned state = 1;
  size_t line_start = 0;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    if (static_cast<int>((state >> 16) % 100) < box)
      text += "\xc4\xc4\xb3";
    else
      text += kWords[(state >> 8) % 6];
    text += ' ';
    if (text.size() - line_start > 40 + (state >> 20) % 80) {
      text += "\r\n";
      line_start = text.size();
    }
  }
  text.resize(size - 2);
  return text + "\r\n";
}

// A 128 KiB block of 866 text recoded again and again: at the start of a
// file, the judgement's first look at the text included; or, `later`,
// further on in a file, where the look is over and the judgement's watch
// runs beside the recoding (for this 866 text, a watch for lines in 1251).
// From 866 that is the loop that recodes the bulk of a big file; read as
// 1251 (`direction` WinToDos) the text is already in the code page the run
// makes: the same watch, the same loops.
void recode_blocks(benchmark::State& state, bool later, Direction direction) {
  std::string text = sample_text(128 * 1024, static_cast<int>(state.range(0)));
  std::string work = text;
  TextScan file;
  if (later) {
    recode_block(direction, &file, reinterpret_cast<unsigned char*>(&work[0]),
                 work.size());
  }
  for (auto _ : state) {
    std::memcpy(&work[0], text.data(), text.size());
    TextScan start;
    bool ok =
        recode_block(direction, later ? &file : &start,
                     reinterpret_cast<unsigned char*>(&work[0]), work.size());
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  // Whether the later blocks are still watched by the judgement.
  if (later)
    state.counters["watching"] = file.clues.watch != Watch::Nothing;
}

void BM_RecodeBlock(benchmark::State& state) {
  recode_blocks(state, false, Direction::DosToWin);
}
BENCHMARK(BM_RecodeBlock)->Arg(0)->Arg(3)->Arg(10);

void BM_RecodeLaterBlock(benchmark::State& state) {
  recode_blocks(state, true, Direction::DosToWin);
}
BENCHMARK(BM_RecodeLaterBlock)->Arg(0)->Arg(3)->Arg(10);

void BM_JudgeLaterBlock(benchmark::State& state) {
  recode_blocks(state, true, Direction::WinToDos);
}
BENCHMARK(BM_JudgeLaterBlock)->Arg(0)->Arg(3)->Arg(10);

// The same text into UTF-8 and back, by one tier of the UTF-8 loops
// (Avx512, Avx2, Sse2, Bytes: arguments 0 to 3), the figures on the bytes
// read.  The 866 text has frame pieces (`box` in a hundred words); the
// 1251 text is the same without them, and the UTF-8 is the 866 text's.
std::string text_in(Page page, int box) {
  std::string text = sample_text(128 * 1024, page == Page::Dos ? box : 0);
  if (page == Page::Win) {
    const unsigned char* table = recode_table(Direction::DosToWin);
    for (char& c : text)
      c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  }
  return text;
}

bool pick_tier(benchmark::State& state, RecodeTier* tier) {
  *tier = static_cast<RecodeTier>(state.range(0));
  if (!utf8_tier_available(*tier)) {
    state.SkipWithError("this tier is not in this build or processor");
    return false;
  }
  return true;
}

void encode_blocks(benchmark::State& state, Page page) {
  RecodeTier tier;
  if (!pick_tier(state, &tier))
    return;
  std::string text = text_in(page, static_cast<int>(state.range(1)));
  std::string out(kMaxUtf8Bytes * text.size(), '\0');
  uint64_t feeds = 0;
  for (auto _ : state) {
    Utf8Pass pass = encode_utf8_with_tier(
        tier, page, reinterpret_cast<const unsigned char*>(text.data()),
        text.size(), reinterpret_cast<unsigned char*>(&out[0]), &feeds);
    benchmark::DoNotOptimize(pass);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

void decode_blocks(benchmark::State& state, Page page) {
  RecodeTier tier;
  if (!pick_tier(state, &tier))
    return;
  std::string text = text_in(Page::Dos, static_cast<int>(state.range(1)));
  std::string utf8(kMaxUtf8Bytes * text.size(), '\0');
  uint64_t feeds = 0, lookalikes = 0;
  Utf8Pass made = encode_utf8(
      Page::Dos, reinterpret_cast<const unsigned char*>(text.data()),
      text.size(), reinterpret_cast<unsigned char*>(&utf8[0]), &feeds);
  utf8.resize(made.written);
  std::string out(utf8.size(), '\0');
  for (auto _ : state) {
    Utf8Pass pass = decode_utf8_with_tier(
        tier, page, reinterpret_cast<const unsigned char*>(utf8.data()),
        utf8.size(), reinterpret_cast<unsigned char*>(&out[0]), &feeds,
        &lookalikes);
    benchmark::DoNotOptimize(pass);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(utf8.size()));
}

void BM_Utf8From866(benchmark::State& state) {
  encode_blocks(state, Page::Dos);
}
void BM_Utf8From1251(benchmark::State& state) {
  encode_blocks(state, Page::Win);
}
void BM_Utf8To1251(benchmark::State& state) {
  decode_blocks(state, Page::Win);
}
void BM_Utf8To866(benchmark::State& state) {
  decode_blocks(state, Page::Dos);
}
BENCHMARK(BM_Utf8From866)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 3}})
    ->ArgNames({"tier", "box"});
BENCHMARK(BM_Utf8From1251)
    ->ArgsProduct({{0, 1, 2, 3}, {0}})
    ->ArgNames({"tier", "box"});
BENCHMARK(BM_Utf8To1251)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 3}})
    ->ArgNames({"tier", "box"});
BENCHMARK(BM_Utf8To866)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 3}})
    ->ArgNames({"tier", "box"});

}  // namespace

BENCHMARK_MAIN();
