// The manual page quotes the program's messages and exit codes; these tests
// hold it to the texts the program really shows, so that a changed message
// cannot leave the page behind.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/messages.h"
#include "console/version.h"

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
      text::kFile + quoted("input") + text::kAlreadyIn + "page" +
          text::kLeftUnchanged,
      text::kFile + quoted("input") + text::kAlreadyIn + "page" +
          text::kCopiedUnchanged,
      quoted(text::kWindowTitle),
  };
  for (const string& message : messages)
    EXPECT_NE(string::npos, page.find(squeeze(message)))
        << "the manual page lacks: " << squeeze(message);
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

}  // namespace
