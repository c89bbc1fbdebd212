// What a recoding run shows, built the way the tests expect to see it.
#ifndef KIRTRAN_TESTS_EXPECTED_TEXT_H_
#define KIRTRAN_TESTS_EXPECTED_TEXT_H_

#include <string>

const std::string kFrame = " : : : :\n";
const std::string kFailed = "Программа не выполнена\n";
const std::string kSuccess = "Успешное завершение программы \n";
const std::string kRefused = "Выполнение программы прервано пользователем\n";
// The time line of a /off run, its figure replaced by "T" (without_time).
const std::string kTimeLine = "Время перекодирования: T сек\n";

inline std::string framed(const std::string& body) {
  return kFrame + body + kFrame;
}

inline std::string lines_report(const std::string& name, unsigned long lines) {
  return "Число строк в файле \"" + name + "\": " + std::to_string(lines) +
         "\n";
}

// The line for characters the target code page lacks, replaced by
// look-alikes; none when there were none.
inline std::string lookalikes_report(const std::string& page,
                                     unsigned long count) {
  if (count == 0)
    return "";
  return "Знаков, которых нет в кодовой странице " + page +
         ", заменено похожими: " + std::to_string(count) + "\n";
}

// The report of a successful run, its time shown as "T", with the line
// for look-alikes (lookalikes_report) where there were any.
inline std::string success_text(const std::string& name, unsigned long lines,
                                bool timed, const std::string& replaced = "") {
  return framed(kSuccess + (timed ? kTimeLine : "") + replaced +
                lines_report(name, lines));
}

// `times` copies of a line, for texts of any size.
inline std::string repeated(const std::string& line, size_t times) {
  std::string text;
  text.reserve(line.size() * times);
  for (size_t i = 0; i < times; ++i)
    text += line;
  return text;
}

// The output with the figure of the time line, which differs from run to
// run, replaced by "T".
inline std::string without_time(const std::string& text) {
  const std::string marker = "Время перекодирования: ";
  size_t at = text.find(marker);
  if (at == std::string::npos)
    return text;
  size_t end = text.find(" сек", at);
  if (end == std::string::npos)
    return text;
  return text.substr(0, at + marker.size()) + "T" + text.substr(end);
}

#endif  // KIRTRAN_TESTS_EXPECTED_TEXT_H_
