// Measures the judgement on a corpus of real texts (tests/corpus/build.sh
// makes one): each text as UTF-8, 866, 1251, 1251 with no-break spaces and
// typographic signs, and KOI8-R, all with CR LF.  Every text is fed
// through the recoding pass's block loop as a run would feed it, and
// judged; the figures go by the text's Cyrillic letters (<10, 10-49,
// 50-99, 100+):
//
// - first run: the 866 text read from 866 and the 1251 texts read from
//   1251 must be recoded in every band (a wrong verdict there leaves a
//   file unconverted);
// - second run: the text recoded once more in the same direction must be
//   left unchanged: all from 50 letters, 99 % from 10;
// - KOI8-R must be refused: all from 50 letters, 99 % from 10; UTF-8 all
//   from 10;
// - mixed: each text of 2 KB to 190 KB with 1 or 3 of its lines of 20
//   letters or more put in the other code page must be refused, naming
//   the first of them.
//
// The hand-made hard cases (case-*) are held to the first target only.
// Prints the figures; exits 1 when a target is missed.
//
//   kirtran_judge_corpus CORPUS_DIR
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/block.h"
#include "convert/block_writer.h"
#include "corpus.h"

namespace {

struct Judged {
  bool text = false;  // passed the text rules
  Judgement verdict;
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
  j.verdict = judge_scan(scan);
  j.recoded = bytes;
  return j;
}

Page target_of(Direction d) {
  return d == Direction::DosToWin ? Page::Win : Page::Dos;
}

// What a run does with the text.
enum class Action { Recoded, Unchanged, Refused };

Action action(Direction d, const Judgement& j) {
  if (j.other_line != 0 || j.page == Page::Koi8 || j.page == Page::Utf8 ||
      j.page == Page::Utf16)
    return Action::Refused;
  return j.page == target_of(d) ? Action::Unchanged : Action::Recoded;
}

// What a verdict names, "cannot tell" included.
const char* verdict_name(Page p) {
  return p == Page::Unknown ? "cannot tell" : page_name(p);
}

struct Tally {
  Measure first_dos{"first run, 866 -> 1251 recoded", {1, 1, 1, 1}};
  Measure first_win{"first run, 1251 -> 866 recoded", {1, 1, 1, 1}};
  Measure first_nbsp{"first run, 1251+NBSP -> 866", {1, 1, 1, 1}};
  Measure second_dos{"second run, 866 -> 1251 caught", {-1, 0.99, 1, 1}};
  Measure second_win{"second run, 1251 -> 866 caught", {-1, 0.99, 1, 1}};
  Measure second_nbsp{"second run, 1251+NBSP caught", {-1, 0.99, 1, 1}};
  Measure koi8{"KOI8-R refused (Russian letters)", {-1, 0.99, 1, 1}};
  Measure utf8{"UTF-8 judged UTF-8", {-1, 1, 1, 1}};
  Measure mixed{"mixed, refused at the right line", {1, 1, 1, 1}};
  Measure mixed_far{"  of them past the first 64 KiB", {1, 1, 1, 1}};
};

void print_miss(const char* what, const std::string& name, size_t letters,
                const Judgement& j) {
  std::printf("MISSED: %s %s (%zu letters): %s", what, name.c_str(), letters,
              verdict_name(j.page));
  if (j.other_line != 0)
    std::printf(", line %llu in %s",
                static_cast<unsigned long long>(j.other_line),
                verdict_name(j.other_page));
  std::printf("\n");
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The text `base` with `count` of its lines of 20 letters or more taken
// from `other` (the same text in the other code page), chosen by `seed`
// (`only_past_look`: among those past the first kLookSize bytes); the
// first of them (from 1) in `first`.  False when the text has too few
// such lines, or they would hold a third of its letters or more.
bool mix(const std::string& utf8, const std::string& base,
         const std::string& other, size_t count, unsigned seed,
         std::string* mixed, size_t* first, bool* past_look,
         bool only_past_look) {
  std::vector<std::string> u = split_lines(utf8), b = split_lines(base),
                           o = split_lines(other);
  if (u.size() != b.size() || u.size() != o.size())
    return false;
  std::vector<size_t> long_lines;
  size_t at = 0;
  for (size_t i = 0; i < u.size(); ++i) {
    if (cyrillic_letters(u[i], Letters::Both) >= 20 &&
        (!only_past_look || at >= kLookSize))
      long_lines.push_back(i);
    at += b[i].size();
  }
  if (long_lines.size() < count + 1)
    return false;
  std::vector<size_t> chosen;
  while (chosen.size() < count) {
    seed = seed * 1103515245u + 12345u;
    size_t pick = long_lines[(seed >> 8) % long_lines.size()];
    if (std::find(chosen.begin(), chosen.end(), pick) == chosen.end())
      chosen.push_back(pick);
  }
  // The rest must be the most of the text.
  size_t moved = 0;
  for (size_t i : chosen)
    moved += cyrillic_letters(u[i]);
  if (moved * 3 > cyrillic_letters(utf8))
    return false;
  mixed->clear();
  for (size_t i = 0; i < b.size(); ++i) {
    bool take = std::find(chosen.begin(), chosen.end(), i) != chosen.end();
    *mixed += take ? o[i] : b[i];
  }
  *first = *std::min_element(chosen.begin(), chosen.end()) + 1;
  size_t offset = 0;
  for (size_t i = 0; i + 1 < *first; ++i)
    offset += b[i].size();
  *past_look = offset >= kLookSize;
  return true;
}

unsigned name_seed(const std::string& name) {
  unsigned h = 2166136261u;
  for (char c : name)
    h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// The first and second runs of one form of a text, read from `page`.
void runs(Direction d, const std::string& name, const std::string& bytes,
          size_t letters, bool hand_made, Measure* first, Measure* second,
          bool* ok) {
  if (bytes.empty())
    return;
  Judged once = judge(d, bytes);
  if (!once.text)
    return;
  bool recoded = action(d, once.verdict) == Action::Recoded;
  first->add(letters, recoded);
  if (!recoded) {
    *ok = false;
    print_miss(first->name, name, letters, once.verdict);
  }
  if (hand_made)
    return;
  Judged twice = judge(d, once.recoded);
  bool caught = action(d, twice.verdict) == Action::Unchanged;
  second->add(letters, caught);
  if (!caught && letters >= 50)
    print_miss(second->name, name, letters, twice.verdict);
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
  Tally t;
  bool ok = true;
  const Direction to_win = Direction::DosToWin, to_dos = Direction::WinToDos;
  for (const std::string& name : names) {
    std::string utf8 = read_file(dir + "/utf8/" + name);
    std::string dos = read_file(dir + "/866/" + name);
    std::string win = read_file(dir + "/1251/" + name);
    size_t letters = cyrillic_letters(utf8);
    bool hand_made = name.compare(0, 5, "case-") == 0;
    runs(to_win, name, dos, letters, hand_made, &t.first_dos, &t.second_dos,
         &ok);
    runs(to_dos, name, win, letters, hand_made, &t.first_win, &t.second_win,
         &ok);
    runs(to_dos, name, read_file(dir + "/1251nbsp/" + name), letters, hand_made,
         &t.first_nbsp, &t.second_nbsp, &ok);
    if (hand_made)
      continue;
    std::string koi8 = read_file(dir + "/koi8r/" + name);
    if (!koi8.empty()) {
      Judged k = judge(to_win, koi8);
      size_t russian = cyrillic_letters(utf8, Letters::Russian);
      if (k.text) {
        bool refused = k.verdict.page == Page::Koi8;
        t.koi8.add(russian, refused);
        if (!refused && russian >= 10)
          print_miss("KOI8-R", name, russian, k.verdict);
      }
    }
    Judged u = judge(to_win, utf8);
    if (u.text) {
      bool judged = u.verdict.page == Page::Utf8;
      t.utf8.add(letters, judged);
      if (!judged && letters >= 10)
        print_miss("UTF-8", name, letters, u.verdict);
    }
    // Mixed texts: each majority, 1 and 3 lines of the other.
    if (win.size() < 2048 || win.size() > 190 * 1024)
      continue;
    for (int majority = 0; majority < 2; ++majority) {
      const std::string& base = majority == 0 ? dos : win;
      const std::string& other = majority == 0 ? win : dos;
      for (int variant = 0; variant < 4; ++variant) {
        size_t count = variant % 2 == 0 ? 1 : 3;
        bool only_far = variant >= 2;
        if (only_far && base.size() < kLookSize + 4096)
          continue;
        std::string mixed;
        size_t first = 0;
        bool far = false;
        if (!mix(
                utf8, base, other, count,
                name_seed(name) + static_cast<unsigned>(variant * 2 + majority),
                &mixed, &first, &far, only_far))
          continue;
        Judged m = judge(majority == 0 ? to_win : to_dos, mixed);
        if (!m.text)
          continue;
        Page expected = majority == 0 ? Page::Win : Page::Dos;
        bool right =
            m.verdict.other_line == first && m.verdict.other_page == expected;
        t.mixed.add(letters, right);
        if (far)
          t.mixed_far.add(letters, right);
        if (!right) {
          char what[64];
          std::snprintf(what, sizeof what, "mixed (%zu lines in %s from %zu)",
                        count, verdict_name(expected), first);
          print_miss(what, name, letters, m.verdict);
        }
      }
    }
  }
  std::printf("corpus %s: %zu texts, by Cyrillic letters\n", dir.c_str(),
              names.size());
  const Measure* all[] = {
      &t.first_dos,   &t.first_win, &t.first_nbsp, &t.second_dos, &t.second_win,
      &t.second_nbsp, &t.koi8,      &t.utf8,       &t.mixed,      &t.mixed_far};
  for (const Measure* m : all)
    ok = m->print() && ok;
  std::printf("%s\n", ok ? "all targets met" : "TARGETS MISSED");
  return ok ? 0 : 1;
}
