// Writes a deterministic Russian text in code page 866 with CR LF line
// breaks, for timing kirtran on input that looks like a real DOS document.
//
//   gen SIZE OUT [--no-box]
//
// SIZE is the exact byte count.  Lines are 40 to 120 bytes including CR LF
// (only the last one may be shorter, so that the size comes out exact).
// With --no-box the text holds only characters that code page 1251 has too,
// so glibc iconv can serve as a reference for the output.
//
// A few MiB of lines are made once and then written over and over: random
// text for a whole GiB would take far longer than the runs it feeds, and
// the recoder's speed does not depend on the text repeating.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixed seed and our own generator: std::mt19937 is portable too, but the
// distributions on top of it are not, and the bytes must be the same on
// every machine.
struct Rng {
  uint64_t s = 0x6b697274726e3836ULL;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 16);
  }
  int below(int n) {
    return static_cast<int>(next() % static_cast<uint32_t>(n));
  }
};

// UTF-8 keeps the word list readable here; it is turned into 866 below.
const char* const kWords[] = {
    "и",         "в",        "не",          "на",         "что",
    "он",        "с",        "как",         "это",        "по",
    "но",        "из",       "у",           "за",         "от",
    "то",        "же",       "для",         "файл",       "строка",
    "кодировка", "таблица",  "программа",   "данные",     "отчёт",
    "ёлка",      "Ёжик",     "подъезд",     "объём",      "щука",
    "чаща",      "жизнь",    "шёпот",       "хлеб",       "эхо",
    "юбка",      "яблоко",   "цифра",       "фамилия",    "город",
    "Москва",    "Россия",   "Киев",        "Минск",      "сумма",
    "итого",     "остаток",  "счёт",        "приход",     "расход",
    "склад",     "товар",    "цена",        "количество", "работа",
    "время",     "сегодня",  "вчера",       "завтра",     "январь",
    "февраль",   "март",     "апрель",      "май",        "июнь",
    "июль",      "Пётр",     "Иванович",    "Сидоров",    "бухгалтер",
    "директор",  "приказ",   "ДОС",         "Виндоус",    "ПРИМЕЧАНИЕ",
    "ВНИМАНИЕ",  "Заказчик", "Исполнитель",
};
const int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

const char kPunct[] = {',', ',', '.', ';', ':', '!', '?', '-'};

unsigned char to_866(unsigned cp) {
  if (cp < 0x80)
    return static_cast<unsigned char>(cp);
  if (cp == 0x401)
    return 0xF0;  // Ё
  if (cp == 0x451)
    return 0xF1;  // ё
  if (cp >= 0x410 && cp <= 0x43F)
    return static_cast<unsigned char>(0x80 + cp - 0x410);
  if (cp >= 0x440 && cp <= 0x44F)
    return static_cast<unsigned char>(0xE0 + cp - 0x440);
  std::fprintf(stderr, "gen: no 866 byte for U+%04X\n", cp);
  std::exit(2);
}

std::string utf8_to_866(const char* s) {
  std::string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    unsigned cp = *p++;
    if (cp >= 0xC0) {  // the words use one- and two-byte sequences only
      cp = ((cp & 0x1F) << 6) | (*p++ & 0x3F);
    }
    out.push_back(static_cast<char>(to_866(cp)));
  }
  return out;
}

std::vector<std::string> g_words;

// Box drawing in 866: the single and double frame pieces and the shades.
const unsigned char kH1 = 0xC4, kV1 = 0xB3, kH2 = 0xCD, kV2 = 0xBA;
const unsigned char kTL2 = 0xC9, kTR2 = 0xBB, kBL2 = 0xC8, kBR2 = 0xBC;
const unsigned char kLT1 = 0xC3, kRT1 = 0xB4, kX1 = 0xC5;
const unsigned char kShades[] = {0xB0, 0xB1, 0xB2, 0xDB,
                                 0xDC, 0xDD, 0xDE, 0xDF};

// Fills line up with words until it is len bytes long.
void add_words(std::string& line, size_t len, Rng& rng) {
  bool capital = true;
  while (line.size() < len) {
    std::string w = g_words[rng.below(kWordCount)];
    if (capital && static_cast<unsigned char>(w[0]) >= 0xA0 &&
        static_cast<unsigned char>(w[0]) <= 0xAF) {
      w[0] = static_cast<char>(static_cast<unsigned char>(w[0]) - 0x20);  // а-п
    } else if (capital && static_cast<unsigned char>(w[0]) >= 0xE0 &&
               static_cast<unsigned char>(w[0]) <= 0xEF) {
      w[0] = static_cast<char>(static_cast<unsigned char>(w[0]) - 0x50);  // р-я
    }
    capital = false;
    if (rng.below(9) == 0)
      w = std::to_string(rng.below(100000));
    line += w;
    int r = rng.below(12);
    if (r < 2) {
      line.push_back(kPunct[rng.below(sizeof(kPunct))]);
      capital = line.back() == '.' || line.back() == '!' || line.back() == '?';
    }
    line.push_back(' ');
  }
  line.resize(len);
  if (!line.empty() && line.back() == ' ')
    line.back() = '.';
}

// One line of exactly len bytes, CR LF included (len >= 2).
std::string make_line(size_t len, bool box, Rng& rng) {
  size_t body = len - 2;
  std::string line;
  int kind = box && body >= 20 ? rng.below(20) : 9;
  switch (kind) {
    case 0:  // ╔════╗ / ╚════╝
    case 1: {
      line.push_back(static_cast<char>(kind == 0 ? kTL2 : kBL2));
      line.append(body - 2, static_cast<char>(kH2));
      line.push_back(static_cast<char>(kind == 0 ? kTR2 : kBR2));
      break;
    }
    case 2: {  // ├────┼────┤
      line.push_back(static_cast<char>(kLT1));
      for (size_t i = 1; i + 1 < body; ++i)
        line.push_back(static_cast<char>(i % 12 == 0 ? kX1 : kH1));
      line.push_back(static_cast<char>(kRT1));
      break;
    }
    case 3: {  // ║ text │ 123 ║
      line.push_back(static_cast<char>(kV2));
      line.push_back(' ');
      add_words(line, body - 12, rng);
      line.push_back(' ');
      line.push_back(static_cast<char>(kV1));
      std::string n = std::to_string(rng.below(1000000));
      line.append(9 - n.size(), ' ');
      line += n;
      line.push_back(static_cast<char>(kV2));
      break;
    }
    case 4: {  // ░▒▓ shaded banner with text
      int shade = rng.below(sizeof(kShades));
      line.append(3, static_cast<char>(kShades[shade]));
      line.push_back(' ');
      add_words(line, body - 4, rng);
      line.append(3, static_cast<char>(kShades[shade]));
      line.push_back(' ');
      line.resize(body);
      break;
    }
    default:
      add_words(line, body, rng);
  }
  line += "\r\n";
  if (line.size() != len) {
    std::fprintf(stderr, "gen: line of %zu bytes, wanted %zu\n", line.size(),
                 len);
    std::abort();
  }
  return line;
}

size_t random_len(Rng& rng) {
  return 40 + rng.below(81);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 ||
      (argc == 4 && std::strcmp(argv[3], "--no-box") != 0)) {
    std::fprintf(stderr, "usage: gen SIZE OUT [--no-box]\n");
    return 2;
  }
  char* end = nullptr;
  unsigned long long size = std::strtoull(argv[1], &end, 10);
  if (*end != '\0' || size == 0) {
    std::fprintf(stderr, "gen: bad size %s\n", argv[1]);
    return 2;
  }
  const bool box = argc != 4;
  for (const char* w : kWords)
    g_words.push_back(utf8_to_866(w));

  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) {
    std::perror(argv[2]);
    return 1;
  }
  Rng rng;
  // The block ends on a line break, so the repeats keep every line whole.
  const size_t kBlock = 4u << 20;
  std::string block;
  while (block.size() + 120 <= kBlock && block.size() + 120 <= size)
    block += make_line(random_len(rng), box, rng);

  unsigned long long left = size;
  bool ok = true;
  while (ok && !block.empty() && left >= block.size()) {
    ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
    left -= block.size();
  }
  std::string tail;
  while (left > 0) {
    size_t len = random_len(rng);
    if (left <= 120)
      len = static_cast<size_t>(left);
    else if (left - len < 40)
      len = static_cast<size_t>(left) - 40;
    if (len >= 2) {
      tail += make_line(len, box, rng);
    } else {
      tail += '.';  // one byte left: no room for a line break
    }
    left -= len;
  }
  if (ok)
    ok = std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
  if (std::fclose(f) != 0)
    ok = false;
  if (!ok) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
