// Measures the judgement on a corpus of real texts (tests/corpus/build.sh
// makes one): each text as UTF-8, 866 and 1251, all with CR LF.  Every
// text is fed through the recoding pass's block loop as a run would feed
// it, and judged:
//
// - the 866 text read from 866 and the 1251 text read from 1251 must be
//   recoded (a wrong verdict there leaves a file unconverted);
// - the text recoded once more in the same direction (the 866 text
//   recoded to 1251 and given to a second 866-to-1251 run, and the other
//   way round) must be caught when it has at least 100 Cyrillic letters;
// - the UTF-8 text must be refused in both directions when it has at
//   least 10.
//
// Prints the figures; exits 1 when a target is missed.
//
//   kirtran_judge_corpus CORPUS_DIR
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/block.h"
#include "convert/block_writer.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

std::vector<std::string> text_names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr)
    return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
      names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Code points U+0400-U+04FF.
size_t cyrillic_letters(const std::string& utf8) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == 0xD0 || c == 0xD1 || c == 0xD2 || c == 0xD3)
      n += (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80;
  }
  return n;
}

struct Judged {
  bool text = false;  // passed the text rules
  TextClues clues;
  Verdict verdict = Verdict::Recode;
  std::string recoded;
};

// As the pass does it: blocks of the writer's size, recoded in place.
Judged judge(Direction direction, std::string bytes) {
  Judged j;
  TextScan scan;
  auto* data = reinterpret_cast<unsigned char*>(&bytes[0]);
  for (size_t at = 0; at < bytes.size(); at += kWriterBlockSize) {
    size_t n = std::min(kWriterBlockSize, bytes.size() - at);
    if (!recode_block(direction, &scan, data + at, n))
      return j;
  }
  j.text = true;
  j.verdict = judge_scan(direction, scan);
  j.clues = scan.clues;
  j.recoded = bytes;
  return j;
}

// What the judgement saw, to tell why it missed.
void print_clues(const TextClues& c) {
  const Reading* readings[] = {&c.dos, &c.win};
  for (const Reading* r : readings) {
    std::printf("    %s: %u letters, %u words, %u mixed case, %u torn\n",
                r == &c.dos ? "as 866" : "as 1251", r->letters, r->words,
                r->mixed_case, r->torn);
  }
  std::printf("    0xA0-0xAF %llu, 0xF0-0xFF %llu\n",
              static_cast<unsigned long long>(c.row_a),
              static_cast<unsigned long long>(c.row_f));
}

const char* direction_name(Direction d) {
  return d == Direction::DosToWin ? "866->1251" : "1251->866";
}

struct Tally {
  size_t texts = 0, wrong = 0;
  size_t doubles = 0, doubles_100 = 0, caught = 0, caught_100 = 0;
  size_t utf8 = 0, utf8_10 = 0, utf8_caught = 0, utf8_caught_10 = 0;
  size_t utf8_wrong = 0;  // a verdict other than UTF-8 or recode
  size_t shortest_double = SIZE_MAX, shortest_utf8 = SIZE_MAX;
  size_t longest_missed = 0;
  // The margin: of the real texts whose target reading has 12 words or
  // more, the least share of spoilt words (plain text needs 1/16 or less).
  double least_spoilt = 1.0;
  std::string least_spoilt_name;
};

void report(Direction d, const Tally& t) {
  std::printf("%s: %zu texts (real and hand-made), %zu judged wrongly\n",
              direction_name(d), t.texts, t.wrong);
  std::printf(
      "  margin: read in the code page it would make, the plainest real"
      " text has %.0f%% of its words torn or in mixed case (%s)\n",
      100.0 * t.least_spoilt, t.least_spoilt_name.c_str());
  std::printf(
      "  recoded twice: %zu of %zu caught; with >= 100 letters %zu of %zu;"
      " shortest caught %zu letters, longest missed %zu\n",
      t.caught, t.doubles, t.caught_100, t.doubles_100,
      t.shortest_double == SIZE_MAX ? 0 : t.shortest_double, t.longest_missed);
  std::printf(
      "  UTF-8: %zu of %zu refused; with >= 10 letters %zu of %zu;"
      " shortest refused %zu letters\n",
      t.utf8_caught, t.utf8, t.utf8_caught_10, t.utf8_10,
      t.shortest_utf8 == SIZE_MAX ? 0 : t.shortest_utf8);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kirtran_judge_corpus CORPUS_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  std::vector<std::string> names = text_names(dir + "/utf8");
  if (names.empty()) {
    std::fprintf(stderr, "no texts in %s/utf8\n", dir.c_str());
    return 2;
  }
  Tally tallies[2];
  size_t not_text = 0;
  bool ok = true;
  for (const std::string& name : names) {
    std::string utf8 = read_file(dir + "/utf8/" + name);
    size_t letters = cyrillic_letters(utf8);
    for (int k = 0; k < 2; ++k) {
      Direction d = k == 0 ? Direction::DosToWin : Direction::WinToDos;
      Tally& t = tallies[k];
      std::string source =
          read_file(dir + (k == 0 ? "/866/" : "/1251/") + name);
      if (source.empty())
        continue;
      Judged once = judge(d, source);
      if (!once.text) {
        ++not_text;
        continue;
      }
      ++t.texts;
      if (once.verdict != Verdict::Recode) {
        ++t.wrong;
        ok = false;
        std::printf(
            "WRONG: %s %s judged %s\n", direction_name(d), name.c_str(),
            once.verdict == Verdict::Utf8 ? "UTF-8" : "already recoded");
      }
      const Reading& target = k == 0 ? once.clues.win : once.clues.dos;
      if (target.words >= 12) {
        double spoilt = static_cast<double>(target.mixed_case + target.torn) /
                        static_cast<double>(target.words);
        if (spoilt < t.least_spoilt) {
          t.least_spoilt = spoilt;
          t.least_spoilt_name = name;
        }
      }
      Judged twice = judge(d, once.recoded);
      bool caught = twice.verdict == Verdict::AlreadyTarget;
      ++t.doubles;
      t.caught += caught;
      // The hand-made hard cases are only held to the first target.
      bool hand_made = name.compare(0, 5, "case-") == 0;
      if (letters >= 100 && !hand_made) {
        ++t.doubles_100;
        t.caught_100 += caught;
        if (!caught) {
          ok = false;
          std::printf("MISSED: %s %s recoded twice (%zu letters)\n",
                      direction_name(d), name.c_str(), letters);
          print_clues(twice.clues);
        }
      }
      if (caught)
        t.shortest_double = std::min(t.shortest_double, letters);
      else if (!hand_made)
        t.longest_missed = std::max(t.longest_missed, letters);

      Judged u = judge(d, utf8);
      if (!u.text)
        continue;
      bool refused = u.verdict == Verdict::Utf8;
      ++t.utf8;
      t.utf8_caught += refused;
      if (letters >= 10 && !hand_made) {
        ++t.utf8_10;
        t.utf8_caught_10 += refused;
        if (!refused) {
          ok = false;
          std::printf("MISSED: %s %s as UTF-8 (%zu letters)\n",
                      direction_name(d), name.c_str(), letters);
        }
      }
      if (refused && letters > 0)
        t.shortest_utf8 = std::min(t.shortest_utf8, letters);
    }
  }
  std::printf("corpus %s: %zu texts (%zu versions not text by the rules)\n",
              dir.c_str(), names.size(), not_text);
  report(Direction::DosToWin, tallies[0]);
  report(Direction::WinToDos, tallies[1]);
  std::printf("%s\n", ok ? "all targets met" : "TARGETS MISSED");
  return ok ? 0 : 1;
}
