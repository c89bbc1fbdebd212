/*
 * Parses an strace log, whose lines each begin with a pid, into SysCall records holding the call's
 * name, raw argument text, decoded quoted strings, result, error name and whether the result was
 * injected. parse_strace_log walks the lines and skips exit and signal lines. It joins a call
 * split by "<unfinished ...>" with the "<... resumed>" line of the same pid, so parse_call sees
 * the whole call once. decode_strace_string turns strace's C-style escapes back into bytes, and
 * quoted_strings applies it to each quoted argument.
 */
#include "strace_log.h"

#include <stdlib.h>

#include <map>
#include <sstream>

namespace {

// Returns -1 for any non-hex character, and callers check for that before combining two digits.
int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The quoted strings of an argument list, decoded.  Quotes inside a string
// are always escaped, so the next bare quote ends it.
std::vector<std::string> quoted_strings(const std::string& args) {
  std::vector<std::string> strings;
  size_t i = 0;
  while ((i = args.find('"', i)) != std::string::npos) {
    size_t end = i + 1;
    while (end < args.size() && args[end] != '"')
      end += args[end] == '\\' ? 2 : 1;
    strings.push_back(decode_strace_string(args.substr(i + 1, end - i - 1)));
    i = end + 1;
  }
  return strings;
}

// Fills in a call from "name(args) = result [ERROR (text)] [(INJECTED)]".
void parse_call(const std::string& text, SysCall* call) {
  size_t open = text.find('(');
  call->name = text.substr(0, open);
  // The last " = " is taken, so a " = " inside an argument string does not split the result.
  size_t equals = text.rfind(" = ");
  // A line without a parenthesis or a result keeps only its name and argument text; returned stays
  // false.
  if (open == std::string::npos || equals == std::string::npos) {
    call->args = open == std::string::npos ? "" : text.substr(open + 1);
    return;
  }
  size_t close = text.rfind(')', equals);
  call->args = text.substr(open + 1, close > open ? close - open - 1 : 0);
  call->strings = quoted_strings(call->args);
  std::istringstream result(text.substr(equals + 3));
  std::string value;
  result >> value;
  // strace shows "?" for a call that never returned.
  if (value == "?")
    return;
  call->returned = true;
  // Base 0 reads "0x1f" as hex; with "-1 ENOENT (No such file or directory)" the result is -1 and
  // the next word, "ENOENT", becomes the error.
  call->result = strtoll(value.c_str(), nullptr, 0);
  if (value == "-1") {
    std::string error;
    result >> error;
    if (!error.empty() && error[0] == 'E')
      call->error = error;
  }
  call->injected = text.find("(INJECTED)", equals) != std::string::npos;
}

}  // namespace

long long SysCall::first_number() const {
  // A list such as "AT_FDCWD, ..." gives -1, so -1 also means no leading number.
  if (args.empty() || !(args[0] == '-' || (args[0] >= '0' && args[0] <= '9')))
    return -1;
  return strtoll(args.c_str(), nullptr, 0);
}

std::string decode_strace_string(const std::string& shown) {
  std::string bytes;
  for (size_t i = 0; i < shown.size(); ++i) {
    // A lone trailing backslash is kept as it is.
    if (shown[i] != '\\' || i + 1 >= shown.size()) {
      bytes += shown[i];
      continue;
    }
    char c = shown[++i];
    if (c == 'x' && i + 2 < shown.size() && hex_digit(shown[i + 1]) >= 0 &&
        hex_digit(shown[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_digit(shown[i + 1]) * 16 +
                                 hex_digit(shown[i + 2]));
      i += 2;
    } else if (c >= '0' && c <= '7') {
      int value = 0;
      int digits = 0;
      while (digits < 3 && i < shown.size() && shown[i] >= '0' &&
             shown[i] <= '7') {
        value = value * 8 + (shown[i] - '0');
        ++i;
        ++digits;
      }
      --i;
      bytes += static_cast<char>(value);
    } else {
      static const std::map<char, char> kEscapes = {
          {'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'v', '\v'},
          {'f', '\f'}, {'a', '\a'}, {'b', '\b'}};
      auto known = kEscapes.find(c);
      // An escaped quote, backslash or other character stands for itself.
      bytes += known == kEscapes.end() ? c : known->second;
    }
  }
  return bytes;
}

std::vector<SysCall> parse_strace_log(const std::string& text) {
  static const std::string kUnfinished = " <unfinished ...>";
  static const std::string kResumed = " resumed>";
  std::vector<SysCall> calls;
  std::map<int, size_t> pending;  // pid -> interrupted call
  std::map<int, std::string> pending_text;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t space = line.find(' ');
    if (space == std::string::npos || line[0] < '0' || line[0] > '9')
      continue;
    int pid = atoi(line.c_str());
    std::string rest = line.substr(space + 1);
    while (!rest.empty() && rest[0] == ' ')
      rest.erase(0, 1);
    // Lines starting "+++" report an exit and lines starting "---" report a signal; neither is a
    // call.
    if (rest.compare(0, 3, "+++") == 0 || rest.compare(0, 3, "---") == 0)
      continue;
    if (rest.compare(0, 4, "<...") == 0) {
      size_t resumed = rest.find(kResumed);
      auto it = pending.find(pid);
      // A resumption whose start was never seen is dropped.
      if (resumed == std::string::npos || it == pending.end())
        continue;
      // The saved head plus the text after " resumed>" rebuilds the call, e.g. "read(3, " and
      // "\"x\", 1) = 1".
      parse_call(pending_text[pid] + rest.substr(resumed + kResumed.size()),
                 &calls[it->second]);
      pending.erase(it);
      continue;
    }
    calls.emplace_back();
    calls.back().pid = pid;
    if (rest.size() >= kUnfinished.size() &&
        rest.compare(rest.size() - kUnfinished.size(), kUnfinished.size(),
                     kUnfinished) == 0) {
      // The index is stored rather than a pointer because later emplace_back calls may move the
      // vector.
      pending[pid] = calls.size() - 1;
      pending_text[pid] = rest.substr(0, rest.size() - kUnfinished.size());
      // The name is known already; the rest comes with the resumption.
      calls.back().name = rest.substr(0, rest.find('('));
      continue;
    }
    parse_call(rest, &calls.back());
  }
  return calls;
}
