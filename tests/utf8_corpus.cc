// Measures the runs into UTF-8 and out of it on a corpus of real texts
// (tests/corpus/build.sh makes one), through the recoding pass a run
// uses, on files in a scratch directory.  What each run must give is
// worked out apart from the program: glibc's iconv reads the code pages,
// and the Windows conversion table (tests/data) gives the look-alikes.
// The figures go by the text's Cyrillic letters (<10, 10-49, 50-99,
// 100+):
//
// - /utf8 on the 866, 1251 and 1251-with-no-break-spaces forms: the text's
//   UTF-8 exactly, from 10 letters on; below, "cannot tell" may refuse
//   it, nothing else may happen (the hand-made hard cases, case-*, are
//   held to that alone).  A second /utf8 leaves the result as it
//   is: already UTF-8 from 10 letters on; below, it may refuse it.
// - UTF-8 with and without the byte order mark, with CR LF and with LF,
//   into 1251 and into 866 (/dos): the characters exactly, the look-alikes
//   counted exactly; a text holding a character neither page has is
//   refused at its first such character, no file left behind.
//
// Prints the figures and the first misses; exits 1 when a target is
// missed.
//
//   kirtran_utf8_corpus CORPUS_DIR
#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/recode.h"
#include "convert/temp_file.h"
#include "corpus.h"

namespace {

const uint32_t kNone = 0xFFFFFFFF;
const char kCannotTell[] = "Кодовая страница текста не определена";
const char kMark[] = "\xEF\xBB\xBF";

// `in` recoded by glibc's iconv; false when it cannot take every byte.
bool iconv_all(const char* from, const char* to, const std::string& in,
               std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    return false;
  out->assign(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = &(*out)[0];
  size_t dst_left = out->size();
  size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  out->resize(out->size() - dst_left);
  return r != static_cast<size_t>(-1) && src_left == 0;
}

std::vector<uint32_t> code_points(const std::string& utf8) {
  std::string ucs;
  std::vector<uint32_t> points;
  if (!iconv_all("UTF-8", "UTF-32LE", utf8, &ucs))
    return points;
  points.resize(ucs.size() / 4);
  for (size_t i = 0; i < points.size(); ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(&ucs[i * 4]);
    points[i] =
        b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  return points;
}

// The two code pages as iconv reads them, and Windows' look-alikes.
struct Pages {
  const char* name[2] = {"866", "1251"};
  const char* iconv_name[2] = {"CP866", "CP1251"};
  // Each character's byte, by code point (-1: none); neither page goes
  // past U+FFFF.
  std::vector<int> byte_of[2] = {std::vector<int>(0x10000, -1),
                                 std::vector<int>(0x10000, -1)};
  // What a byte of the other page becomes in this one.
  unsigned char lookalike[2][256] = {};
};

bool load_pages(Pages* p) {
  for (int page = 0; page < 2; ++page) {
    for (int b = 1; b < 256; ++b) {
      std::string utf8;
      if (!iconv_all(p->iconv_name[page], "UTF-8",
                     std::string(1, static_cast<char>(b)), &utf8))
        continue;  // 1251's unassigned 0x98
      std::vector<uint32_t> c = code_points(utf8);
      if (c.size() == 1 && c[0] < 0x10000)
        p->byte_of[page][c[0]] = b;
    }
  }
  std::ifstream in(KIRTRAN_TEST_DATA "/windows-conversion-866-1251.tsv");
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    std::string direction;
    unsigned from = 0, to = 0;
    fields >> direction >> std::hex >> from >> to;
    if (!fields || from > 255 || to > 255)
      return false;
    int target = direction == "866to1251" ? 1 : 0;
    p->lookalike[target][from] = static_cast<unsigned char>(to);
    ++rows;
  }
  size_t assigned[2] = {};
  for (int page = 0; page < 2; ++page) {
    for (int b : p->byte_of[page])
      assigned[page] += b >= 0;
  }
  return rows == 512 && assigned[0] == 255 && assigned[1] == 254;
}

uint64_t lines_of(const std::string& text) {
  uint64_t n = 0;
  for (char c : text)
    n += c == '\n';
  return n + (!text.empty() && text.back() != '\n');
}

// What a run of UTF-8 into one page must give.
struct Expected {
  bool refused = false;
  std::string bytes;
  uint64_t lookalikes = 0;
  std::string reason;  // of a refusal
};

Expected from_utf8(const Pages& p, int target, const std::string& utf8) {
  Expected e;
  std::string text = utf8.compare(0, 3, kMark) == 0 ? utf8.substr(3) : utf8;
  uint64_t line = 1;
  for (uint32_t c : code_points(text)) {
    int own = c < 0x10000 ? p.byte_of[target][c] : -1;
    int other = c < 0x10000 ? p.byte_of[1 - target][c] : -1;
    if (own >= 0) {
      e.bytes += static_cast<char>(own);
    } else if (other >= 0) {
      e.bytes += static_cast<char>(p.lookalike[target][other]);
      ++e.lookalikes;
    } else {
      char reason[128];
      std::snprintf(reason, sizeof reason,
                    "Строка %llu: знака U+%04X нет в кодовой странице %s",
                    static_cast<unsigned long long>(line),
                    static_cast<unsigned>(c), p.name[target]);
      e.refused = true;
      e.reason = reason;
      return e;
    }
    line += c == '\n';
  }
  return e;
}

// A run's result: the outcome and, on success, the output's bytes.
struct Result {
  Outcome outcome = passed();
  RecodedFile file;
  std::string output;
};

// A scratch directory for the runs' files.
struct Scratch {
  std::string dir;
  std::string path(const char* name) const { return dir + "/" + name; }
  // Whether a run left a file behind: a temporary file, or an output.
  bool littered() const {
    bool found = false;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
      return true;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      found = found || name.compare(0, 3, "ktr") == 0 || name == "out.txt";
    }
    closedir(d);
    return found;
  }
};

Result run(const Scratch& s, const std::string& input, bool to_utf8,
           Direction direction) {
  RunOptions options;
  options.no_confirm = true;
  options.to_utf8 = to_utf8;
  options.direction = direction;
  options.input_path = input;
  options.output_path = s.path("out.txt");
  Result r;
  r.outcome = recode_pass(options, &r.file);
  if (r.outcome.code == ExitCode::Success) {
    r.output = read_file(r.file.temp_name);
    discard_temp_file(r.file.temp_name, &r.file.temp);
  }
  return r;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string without_cr(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r')
      out += c;
  }
  return out;
}

// The first few misses of each measure are shown.
const int kMissesShown = 10;
std::map<const Measure*, int> shown;

void miss(const Measure& m, const std::string& name, size_t letters,
          const std::string& what) {
  if (shown[&m]++ < kMissesShown)
    std::printf("MISSED: %s: %s (%zu letters): %s\n", m.name, name.c_str(),
                letters, what.c_str());
}

// How an output differs from the one expected.
std::string difference(const std::string& got, const std::string& want) {
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at])
    ++at;
  char text[160];
  std::snprintf(text, sizeof text,
                "%zu bytes, %zu expected, first difference at byte %zu",
                got.size(), want.size(), at);
  return text;
}

std::string what_happened(const Result& r) {
  if (r.outcome.code == ExitCode::Success)
    return "recoded";
  return "refused (" + std::to_string(static_cast<int>(r.outcome.code)) +
         "): " + r.outcome.reason;
}

// /utf8 on one form of a text in `page` (0: 866, 1: 1251).
struct IntoUtf8 {
  Measure exact, no_wrong, already, kept;
};

void into_utf8(const Scratch& s, const Pages& p, int page,
               const std::string& name, const std::string& path, IntoUtf8* m) {
  std::string bytes = read_file(path), utf8;
  if (bytes.empty())
    return;
  if (!iconv_all(p.iconv_name[page], "UTF-8", bytes, &utf8)) {
    std::printf("iconv cannot read %s\n", path.c_str());
    return;
  }
  size_t letters = cyrillic_letters(utf8);
  Result once = run(s, path, true, Direction::DosToWin);
  bool recoded = once.outcome.code == ExitCode::Success;
  bool exact = recoded && once.output == utf8 && once.file.lookalikes == 0 &&
               once.file.line_count == lines_of(utf8);
  bool cannot_tell = once.outcome.code == ExitCode::FormatNotSupported &&
                     once.outcome.reason == kCannotTell;
  // The hand-made hard cases (code-page charts, a form in frames) are
  // held to no wrong output only.
  bool hand_made = name.compare(0, 5, "case-") == 0;
  if (!hand_made)
    m->exact.add(letters, exact);
  m->no_wrong.add(letters, exact || cannot_tell);
  if (!exact && !cannot_tell) {
    miss(m->no_wrong, name, letters,
         recoded ? difference(once.output, utf8) : what_happened(once));
  } else if (!exact && letters >= 10 && !hand_made) {
    miss(m->exact, name, letters, what_happened(once));
  }
  if (!exact)
    return;
  write_file(s.path("once.txt"), once.output);
  Result twice = run(s, s.path("once.txt"), true, Direction::DosToWin);
  bool already = twice.outcome.code == ExitCode::Success &&
                 twice.file.already_recoded && twice.output == utf8;
  bool kept = already || (twice.outcome.code == ExitCode::FormatNotSupported &&
                          !s.littered());
  m->already.add(letters, already);
  m->kept.add(letters, kept);
  if (!kept)
    miss(m->kept, name, letters, what_happened(twice));
  else if (!already && letters >= 10)
    miss(m->already, name, letters, what_happened(twice));
  unlink(s.path("once.txt").c_str());
}

// UTF-8 into one page, one form of the text.
struct FromUtf8 {
  Measure right, refused;
  uint64_t lookalikes = 0;
};

void from_utf8_run(const Scratch& s, const Pages& p, int target,
                   const std::string& name, const std::string& path,
                   size_t letters, FromUtf8* m) {
  std::string bytes = read_file(path);
  Expected e = from_utf8(p, target, bytes);
  Direction d = target == 1 ? Direction::DosToWin : Direction::WinToDos;
  Result r = run(s, path, false, d);
  bool right;
  std::string what;
  if (e.refused) {
    right = r.outcome.code == ExitCode::FormatNotSupported &&
            r.outcome.reason == e.reason && read_file(path) == bytes &&
            !s.littered();
    what = what_happened(r) + "; expected: " + e.reason;
    m->refused.add(letters, right);
  } else {
    right = r.outcome.code == ExitCode::Success && r.output == e.bytes &&
            r.file.lookalikes == e.lookalikes &&
            r.file.line_count == lines_of(e.bytes);
    what = r.outcome.code != ExitCode::Success
               ? what_happened(r)
               : difference(r.output, e.bytes) + ", look-alikes " +
                     std::to_string(r.file.lookalikes) + ", " +
                     std::to_string(e.lookalikes) + " expected";
    m->lookalikes += r.file.lookalikes;
  }
  m->right.add(letters, right);
  if (!right)
    miss(m->right, name, letters, what);
}

// The UTF-8 forms: CR LF or LF, without or with the mark.
const int kForms = 4;
const char* const kFormNames[kForms] = {"CR LF", "LF", "CR LF, mark",
                                        "LF, mark"};

struct Tally {
  IntoUtf8 into[3] = {
      {{"866 -> UTF-8 exact", {-1, 1, 1, 1}},
       {"  no wrong output, no other cause", {1, 1, 1, 1}},
       {"  second /utf8: already UTF-8", {-1, 1, 1, 1}},
       {"  second /utf8 changes nothing", {1, 1, 1, 1}}},
      {{"1251 -> UTF-8 exact", {-1, 1, 1, 1}},
       {"  no wrong output, no other cause", {1, 1, 1, 1}},
       {"  second /utf8: already UTF-8", {-1, 1, 1, 1}},
       {"  second /utf8 changes nothing", {1, 1, 1, 1}}},
      {{"1251+NBSP -> UTF-8 exact", {-1, 1, 1, 1}},
       {"  no wrong output, no other cause", {1, 1, 1, 1}},
       {"  second /utf8: already UTF-8", {-1, 1, 1, 1}},
       {"  second /utf8 changes nothing", {1, 1, 1, 1}}},
  };
  // [target][form], named by name_measures.
  FromUtf8 from[2][kForms];
  std::string names[2][kForms];
};

void name_measures(Tally* t) {
  const char* pages[2] = {"866", "1251"};
  for (int target = 0; target < 2; ++target) {
    for (int f = 0; f < kForms; ++f) {
      FromUtf8& m = t->from[target][f];
      t->names[target][f] =
          std::string("UTF-8 ") + kFormNames[f] + " -> " + pages[target];
      m.right = Measure{t->names[target][f].c_str(), {1, 1, 1, 1}};
      m.refused = Measure{"  of them refused right", {1, 1, 1, 1}};
    }
  }
}

void measure_text(const Scratch& s, const Pages& p, const std::string& dir,
                  const std::string& name, Tally* t) {
  const char* forms[3] = {"/866/", "/1251/", "/1251nbsp/"};
  for (int f = 0; f < 3; ++f)
    into_utf8(s, p, f == 0 ? 0 : 1, name, dir + forms[f] + name, &t->into[f]);
  std::string utf8 = read_file(dir + "/utf8/" + name);
  size_t letters = cyrillic_letters(utf8);
  std::string paths[kForms] = {dir + "/utf8/" + name, s.path("lf.txt"),
                               s.path("mark.txt"), s.path("lf-mark.txt")};
  write_file(paths[1], without_cr(utf8));
  write_file(paths[2], kMark + utf8);
  write_file(paths[3], kMark + without_cr(utf8));
  for (int target = 0; target < 2; ++target) {
    for (int f = 0; f < kForms; ++f)
      from_utf8_run(s, p, target, name, paths[f], letters, &t->from[target][f]);
  }
  for (int f = 1; f < kForms; ++f)
    unlink(paths[f].c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kirtran_utf8_corpus CORPUS_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  std::vector<std::string> names = text_names(dir + "/utf8");
  if (names.empty()) {
    std::fprintf(stderr, "no texts in %s/utf8\n", dir.c_str());
    return 2;
  }
  Pages pages;
  if (!load_pages(&pages)) {
    std::fprintf(stderr, "cannot read the code pages\n");
    return 2;
  }
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") +
                        "/kirtran-utf8-corpus-XXXXXX";
  Scratch scratch;
  scratch.dir = mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
  if (scratch.dir.empty()) {
    std::fprintf(stderr, "cannot make a scratch directory\n");
    return 2;
  }
  Tally t;
  name_measures(&t);
  for (const std::string& name : names)
    measure_text(scratch, pages, dir, name, &t);
  bool ok = !scratch.littered();
  if (ok)
    rmdir(scratch.dir.c_str());
  else
    std::printf("MISSED: files left behind in %s\n", scratch.dir.c_str());

  std::printf("corpus %s: %zu texts, by Cyrillic letters\n", dir.c_str(),
              names.size());
  for (const IntoUtf8& m : t.into) {
    ok = m.exact.print() && ok;
    ok = m.no_wrong.print() && ok;
    ok = m.already.print() && ok;
    ok = m.kept.print() && ok;
  }
  for (int target = 0; target < 2; ++target) {
    for (const FromUtf8& m : t.from[target]) {
      ok = m.right.print() && ok;
      ok = m.refused.print() && ok;
      std::printf("  %-34s  %llu\n", "  look-alikes",
                  static_cast<unsigned long long>(m.lookalikes));
    }
  }
  std::printf("%s\n", ok ? "all targets met" : "TARGETS MISSED");
  return ok ? 0 : 1;
}
