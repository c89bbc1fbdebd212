// How fast a block is checked and recoded, away from any file I/O.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "convert/recode.h"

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

}  // namespace

BENCHMARK_MAIN();
