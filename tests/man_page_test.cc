// The manual page quotes the program's messages and exit codes; these tests
// hold it to the texts the program really shows, so that a changed message
// cannot leave the page behind.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/help.h"
#include "console/messages.h"
#include "console/version.h"
#include "convert/codepage.h"
#include "platform/platform.h"

namespace {

void append_utf8(unsigned code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The text of the escapes the page uses; font changes and other escapes
// that print nothing become nothing.
std::string decode_escapes(const std::string& roff) {
  std::string out;
  for (size_t i = 0; i < roff.size(); ++i) {
    if (roff[i] != '\\' || i + 1 == roff.size()) {
      out += roff[i];
      continue;
    }
    char c = roff[++i];
    if (c == '[' && roff.compare(i + 1, 1, "u") == 0) {
      size_t end = roff.find(']', i);
      append_utf8(std::stoul(roff.substr(i + 2, end - i - 2), nullptr, 16),
                  &out);
      i = end;
    } else if (c == '(') {
      std::string name = roff.substr(i + 1, 2);
      out += name == "dq" ? "\"" : name == "aq" ? "'" : "";
      i += 2;
    } else if (c == 'f') {
      ++i;  // \fB, \fI, \fP, \fR
    } else if (c == '-' || c == ' ' || c == 'e') {
      out += c == 'e' ? '\\' : c;
    }
  }
  return out;
}

// A macro line's arguments: blank-separated words or quoted strings.
std::vector<std::string> macro_arguments(const std::string& line) {
  std::vector<std::string> args;
  size_t i = line.find(' ');
  while (i != std::string::npos && i < line.size()) {
    while (i < line.size() && line[i] == ' ')
      ++i;
    if (i == line.size())
      break;
    bool quoted = line[i] == '"';
    std::string arg;
    for (i += quoted ? 1 : 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        arg += line.substr(i++, 2);
      } else if (quoted ? line[i] == '"' : line[i] == ' ') {
        ++i;
        break;
      } else {
        arg += line[i];
      }
    }
    args.push_back(arg);
  }
  return args;
}

// The words a line puts on the page: font macros give their arguments,
// joined as they print; other requests give nothing.
std::string line_text(const std::string& line) {
  if (line.empty() || (line[0] != '.' && line[0] != '\''))
    return decode_escapes(line);
  std::string macro = line.substr(1, line.find(' ') - 1);
  bool alternating =
      macro.size() == 2 && macro.find_first_not_of("BIR") == std::string::npos;
  if (macro != "B" && macro != "I" && !alternating)
    return "";
  std::string text;
  for (const std::string& arg : macro_arguments(line)) {
    if (!text.empty() && !alternating)
      text += ' ';
    text += decode_escapes(arg);
  }
  return text;
}

// Runs of blanks and line breaks count as one blank, as on the page.
std::string squeeze(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (out.empty() || out.back() == ' '))
      continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

std::string page_text() {
  std::ifstream in(KIRTRAN_MAN_PAGE);
  std::string line, text;
  while (std::getline(in, line))
    text += line_text(line) + "\n";
  return squeeze(text);
}

std::string quoted(const std::string& name) {
  return "\"" + name + "\"";
}

// A message without the line break and blanks at its end.
std::string line_of(const char* message) {
  std::string line = message;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
    line.pop_back();
  return line;
}

TEST(ManPageTest, QuotesEveryMessage) {
  const std::string page = page_text();
  ASSERT_FALSE(page.empty()) << "cannot read " << KIRTRAN_MAN_PAGE;
  using std::string;
  const string messages[] = {
      quoted(line_of(text::kFrameLine)),
      text::kFailurePrefix,
      text::kBadParameters,
      text::kTooManyParameters,
      text::kFile + quoted("input") + text::kNotFound,
      text::kFile + quoted("input") + text::kEmpty,
      text::kFormat + quoted("input") + text::kNotSupported,
      text::kCannotOpen + quoted("input"),
      text::kCannotCreateTemp,
      text::kCannotWriteTemp,
      text::kDirectory + quoted("directory") + text::kDoesNotExist,
      text::kNoAccess + quoted("output"),
      text::kReplaceFile + quoted("name") + text::kYesNo,
      text::kOverwriteFile + quoted("output") + text::kYesNo,
      text::kRefused,
      text::kSuccess,
      text::kRecodingTime + string("seconds") + text::kSeconds,
      text::kLineCount + quoted("name") + ": count",
      text::kLookalikesIn + string("page") + text::kLookalikesReplaced +
          "count",
      text::kFile + quoted("input") + text::kAlreadyIn + "page" +
          text::kLeftUnchanged,
      text::kFile + quoted("input") + text::kAlreadyIn + "page" +
          text::kCopiedUnchanged,
      text::kFile + quoted("input") + text::kAlreadyInEncoding + "UTF-8" +
          text::kLeftUnchanged,
      text::kFile + quoted("input") + text::kAlreadyInEncoding + "UTF-8" +
          text::kCopiedUnchanged,
      quoted(text::kWindowTitle),
      text::kNoCommandWindow,
      text::kLine + string("N") + text::kInCodePage + "866" + text::kRestIn +
          "1251",
      text::kTextIn + string("KOI8-R"),
      text::kTextIn + string("UTF-16"),
      text::kLine + string("N") + text::kNulByte,
      text::kLine + string("N") + text::kEofMarkInside,
      text::kLine + string("N") + text::kNoCharacter + "XXXX" +
          text::kNotInCodePage + "page",
      text::kLine + string("N") + text::kBrokenUtf8,
      text::kPageNotDetermined,
      text::kChangedWhileRead,
  };
  for (const string& message : messages)
    EXPECT_NE(string::npos, page.find(squeeze(message)))
        << "the manual page lacks: " << squeeze(message);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The page quotes the help screen's usage line and its lines on /utf8 as
// the program prints them.
TEST(ManPageTest, QuotesTheHelpScreen) {
  const std::string page = page_text();
  std::vector<std::string> quoted_lines;
  for (const std::string& line : lines_of(help_text())) {
    if (line.find(std::string(platform::kProgramFile) + " [") == 0)
      quoted_lines.push_back(line);
  }
  ASSERT_EQ(1u, quoted_lines.size()) << "no usage line in:\n" << help_text();
  // The block on /utf8 runs to the next empty line.
  bool inside = false;
  for (const std::string& line : lines_of(text::kHelpParameters)) {
    inside =
        !line.empty() && (inside || line.find("/utf8 - ") != std::string::npos);
    if (inside)
      quoted_lines.push_back(line);
  }
  ASSERT_EQ(3u, quoted_lines.size()) << "no block on /utf8";
  for (const std::string& line : quoted_lines)
    EXPECT_NE(std::string::npos, page.find(squeeze(line)))
        << "the manual page lacks: " << squeeze(line);
}

TEST(ManPageTest, ExitCodesAsBothPlatformsSeeThem) {
  const std::string page = page_text();
  for (int code = 801; code <= 809; ++code) {
    std::string both =
        std::to_string(code) + " (" + std::to_string(code % 256) + ")";
    EXPECT_NE(std::string::npos, page.find(both)) << both;
  }
}

TEST(ManPageTest, InstalledPageNamesTheVersion) {
  std::ifstream in(KIRTRAN_MAN_PAGE);
  std::stringstream page;
  page << in.rdbuf();
  EXPECT_NE(std::string::npos, page.str().find("\n.TH KIRTRAN 1 "))
      << "no title line";
  EXPECT_NE(std::string::npos,
            page.str().find(" \"kirtran " KIRTRAN_VERSION "\" "));
}

// ---------------------------------------------------------------- best fit

// A row of a best fit table: the bytes of the source code page and what
// they become, one byte for all or one for each.
struct FitRow {
  std::string line;
  std::vector<unsigned> from;
  std::vector<unsigned> to;
};

struct FitTable {
  Direction direction;
  std::vector<FitRow> rows;
};

// Blank-separated two-digit hexadecimal bytes; empty if anything else.
std::vector<unsigned> hex_bytes(const std::string& text) {
  std::istringstream words(text);
  std::vector<unsigned> bytes;
  std::string word;
  while (words >> word) {
    if (word.size() != 2 ||
        word.find_first_not_of("0123456789ABCDEF") != std::string::npos)
      return {};
    bytes.push_back(std::stoul(word, nullptr, 16));
  }
  return bytes;
}

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, separator);)
    fields.push_back(field);
  return fields;
}

// A table whose header starts with "1251" reads 1251; "866", 866.
bool table_header(const std::string& first, Direction* direction) {
  std::string word = squeeze(first);
  if (word != "1251" && word != "866")
    return false;
  *direction = word == "1251" ? Direction::WinToDos : Direction::DosToWin;
  return true;
}

FitRow fit_row(const std::string& line, const std::string& from,
               const std::string& to) {
  return FitRow{line, hex_bytes(from), hex_bytes(to)};
}

// The manual page's tbl tables: tab-separated, header, rule, rows.
std::vector<FitTable> man_page_tables() {
  std::ifstream in(KIRTRAN_MAN_PAGE);
  std::vector<FitTable> tables;
  bool inside = false, header = false;
  for (std::string line; std::getline(in, line);) {
    if (line == ".TS") {
      inside = header = true;
      continue;
    }
    if (line == ".TE")
      inside = false;
    std::vector<std::string> cells = split(line, '\t');
    if (!inside || cells.size() != 4)
      continue;
    if (header) {
      Direction direction;
      if (table_header(cells[0], &direction))
        tables.push_back(FitTable{direction, {}});
      header = false;
    } else if (!tables.empty()) {
      tables.back().rows.push_back(fit_row(line, cells[1], cells[3]));
    }
  }
  return tables;
}

// The README's Markdown tables of the same form.
std::vector<FitTable> readme_tables() {
  std::ifstream in(KIRTRAN_README);
  std::vector<FitTable> tables;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells = split(line, '|');
    if (line.empty() || line[0] != '|' || cells.size() != 5) {
      inside = false;
      continue;
    }
    Direction direction;
    if (table_header(cells[1], &direction)) {
      tables.push_back(FitTable{direction, {}});
      inside = true;
    } else if (inside && line.compare(0, 4, "|---") != 0) {
      tables.back().rows.push_back(fit_row(line, cells[2], cells[4]));
    }
  }
  return tables;
}

// Every row says what the conversion tables do, and together the rows
// name every byte that does not come back when recoded back; they are the
// bytes a run counts as replaced by look-alikes.
void expect_tables_as_recoded(const std::vector<FitTable>& tables) {
  ASSERT_EQ(2u, tables.size());
  std::set<Direction> directions;
  for (const FitTable& table : tables) {
    directions.insert(table.direction);
    const unsigned char* forth = recode_table(table.direction);
    const unsigned char* back = recode_table(
        table.direction == Direction::DosToWin ? Direction::WinToDos
                                               : Direction::DosToWin);
    std::set<unsigned> listed;
    for (const FitRow& row : table.rows) {
      SCOPED_TRACE(row.line);
      ASSERT_FALSE(row.from.empty());
      ASSERT_TRUE(row.to.size() == 1 || row.to.size() == row.from.size());
      for (size_t i = 0; i < row.from.size(); ++i) {
        unsigned to = row.to.size() == 1 ? row.to[0] : row.to[i];
        EXPECT_EQ(to, forth[row.from[i]]) << std::hex << row.from[i];
        EXPECT_TRUE(listed.insert(row.from[i]).second) << "listed twice";
      }
    }
    const unsigned char* counted = lookalike_flags(table.direction);
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
      if (back[forth[byte]] != byte) {
        EXPECT_EQ(1u, listed.count(byte)) << "not listed: " << std::hex << byte;
      }
      EXPECT_EQ(listed.count(byte), counted[byte])
          << "counted as a look-alike or not: " << std::hex << byte;
    }
  }
  EXPECT_EQ(2u, directions.size());
}

TEST(BestFitTablesTest, ManualPageAsTheConversionDoes) {
  expect_tables_as_recoded(man_page_tables());
}

TEST(BestFitTablesTest, ReadmeAsTheConversionDoes) {
  expect_tables_as_recoded(readme_tables());
}

}  // namespace
