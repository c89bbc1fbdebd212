// What only the Windows program has, run under Wine: whole exit codes
// through a Windows parent, the system's own conversion tables, names in
// any script, wildcard expansion, the command window, and the same files
// as the POSIX build makes.
//
// KIRTRAN_PROGRAM is kirtran.exe and KIRTRAN_WINDOWS_BUILD the directory
// of its build, with the small programs built beside it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "codec.h"
#include "console/version.h"
#include "convert/codepage.h"
#include "harness.h"
#include "temp_dir.h"

namespace {

const std::string kFrame = " : : : :\n";
const std::string kFailed = "Программа не выполнена\n";
const std::string kSuccess = "Успешное завершение программы \n";

// "Привет" and a box corner in 866, and the same in 1251.
const std::string k866 = "\x8f\xe0\xa8\xa2\xa5\xe2\r\n\xda\xc4\xbf";
const std::string k1251 = "\xcf\xf0\xe8\xe2\xe5\xf2\r\n--\xac";

std::string framed(const std::string& body) {
  return kFrame + body + kFrame;
}

std::string lines_report(const std::string& name, int lines) {
  return "Число строк в файле \"" + name + "\": " + std::to_string(lines) +
         "\n";
}

// Characters the target lacks, replaced by look-alikes: the box corner
// of k866 (three) and the ¬ of k1251 (one).
std::string lookalikes_report(const std::string& page, int count) {
  return "Знаков, которых нет в кодовой странице " + page +
         ", заменено похожими: " + std::to_string(count) + "\n";
}

std::string windows_build() {
  const char* build = getenv("KIRTRAN_WINDOWS_BUILD");
  return build != nullptr ? build : "";
}

// A Unix path as Wine's drive Z: shows it.
std::string windows_path(const std::string& unix_path) {
  std::string path = "Z:" + unix_path;
  for (char& c : path) {
    if (c == '/')
      c = '\\';
  }
  return path;
}

// Runs `program` after the words of `prefix` ("wine" for a Windows one).
RunResult run_command(std::vector<std::string> prefix, std::string program,
                      std::vector<std::string> args = {},
                      std::string input = "") {
  RunRequest request;
  request.prefix = std::move(prefix);
  request.program = std::move(program);
  request.args = std::move(args);
  request.input = std::move(input);
  return run_program(request);
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(windows_program())
        << "KIRTRAN_PROGRAM must name kirtran.exe (scripts/test-windows.sh)";
    ASSERT_FALSE(windows_build().empty()) << "KIRTRAN_WINDOWS_BUILD not set";
  }
  TempDir dir_;
};

// What OemToCharBuffA and CharToOemBuffA make of every byte on a system
// whose OEM and ANSI code pages are 866 and 1251, read from the system
// itself, against the program's own tables.
TEST_F(WindowsTest, ConversionTablesAreTheSystems) {
  RunResult r = run_command({"wine"}, windows_build() + "/codepage_dump.exe");
  ASSERT_EQ(0, r.exit_code);
  std::istringstream rows(r.raw_output);
  std::string line;
  ASSERT_TRUE(std::getline(rows, line));
  EXPECT_EQ("# OEM 866 ANSI 1251\r", line);
  int checked = 0;
  while (std::getline(rows, line)) {
    std::istringstream fields(line);
    std::string direction;
    unsigned from, to;
    fields >> direction >> std::hex >> from >> to;
    ASSERT_FALSE(fields.fail()) << line;
    ASSERT_LT(from, 256u);
    Direction d =
        direction == "866to1251" ? Direction::DosToWin : Direction::WinToDos;
    EXPECT_EQ(to, recode_table(d)[from]) << line;
    ++checked;
  }
  EXPECT_EQ(512, checked);
}

// One call in Wine's trace of the calls into KERNEL32 (WINEDEBUG=+relay).
struct RelayCall {
  std::string name;  // "FlushFileBuffers"
  std::string args;
  std::string result;  // empty until its "Ret" line
};

std::vector<RelayCall> kernel32_calls(const std::string& trace) {
  std::vector<RelayCall> calls;
  std::map<std::string, std::vector<size_t>> open_calls;  // by thread
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    std::string thread = line.substr(0, colon);
    std::string rest = line.substr(colon + 1);
    if (rest.compare(0, 14, "Call KERNEL32.") == 0) {
      size_t paren = rest.find('(');
      size_t end = rest.rfind(") ret=");
      RelayCall call{rest.substr(14, paren - 14),
                     rest.substr(paren + 1, end - paren - 1), ""};
      open_calls[thread].push_back(calls.size());
      calls.push_back(call);
    } else if (rest.compare(0, 14, "Ret  KERNEL32.") == 0 &&
               !open_calls[thread].empty()) {
      size_t at = rest.find("retval=");
      calls[open_calls[thread].back()].result = rest.substr(at + 7, 8);
      open_calls[thread].pop_back();
    }
  }
  return calls;
}

// The first string argument as Wine shows it: L"name" -> name.
std::string first_name(const std::string& args) {
  size_t start = args.find("L\"");
  if (start == std::string::npos)
    return "";
  start += 2;
  return args.substr(start, args.find('"', start) - start);
}

// Every file that is moved onto the output was flushed after its last
// write, and moved with MOVEFILE_WRITE_THROUGH: the rename is on the disk
// when the call returns, and the success report comes after it.
std::vector<std::string> unflushed_moves(const std::vector<RelayCall>& calls) {
  std::vector<std::string> problems;
  std::map<std::string, std::string> handle_of;          // name -> handle
  std::map<std::string, size_t> last_write, last_flush;  // handle -> index
  size_t moves = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    const RelayCall& c = calls[i];
    std::string handle = c.args.substr(0, 8);
    if (c.name == "CreateFileW")
      handle_of[first_name(c.args)] = c.result;
    else if (c.name == "WriteFile")
      last_write[handle] = i;
    else if (c.name == "FlushFileBuffers" && c.result == "00000001")
      last_flush[handle] = i;
    if (c.name != "MoveFileExW")
      continue;
    ++moves;
    std::string from = first_name(c.args);
    std::string h = handle_of[from];
    unsigned long flags =
        std::stoul(c.args.substr(c.args.rfind(',') + 1), nullptr, 16);
    if (!(flags & 0x8))
      problems.push_back("moved " + from + " without MOVEFILE_WRITE_THROUGH");
    if (!last_flush.count(h) || last_flush[h] < last_write[h])
      problems.push_back("moved " + from + " without flushing it first");
  }
  if (moves == 0)
    problems.push_back("no MoveFileExW in the trace");
  return problems;
}

TEST_F(WindowsTest, OutputFlushedBeforeAMoveThatWritesThrough) {
  dir_.make_directory("sub");
  const std::vector<std::vector<std::string>> runs = {
      {"a.txt", "new.txt"},
      {"/off", "a.txt", "old.txt"},
      {"/off", "a.txt"},
      // Copied beside an output in another directory first.
      {"a.txt", "sub\\new.txt"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args.back());
    dir_.write("a.txt", k866);
    dir_.write("old.txt", "old");
    unlink("new.txt");
    unlink("sub/new.txt");
    RunResult r = run_command(
        {"sh", "-c", "WINEDEBUG=+relay exec wine \"$@\" 2>relay.txt", "sh"},
        program_command().back(), args);
    EXPECT_EQ(0, r.exit_code) << r.output;
    std::vector<std::string> problems =
        unflushed_moves(kernel32_calls(dir_.read("relay.txt")));
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
  }
}

// A resource of kirtran.exe as the file holds it, read by icoutils'
// wrestool; `type` is the resource type's number.
std::string resource(int type) {
  RunResult r =
      run_command({}, "wrestool",
                  {"--extract", "--raw", "--type=" + std::to_string(type),
                   program_command().back()});
  EXPECT_EQ(0, r.exit_code) << "wrestool (icoutils) is needed";
  return r.raw_output;
}

// ASCII text as the UTF-16 the version resource holds its strings in.
std::string utf16(const std::string& ascii) {
  std::string wide;
  for (char c : ascii) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

// A string of the version resource's table: the value after its key, the
// key's terminating zero and the padding to a four-byte boundary.
std::string version_string(const std::string& info, const std::string& key) {
  size_t at = info.find(utf16(key) + std::string(2, '\0'));
  if (at == std::string::npos)
    return "(no " + key + ")";
  size_t value = (at + (key.size() + 1) * 2 + 3) / 4 * 4;
  std::string text;
  for (size_t i = value; i + 1 < info.size() && info[i] != '\0'; i += 2)
    text += info[i];
  return text;
}

// The numbers of the fixed part (VS_FIXEDFILEINFO): file version, then
// product version, each as major.minor.patch.build.
std::string fixed_versions(const std::string& info) {
  size_t at = info.find("\xbd\x04\xef\xfe");
  if (at == std::string::npos || at + 24 > info.size())
    return "(no fixed part)";
  auto word = [&](size_t offset) {
    const unsigned char* p =
        reinterpret_cast<const unsigned char*>(info.data() + at + offset);
    return std::to_string(p[0] | p[1] << 8);
  };
  // Each version is two 32-bit numbers, each of two 16-bit halves, the
  // high half first in meaning and second in the file.
  return word(10) + "." + word(8) + "." + word(14) + "." + word(12) + " " +
         word(18) + "." + word(16) + "." + word(22) + "." + word(20);
}

// Explorer's properties and installers read the version resource; the
// manifest keeps the program from elevation prompts and file
// virtualisation, names the Windows versions it was made for, and lets
// it use names longer than 260 characters where the system allows them.
TEST_F(WindowsTest, VersionResourceAndManifest) {
  const std::string info = resource(16);  // RT_VERSION
  const std::string numbers = KIRTRAN_VERSION ".0";
  EXPECT_EQ(numbers + " " + numbers, fixed_versions(info));
  EXPECT_EQ(KIRTRAN_VERSION, version_string(info, "FileVersion"));
  EXPECT_EQ(KIRTRAN_VERSION, version_string(info, "ProductVersion"));
  EXPECT_EQ("kirtran", version_string(info, "ProductName"));
  EXPECT_EQ("kirtran.exe", version_string(info, "OriginalFilename"));
  EXPECT_NE(std::string::npos, version_string(info, "FileDescription")
                                   .find("code pages 866, 1251 and UTF-8"));
  EXPECT_NE(std::string::npos,
            version_string(info, "LegalCopyright").find("MIT License"));

  const std::string manifest = resource(24);  // RT_MANIFEST
  const char* expected[] = {
      "version=\"" KIRTRAN_VERSION ".0\"",
      "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
      "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
      "WindowsSettings\">true</longPathAware>",
  };
  for (const char* part : expected)
    EXPECT_NE(std::string::npos, manifest.find(part)) << part;
}

// Names longer than 260 characters, relative and whole: Windows 10 and
// later allow them to a program that says it is long path aware; Wine
// always does.
TEST_F(WindowsTest, NamesLongerThan260Characters) {
  std::string deep;
  for (int level = 0; level < 6; ++level) {
    deep += (level ? "/" : "") + std::string("каталог-") +
            std::string(40, static_cast<char>('a' + level));
    ASSERT_EQ(0, mkdir(deep.c_str(), 0755));
  }
  const std::string whole = windows_path(dir_.path() + "/" + deep);
  size_t characters = 0;
  for (char c : whole + "\\письмо.txt")
    characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  ASSERT_GT(characters, 300u);

  dir_.write(deep + "/письмо.txt", k866);
  RunResult r = run({"/off", deep + "/письмо.txt"});
  EXPECT_EQ(0, r.exit_code) << r.output;
  EXPECT_EQ(k1251, dir_.read(deep + "/письмо.txt"));
  r = run({"/dos", whole + "\\письмо.txt", whole + "\\назад.txt"});
  EXPECT_EQ(0, r.exit_code) << r.output;
  EXPECT_EQ(framed(kSuccess + lookalikes_report("866", 1) +
                   lines_report("назад.txt", 2)),
            r.output);
  EXPECT_EQ("\x8f\xe0\xa8\xa2\xa5\xe2\r\n--\xbf",
            dir_.read(deep + "/назад.txt"));
}

// "?" is a wildcard too: at a drive whose root holds a one-letter name,
// the start-up code expands "/?" to that name.  The typed "/?" still asks
// for help.
TEST_F(WindowsTest, SlashQuestionAtADriveWithOneLetterNames) {
  const char* prefix = getenv("WINEPREFIX");
  ASSERT_NE(nullptr, prefix) << "WINEPREFIX not set";
  const std::string one_letter = std::string(prefix) + "/drive_c/q";
  ASSERT_EQ(0, mkdir(one_letter.c_str(), 0755));
  RunRequest request;
  request.prefix = {"wine"};
  request.program = "cmd";
  request.args = {
      "/c", "cd /d C:\\ & " + windows_path(program_command().back()) + " /?"};
  RunResult r = run_program(request);
  rmdir(one_letter.c_str());
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(0u, r.output.find("   З Н А К О В Е Р Т\n")) << r.output;
}

// Redirected, the report is DOS text: code page 866, CR LF line breaks,
// no escape sequences, as a batch script that saves it expects.
TEST_F(WindowsTest, RedirectedOutputIsDosText) {
  RunResult r = run({"нет.txt"});
  EXPECT_EQ(802 % 256, r.exit_code);
  EXPECT_EQ(cp866_from_utf8(" : : : :\r\nПрограмма не выполнена\r\n"
                            "Файл \"нет.txt\" не найден\r\n : : : :\r\n"),
            r.raw_output);
  dir_.write("a.txt", k866);
  r = run({"a.txt", "b.txt"});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(cp866_from_utf8(" : : : :\r\nУспешное завершение программы \r\n"
                            "Знаков, которых нет в кодовой странице 1251, "
                            "заменено похожими: 3\r\n"
                            "Число строк в файле \"b.txt\": 2\r\n : : : :\r\n"),
            r.raw_output);
}

// The replaced file keeps what the old one carried; Wine shows the
// attributes (here: hidden), not the ACL or the creation time.
TEST_F(WindowsTest, ReplacedFileKeepsItsAttributes) {
  dir_.write("a.txt", k866);
  dir_.write("b.txt", "old");
  for (const char* args : {"+h a.txt", "+h b.txt"}) {
    RunResult r = run_command({"wine"}, "attrib", {args});
    ASSERT_EQ(0, r.exit_code);
  }
  for (std::vector<std::string> run_args :
       {std::vector<std::string>{"/off", "a.txt", "b.txt"},
        std::vector<std::string>{"/off", "a.txt"}}) {
    const std::string& output = run_args.back();
    SCOPED_TRACE(output);
    RunResult r = run(run_args);
    EXPECT_EQ(0, r.exit_code) << r.output;
    RunResult shown = run_command({"wine"}, "attrib", {output});
    EXPECT_NE(std::string::npos, shown.output.find(" H ")) << shown.output;
  }
  EXPECT_EQ(k1251, dir_.read("a.txt"));
  EXPECT_EQ(k1251, dir_.read("b.txt"));
  EXPECT_EQ((std::set<std::string>{"a.txt", "b.txt"}), dir_.names());
}

// The last line of a run's output, where cmd echoes the exit code.
std::string last_line(const std::string& output) {
  size_t end = output.find_last_not_of("\n ");
  if (end == std::string::npos)
    return "";
  size_t start = output.rfind('\n', end);
  start = start == std::string::npos ? 0 : start + 1;
  return output.substr(start, end + 1 - start);
}

// A Unix parent sees the low eight bits; a Windows parent, here cmd,
// sees the whole code.
TEST_F(WindowsTest, WholeExitCodesThroughCmd) {
  dir_.write("a.txt", k866);
  dir_.write("empty.txt", "");
  dir_.write("eof.txt", "one\r\n\x1a\x1a");
  dir_.write("ro.txt", "old");
  chmod("ro.txt", 0444);
  std::string big;
  while (big.size() < 20000)
    big += k866 + "\r\n";
  dir_.write("big.txt", big);
  struct Case {
    std::string args;
    int code;
    long file_size_limit = -1;
  } cases[] = {
      {"/off a.txt", 0},
      {"x y z", 801},
      {"missing.txt", 802},
      {"empty.txt", 803},
      {"eof.txt", 804},
      {"NUL", 805},  // a device, not a file
      {"/off big.txt", 807, 4096},
      {"a.txt nodir\\b.txt", 808},
      {"/off a.txt ro.txt", 809},
  };
  const std::string program = windows_path(program_command().back());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    RunRequest request;
    request.prefix = {"wine"};
    request.program = "cmd";
    request.args = {"/c", program + " " + c.args + " & echo %ERRORLEVEL%"};
    request.file_size_limit = c.file_size_limit;
    RunResult r = run_program(request);
    EXPECT_EQ(std::to_string(c.code), last_line(r.output)) << r.output;
  }
  // 806: every temporary name taken.
  dir_.write("a.txt", k866);
  for (unsigned n = 0; n < 10000; ++n) {
    char name[16];
    snprintf(name, sizeof name, "ktr%04u.tmp", n);
    dir_.write(name, "");
  }
  RunResult r = run_command(
      {"wine"}, "cmd", {"/c", program + " /off a.txt & echo %ERRORLEVEL%"});
  EXPECT_NE(std::string::npos, r.output.find("\n806")) << r.output;
  EXPECT_EQ(k866, dir_.read("a.txt"));
}

// A drive letter of the test's own for its directory, as a user's Q:
// would be; gone with the object.
class DriveLetter {
 public:
  DriveLetter(const std::string& letter, const std::string& target) {
    const char* prefix = getenv("WINEPREFIX");
    if (prefix == nullptr)
      return;
    link_ = std::string(prefix) + "/dosdevices/" + letter + ":";
    unlink(link_.c_str());
    if (symlink(target.c_str(), link_.c_str()) != 0)
      link_.clear();
  }
  ~DriveLetter() {
    if (!link_.empty())
      unlink(link_.c_str());
  }
  bool made() const { return !link_.empty(); }

 private:
  std::string link_;
};

// Runs one command line in cmd, in `directory`, and gives the output with
// the exit code cmd saw on a last line of its own.
RunResult run_in_cmd(const std::string& directory, const std::string& line) {
  return run_command(
      {"wine"}, "cmd",
      {"/c", "cd /d " + directory + " & " + line + " & echo %ERRORLEVEL%"});
}

// Outputs named from the root of the current drive, from a drive's own
// current directory, and through the verbatim prefix: the temporary file
// made beside each is named there without a doubled separator, and the
// report names the file alone.  Q: is the test's directory, the current
// directory Q:\sub.
TEST_F(WindowsTest, OutputsNamedFromARootOrADrive) {
  DriveLetter drive("q", dir_.path());
  ASSERT_TRUE(drive.made()) << "WINEPREFIX must name the test's Wine prefix";
  dir_.make_directory("sub");
  const std::string program = windows_path(program_command().back());
  struct Case {
    std::string output;  // as typed
    std::string file;    // where it lands, in the test's directory
  } cases[] = {
      {"\\new.txt", "new.txt"},
      // Not "/dos" (the README's warning): Wine takes a path that starts
      // with a slash for a Unix one.
      {"Q:/slash.txt", "slash.txt"},
      {"Q:\\root.txt", "root.txt"},
      {"Q:here.txt", "sub/here.txt"},
      {"\\\\?\\Q:\\verbatim.txt", "verbatim.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    dir_.write("sub/a.txt", k866);
    RunResult r = run_in_cmd("Q:\\sub", program + " a.txt " + c.output);
    EXPECT_EQ("0", last_line(r.output)) << r.output;
    std::string name = c.file.substr(c.file.rfind('/') + 1);
    EXPECT_NE(std::string::npos, r.output.find(lines_report(name, 2)))
        << r.output;
    EXPECT_EQ(k1251, dir_.read(c.file));
    EXPECT_EQ(k866, dir_.read("sub/a.txt"));
  }
  EXPECT_EQ((std::set<std::string>{"new.txt", "root.txt", "slash.txt", "sub",
                                   "verbatim.txt"}),
            dir_.names());
  EXPECT_EQ((std::set<std::string>{"a.txt", "here.txt"}), dir_.names("sub"));
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1))
    ++count;
  return count;
}

// cmd's "echo y |" sends "y", a blank and CR LF: an answer all the same.
TEST_F(WindowsTest, EchoedReplyThroughCmd) {
  const std::string program = windows_path(program_command().back());
  const std::string directory = windows_path(dir_.path());
  struct Case {
    std::string reply;
    std::string content;
  } cases[] = {
      {"y", k1251},
      {"Y", k1251},
      {"n", k866},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    dir_.write("a.txt", k866);
    RunResult r =
        run_in_cmd(directory, "echo " + c.reply + " | " + program + " a.txt");
    EXPECT_EQ("0", last_line(r.output)) << r.output;
    EXPECT_EQ(1u, count_of(r.output, "[Y(да)/N(нет)]")) << r.output;
    EXPECT_EQ(c.content, dir_.read("a.txt"));
  }
}

// Names with characters outside the ANSI code page (Greek on a Russian
// system) work like any other, in place and file to file.  Redirected,
// the report is in code page 866, where Greek shows as "?"; on a console
// every character shows as it is.
TEST_F(WindowsTest, NamesInAnyScript) {
  const std::string cyrillic = "Привет.txt";
  const std::string greek = "Ελλάδα.txt";
  const std::string greek_in_866 = "??????.txt";
  for (const std::string& name : {cyrillic, greek}) {
    SCOPED_TRACE(name);
    dir_.write(name, k866);
    RunResult r = run({"/off", name});
    EXPECT_EQ(0, r.exit_code);
    std::string shown = name == greek ? greek_in_866 : name;
    EXPECT_NE(std::string::npos, r.output.find(lines_report(shown, 2)))
        << r.output;
    EXPECT_EQ(k1251, dir_.read(name));
  }
  // In place, asked first, the name quoted in the question.
  dir_.write(cyrillic, k866);
  RunResult asked = run({cyrillic}, "y\n");
  EXPECT_EQ(
      framed("Заменить файл \"" + cyrillic + "\"? [Y(да)/N(нет)] " + kSuccess +
             lookalikes_report("1251", 3) + lines_report(cyrillic, 2)),
      asked.output);
  EXPECT_EQ(k1251, dir_.read(cyrillic));
  // File to file, both ways between the two scripts, and a name shown
  // whole on a console.
  dir_.write(cyrillic, k866);
  RunResult forth = run({cyrillic, "sub-" + greek});
  EXPECT_EQ(framed(kSuccess + lookalikes_report("1251", 3) +
                   lines_report("sub-" + greek_in_866, 2)),
            forth.output);
  EXPECT_EQ(k1251, dir_.read("sub-" + greek));
  RunRequest back;
  back.args = {"/off", "/dos", "sub-" + greek, cyrillic};
  back.terminal = true;
  RunResult shown = run_program(back);
  EXPECT_EQ(0, shown.exit_code);
  EXPECT_NE(std::string::npos, strip_escapes(shown.output).find(cyrillic));
  EXPECT_EQ("\x8f\xe0\xa8\xa2\xa5\xe2\r\n--\xbf", dir_.read(cyrillic));
  RunRequest missing;
  missing.args = {"нет-" + greek};
  missing.terminal = true;
  RunResult not_found = run_program(missing);
  EXPECT_EQ(802 % 256, not_found.exit_code);
  EXPECT_NE(std::string::npos,
            strip_escapes(not_found.output).find("\"нет-" + greek + "\""))
      << not_found.output;
  EXPECT_EQ((std::set<std::string>{cyrillic, greek, "sub-" + greek}),
            dir_.names());
}

// The start-up code expands wildcards; the parameters are counted after.
TEST_F(WindowsTest, Wildcards) {
  for (const char* name : {"a1.txt", "a2.txt", "a3.txt"})
    dir_.write(name, k866);
  RunResult three = run({"a*.txt"});
  EXPECT_EQ(801 % 256, three.exit_code);
  EXPECT_EQ(framed(kFailed + "Неверное указание параметров командной строки\n"),
            three.output);

  // The first match is recoded into the second, without a question.
  dir_.write("b1.txt", k866);
  dir_.write("b2.txt", "old");
  RunResult two = run({"/off", "b?.txt"});
  EXPECT_EQ(0, two.exit_code) << two.output;
  EXPECT_EQ(k866, dir_.read("b1.txt"));
  EXPECT_EQ(k1251, dir_.read("b2.txt"));
  EXPECT_EQ(std::string::npos, two.output.find("[Y(да)/N(нет)]"));

  // No match: the pattern as typed.
  RunResult none = run({"zz*.txt"});
  EXPECT_EQ(802 % 256, none.exit_code);
  EXPECT_EQ(framed(kFailed + "Файл \"zz*.txt\" не найден\n"), none.output);
}

// Text that takes every path of the recoding loop: every byte from 0x20
// up in lines of many lengths, so that breaks fall at every place of the
// 16- and 32-byte steps, CRs alone and blocks of more than 64 KiB.
std::string varied_text() {
  std::string text;
  unsigned state = 12345;
  while (text.size() < 300000) {
    state = state * 1103515245 + 12345;
    size_t length = (state >> 16) % 150;
    for (size_t i = 0; i < length; ++i) {
      state = state * 1103515245 + 12345;
      unsigned char c = static_cast<unsigned char>(0x20 + (state >> 16) % 224);
      text += static_cast<char>(c);
    }
    text += (state >> 8) % 17 == 0 ? "\r" : "\r\n";
  }
  return text;
}

TEST_F(WindowsTest, SameFilesAsThePosixBuild) {
  const std::string text = varied_text();
  dir_.write("in.txt", text);
  struct Program {
    std::vector<std::string> prefix;
    std::string file;
  };
  const Program programs[] = {
      {{}, KIRTRAN_PROGRAM},
      {{"wine"}, program_command().back()},
      {{"wine"}, windows_build() + "/kirtran_sse2.exe"},
  };
  for (const char* direction : {"/off", "/dos"}) {
    SCOPED_TRACE(direction);
    std::vector<std::string> outputs;
    for (const Program& program : programs) {
      unlink("out.txt");
      RunResult r = run_command(program.prefix, program.file,
                                {direction, "in.txt", "out.txt"});
      EXPECT_EQ(0, r.exit_code) << program.file;
      outputs.push_back(dir_.read("out.txt"));
    }
    EXPECT_EQ(text.size(), outputs[0].size());
    EXPECT_NE(text, outputs[0]);
    EXPECT_TRUE(outputs[0] == outputs[1]) << "AVX2 build differs";
    EXPECT_TRUE(outputs[0] == outputs[2]) << "SSE2 build differs";
  }
}

// Russian prose in 866 with every other byte, one to a line, so that the
// text still reads as 866 (or, `win`, as 1251): the UTF-8 loops meet
// every character of the code page, of every length, at every place.
std::string prose_with_every_byte(bool win) {
  std::string prose = cp866_from_utf8(
      "Вечером пошёл снег, и дети вышли во двор лепить снеговика ");
  if (win) {
    const unsigned char* table = recode_table(Direction::DosToWin);
    for (char& c : prose)
      c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  }
  std::string text;
  for (int c = 1; c < 256; ++c) {
    if (c == '\n' || c == '\r' || c == 0x1a)
      continue;
    text += prose.substr(0, 10 + c % 37) + static_cast<char>(c) +
            prose.substr(10 + c % 37) + (c % 5 == 0 ? "\n" : "\r\n");
  }
  return text;
}

// A text of 1 MiB of 866, frames and all, in lines of many lengths.
std::string dos_mebibyte() {
  std::string words = cp866_from_utf8(
      "пошёл снег ╔═╗ дети вышли «во двор» и стали лепить №5 ║ ");
  std::string text;
  unsigned state = 7;
  while (text.size() < (1u << 20)) {
    state = state * 1103515245 + 12345;
    text += words.substr((state >> 16) % 20) + (state % 3 ? "\r\n" : "\n");
  }
  return text;
}

// Into UTF-8 and out of it, the same files as the POSIX build makes.
TEST_F(WindowsTest, SameUtf8FilesAsThePosixBuild) {
  const std::string dos = prose_with_every_byte(false);
  const std::string win = prose_with_every_byte(true);
  const std::string big = dos_mebibyte();
  // Every character of both code pages, in UTF-8.
  std::string every_character = utf8_from_866(dos);
  for (int c = 0x80; c < 256; ++c) {
    if (c != 0x98)  // unassigned in 1251
      every_character += utf8_from_1251(std::string(1, static_cast<char>(c)));
  }
  every_character += "\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string text;
    std::string expected;  // the output, where known apart from the program
  } cases[] = {
      {"866 into UTF-8", {"/utf8"}, dos, utf8_from_866(dos)},
      {"1251 into UTF-8", {"/utf8"}, win, ""},
      {"1 MiB into UTF-8", {"/utf8"}, big, utf8_from_866(big)},
      {"UTF-8 into 1251", {}, every_character, ""},
      {"UTF-8 into 866", {"/dos"}, every_character, ""},
      {"1 MiB of UTF-8 into 1251", {}, utf8_from_866(big), ""},
      {"1 MiB of UTF-8 into 866",
       {"/dos"},
       "\xEF\xBB\xBF" + utf8_from_866(big),
       big},
  };
  const std::vector<std::string> programs[] = {
      {KIRTRAN_PROGRAM},
      {"wine", program_command().back()},
      {"wine", windows_build() + "/kirtran_sse2.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("in.txt", c.text);
    std::vector<std::string> outputs;
    for (const std::vector<std::string>& program : programs) {
      unlink("out.txt");
      std::vector<std::string> args = c.args;
      args.push_back("in.txt");
      args.push_back("out.txt");
      RunResult r = run_command(
          std::vector<std::string>(program.begin(), program.end() - 1),
          program.back(), args);
      EXPECT_EQ(0, r.exit_code) << program.back() << r.output;
      outputs.push_back(dir_.read("out.txt"));
    }
    if (!c.expected.empty()) {
      EXPECT_TRUE(c.expected == outputs[0]) << "not the text's own characters";
    }
    EXPECT_NE(c.text, outputs[0]);
    EXPECT_TRUE(outputs[0] == outputs[1]) << "AVX2 build differs";
    EXPECT_TRUE(outputs[0] == outputs[2]) << "SSE2 build differs";
  }
}

// On a console the texts show as they are whatever its code page; the
// code page is left as it was.
TEST_F(WindowsTest, ConsoleShowsTheRightCharactersInAnyCodePage) {
  const std::string program = windows_path(program_command().back());
  for (const char* page : {"437", "1252", "65001", "866"}) {
    SCOPED_TRACE(page);
    RunRequest request;
    request.prefix = {"wine"};
    request.program = "cmd";
    request.args = {"/c", std::string("chcp ") + page + " >nul & " + program +
                              " нет-α.txt & chcp"};
    request.terminal = true;
    RunResult r = run_program(request);
    std::string text = strip_escapes(r.output);
    EXPECT_NE(std::string::npos,
              text.find(kFailed + "Файл \"нет-α.txt\" не найден\n"))
        << r.output;
    EXPECT_NE(std::string::npos, text.find(page)) << text;
  }
}

// The help screen's reply starts "cmd /t:1F" through the shell.  A
// stand-in cmd.exe in the current directory, which the shell searches
// first, notes how it was started.  From a pipe the Cyrillic С comes as
// its code page 866 byte.
TEST_F(WindowsTest, HelpScreenStartsACommandWindow) {
  std::string double_program = windows_build() + "/command_double.exe";
  std::string copy = "cp '" + double_program + "' cmd.exe";
  ASSERT_EQ(0, system(copy.c_str()));
  struct Case {
    std::string reply;
    bool terminal;
    bool starts;
  } cases[] = {
      {"C\n", false, true},
      {"c\r\n", false, true},
      // cmd's "echo C |" sends a blank before the line break.
      {"C \r\n", false, true},
      {"\t\xe1 \n", false, true},
      {"\x91\n", false, true},
      {"\xe1\n", false, true},
      {"\n", false, false},
      {"CC\n", false, false},
      {"x\n", false, false},
      {"", false, false},
      // Typed at the console: read as characters.
      {"С\n", true, true},
      {"с\n", true, true},
      {"c\n", true, true},
      {" С \n", true, true},
      {"Сс\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply + (c.terminal ? " at the console" : " piped"));
    unlink("events");
    RunRequest request;
    request.input = c.reply;
    request.terminal = c.terminal;
    RunResult r = run_program(request);
    EXPECT_EQ(0, r.exit_code);
    std::string events;
    for (int i = 0; i < 100 && c.starts && events.empty(); ++i) {
      usleep(50 * 1000);
      events = dir_.read("events");
    }
    if (c.starts) {
      EXPECT_NE(std::string::npos, events.find("cmd")) << events;
      EXPECT_NE(std::string::npos, events.find(" /t:1F")) << events;
    } else {
      EXPECT_FALSE(dir_.exists("events"));
    }
  }
}

}  // namespace
