// The screen a run without parameters shows, and the command window its
// reply can start, seen from outside.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/version.h"
#include "harness.h"
#include "temp_dir.h"

namespace {

using Env = std::vector<std::pair<std::string, const char*>>;

// The attributes on blue as an xterm whose own colours are light gray on
// black shows them.
const std::string kFill = "\x1b[0;92;44m";         // 0x1A
const std::string kDescription = "\x1b[0;32;44m";  // 0x12
const std::string kName = "\x1b[0;97;44m";         // 0x1F
const std::string kBracket = "\x1b[0;91;44m";      // 0x1C
const std::string kExplanation = "\x1b[0;93;44m";  // 0x1E
const std::string kNote = "\x1b[0;37;44m";         // 0x17

const std::string kSetTitle = "\x1b]0;DOS 866 <=> WIN 1251\x07";
const std::string kClear = "\x1b[H\x1b[2J";
// A POSIX terminal's own title is saved before and given back after, with
// its own colours.
const std::string kPushTitle = "\x1b[22;0t";
const std::string kHandBack = "\x1b[0m\x1b[23;0t";

const std::string kParameters =
    "   /off - перезапись выходного файла без подтверждения;\n"
    "          при отсутствии данного параметра (по умолчанию)\n"
    "          выдается запрос на перезапись существующего файла\n"
    "\n"
    "   /dos - противоположное направление перекодирования: WIN->DOS;\n"
    "          при отсутствии данного параметра (по умолчанию)\n"
    "          направление перекодирования: DOS->WIN\n"
    "\n"
    "   /utf8 - перекодирование в UTF-8 из 866 или 1251 (определяется по "
    "тексту);\n"
    "           файл в UTF-8 перекодируется в 1251, с параметром /dos - в 866\n"
    "\n"
    "   имя исходного файла - обязательный параметр для выполнения "
    "перекодирования\n"
    "\n"
    "   имя выходного файла - необязательный параметр, при его отсутствии\n"
    "                         перезаписывается исходный файл\n"
    "\n";
const std::string kClosingNote =
    "Дополнительно: на сайте автора размещены примеры командных сценариев "
    "(bat, cmd)\n"
    "               перекодирования групп файлов с использованием утилиты "
    "kirtran\n"
    "\n";
const std::string kOffer =
    "Для завершения нажмите [Enter]; для запуска нового окна командной "
    "строки\n"
    "введите [C] и нажмите [Enter] ";

// The usage line names the program file as the user types it.
const char kUsageName[] = "kirtran ";

std::string text_of(const std::string& text) {
  if (text == kUsageName && windows_program())
    return "kirtran.exe ";
  return text;
}

struct Piece {
  const std::string& colour;
  std::string text;
};

const Piece kScreen[] = {
    {kFill, "   З Н А К О В Е Р Т\n"},
    {kDescription,
     "Утилита для перекодирования текстовых файлов (DOS 866 <=> WIN 1251)\n"},
    {kDescription, "версия: " KIRTRAN_VERSION
                   "   автор: проект kirtran   репозиторий kirtran\n\n"},
    {kName, kUsageName},
    {kBracket, "["},
    {kName, "/off"},
    {kBracket, "] ["},
    {kName, "/dos"},
    {kBracket, "|"},
    {kName, "/utf8"},
    {kBracket, "] <"},
    {kName, "имя исходного файла"},
    {kBracket, "> ["},
    {kName, "имя выходного файла"},
    {kBracket, "]\n\n"},
    {kExplanation, kParameters},
    {kNote, kClosingNote},
    {kNote, kOffer},
};

// Everything the help screen writes up to reading the reply.  In colour:
// the title, the clear in the fill colour so the whole screen turns blue,
// the texts each after its colour (the title line's own colour comes again
// after the clear), and bright white for what the user types.
std::string screen(bool colours) {
  std::string out = colours ? kPushTitle + kSetTitle + kFill + kClear : "";
  const std::string* current = nullptr;
  for (const Piece& piece : kScreen) {
    if (colours && current != &piece.colour)
      out += piece.colour;
    current = &piece.colour;
    out += text_of(piece.text);
  }
  if (colours)
    out += kName;
  return out;
}

// What "--help" prints: the texts without colours and without the offer,
// ending with the closing note's last line.
std::string help_text() {
  std::string out;
  for (const Piece& piece : kScreen) {
    if (piece.text != kOffer)
      out += text_of(piece.text);
  }
  return out.substr(0, out.size() - 1);
}

// The texts as Wine's console draws them on a terminal after the clear:
// no colour change that repeats the current colour, and light gray on
// blue sent as a full reset (a quirk of Wine's, which also drops the
// blue).  The console echoes the Enter that ends the reply.
std::string wine_screen() {
  std::string out;
  std::string current = kFill;  // set by the clear
  for (const Piece& piece : kScreen) {
    std::string colour = &piece.colour == &kNote ? "\x1b[0m" : piece.colour;
    if (colour != current)
      out += colour;
    current = colour;
    out += text_of(piece.text);
  }
  return out + "\n";
}

// The help screen as Wine shows a console on a terminal: the title, the
// whole screen blanked in the fill colour, the cursor home, the texts.
void expect_wine_screen(const RunResult& r) {
  const std::string& out = r.output;
  ASSERT_EQ(0u, out.find(kSetTitle)) << out;
  size_t home = out.rfind("\x1b[H");
  ASSERT_NE(std::string::npos, home) << out;
  std::string clear = out.substr(kSetTitle.size(), home - kSetTitle.size());
  EXPECT_NE(std::string::npos, clear.find(kFill));
  EXPECT_EQ(std::string::npos, strip_escapes(clear).find_first_not_of(" \n"));
  EXPECT_EQ(wine_screen(), out.substr(home + 3));
}

// Why a test of the POSIX way to start a command shell does not apply.
const char kWindowsStartsCmd[] =
    "the Windows program starts cmd through the shell, with no shell or "
    "terminal of the user's to run: WindowsTest.HelpScreenStartsACommandWindow";

const std::string kShellReady = "shell double ready\n";

// Stands in for the user's shell: notes that it ran and the line it was
// given, as an interactive shell would read one.
const char kShellDouble[] =
    "#!/bin/sh\n"
    "echo shell >> '@DIR@/events'\n"
    "echo 'shell double ready'\n"
    "if IFS= read -r line; then\n"
    "  echo \"read $line\" >> '@DIR@/events'\n"
    "fi\n";

// Stands in for a terminal emulator: notes its arguments one a line, runs
// the command after -e with the window's output in a file, and stays open
// until the test closes it.  Like a real window it lets go of the terminal
// the program ran in, so the run can end while it is open; a run that waits
// for its window instead finds it timed out.
const char kTerminalDouble[] =
    "#!/bin/sh\n"
    "exec </dev/null >/dev/null 2>&1\n"
    "printf '%s\\n' \"$@\" > '@DIR@/arguments'\n"
    "echo terminal >> '@DIR@/events'\n"
    "shift\n"
    "\"$@\" > '@DIR@/window'\n"
    "i=0\n"
    "while [ ! -e '@DIR@/closed' ] && [ \"$i\" -lt 300 ]; do\n"
    "  sleep 0.1\n"
    "  i=$((i + 1))\n"
    "done\n"
    "if [ -e '@DIR@/closed' ]; then echo closed; else echo 'timed out'; fi \\\n"
    "  >> '@DIR@/events'\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

class HelpScreenTest : public ::testing::Test {
 protected:
  HelpScreenTest()
      // A name that a shell would split and run in parts if the program
      // ever put it into a command line.
      : shell_(dir_.path() + "/new shell;touch pwned"),
        terminal_(dir_.path() + "/fake-terminal"),
        path_(dir_.path() + ":" + (getenv("PATH") ? getenv("PATH") : "")) {
    install(shell_, kShellDouble);
    install(terminal_, kTerminalDouble);
    install(dir_.path() + "/x-terminal-emulator", kTerminalDouble);
  }

  void install(const std::string& file, std::string script) const {
    for (size_t at; (at = script.find("@DIR@")) != std::string::npos;)
      script.replace(at, 5, dir_.path());
    dir_.write(file, script);
    chmod(file.c_str(), 0755);
  }

  // A run without parameters on an xterm with no desktop around and the
  // doubles in place of the user's shell and terminal emulator, so that a
  // wrong start never opens anything real.
  RunRequest help_run(const std::string& input, bool terminal = true) const {
    RunRequest setup;
    setup.input = input;
    setup.terminal = terminal;
    setup.env = {{"TERM", "xterm"},
                 {"NO_COLOR", nullptr},
                 {"COLORFGBG", nullptr},
                 {"DISPLAY", nullptr},
                 {"WAYLAND_DISPLAY", nullptr},
                 {"SHELL", shell_.c_str()},
                 {"TERMINAL", terminal_.c_str()},
                 {"PATH", path_.c_str()}};
    return setup;
  }

  std::string events() const { return dir_.read("events"); }

  // The window is started detached and not waited for, so its record can
  // come after the run has ended.
  std::string events_once_closed() const {
    for (int polls = 0; polls < 200; ++polls) {
      std::string record = events();
      if (record.find("closed\n") != std::string::npos ||
          record.find("timed out\n") != std::string::npos)
        return record;
      usleep(50 * 1000);
    }
    return events();
  }

  void forget_runs() const {
    for (const char* name : {"events", "arguments", "window", "closed"})
      unlink(name);
  }

  TempDir dir_;
  const std::string shell_;
  const std::string terminal_;
  const std::string path_;
};

TEST_F(HelpScreenTest, ScreenOnATerminal) {
  RunResult r = run_program(help_run("\n"));
  EXPECT_EQ(0, r.exit_code);
  // No frame line.  After the reply a Windows console stays blue, while a
  // POSIX terminal gets its colours and title back; the text stays.
  if (windows_program())
    expect_wine_screen(r);
  else
    EXPECT_EQ(screen(true) + kHandBack, r.output);
  EXPECT_FALSE(dir_.exists("events"));
}

// "--help" and "-h" (and "/?" on Windows) only print the texts: no
// title, no clearing, no colours and no question, on a terminal too.
TEST_F(HelpScreenTest, HelpOptionsPrintTheTexts) {
  std::vector<std::string> options = {"--help", "-h"};
  if (windows_program())
    options.push_back("/?");
  for (const std::string& option : options) {
    for (bool terminal : {false, true}) {
      SCOPED_TRACE(option + (terminal ? " on a terminal" : " in a pipe"));
      RunRequest setup = help_run("C\n", terminal);
      setup.args = {option};
      RunResult r = run_program(setup);
      EXPECT_EQ(0, r.exit_code);
      EXPECT_EQ(help_text(), r.output);
      EXPECT_FALSE(dir_.exists("events"));
    }
  }
}

TEST_F(HelpScreenTest, SameTextInAPipe) {
  RunResult piped = run_program(help_run("\n", false));
  RunResult shown = run_program(help_run("\n"));
  EXPECT_EQ(0, piped.exit_code);
  EXPECT_EQ(std::string::npos, piped.output.find('\x1b'));
  EXPECT_EQ(screen(false), piped.output);
  if (windows_program()) {
    // After Wine's clear, and with the echo of the reply's Enter.
    size_t home = shown.output.rfind("\x1b[H");
    ASSERT_NE(std::string::npos, home);
    EXPECT_EQ(strip_escapes(shown.output.substr(home)), piped.output + "\n");
  } else {
    EXPECT_EQ(strip_escapes(shown.output), piped.output);
  }
}

TEST_F(HelpScreenTest, ColoursOnlyWhereTheyShow) {
  enum Shows { kColours, kPlainText, kNoColourChanges };
  struct Case {
    const char* what;
    bool terminal;
    Env env;
    Shows shows;
  } cases[] = {
      {"pipe", false, {}, kPlainText},
      {"dumb terminal", true, {{"TERM", "dumb"}}, kPlainText},
      {"NO_COLOR=1", true, {{"NO_COLOR", "1"}}, kNoColourChanges},
      {"empty NO_COLOR", true, {{"NO_COLOR", ""}}, kColours},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunRequest setup = help_run("\n", c.terminal);
    setup.env.insert(setup.env.end(), c.env.begin(), c.env.end());
    RunResult r = run_program(setup);
    EXPECT_EQ(0, r.exit_code);
    // A Windows console has no TERM or NO_COLOR: colours on every console.
    if (windows_program()) {
      if (c.terminal)
        expect_wine_screen(r);
      else
        EXPECT_EQ(screen(false), r.output);
      continue;
    }
    switch (c.shows) {
      case kColours:
        EXPECT_EQ(screen(true) + kHandBack, r.output);
        break;
      case kPlainText:
        EXPECT_EQ(screen(false), r.output);
        break;
      case kNoColourChanges:
        // NO_COLOR stops the colours only: the title is still set, and
        // given back, and the screen still cleared.  Every colour change
        // starts with a reset.
        EXPECT_EQ(std::string::npos, r.output.find("\x1b[0"));
        EXPECT_EQ(
            kPushTitle + kSetTitle + kClear + screen(false) + "\x1b[23;0t",
            r.output);
        break;
    }
  }
}

TEST_F(HelpScreenTest, RepliesThatJustEnd) {
  if (windows_program())
    GTEST_SKIP() << kWindowsStartsCmd;
  // "" is the end of the input without any line: the program ends the
  // offer's line itself, so the shell's prompt starts a line of its own.
  const char* replies[] = {"\n",    " \n",    "CC\n", "Сс\n",
                           "C C\n", "\t\r\n", "x\n",  ""};
  for (const char* reply : replies) {
    SCOPED_TRACE(std::string("reply \"") + reply + "\"");
    RunResult r = run_program(help_run(reply));
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(screen(true) + kHandBack + (*reply == '\0' ? "\n" : ""),
              r.output);
    EXPECT_FALSE(dir_.exists("events")) << events();
    forget_runs();
  }
}

// Without a desktop the shell runs in this terminal.  It gets the input
// after the reply's line: the program must not read ahead.
TEST_F(HelpScreenTest, ReplyStartsAShellHere) {
  if (windows_program())
    GTEST_SKIP() << kWindowsStartsCmd;
  struct Case {
    std::string reply;
    bool terminal;
    Env env;
  } cases[] = {
      {"C", true, {}},
      {"c", true, {{"DISPLAY", ""}}},  // empty is no display
      {"С", true, {{"WAYLAND_DISPLAY", ""}}},
      {"с", false, {}},
      // Blanks around the letter are nothing; a script may send CR LF.
      {" C\t", true, {}},
      {"с \r", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("reply " + c.reply);
    RunRequest setup = help_run(c.reply + "\nls\n", c.terminal);
    setup.env.insert(setup.env.end(), c.env.begin(), c.env.end());
    RunResult r = run_program(setup);
    EXPECT_EQ(0, r.exit_code);
    // The terminal's own colours and title come back once the shell ends.
    EXPECT_EQ(screen(c.terminal) + kShellReady + (c.terminal ? kHandBack : ""),
              r.output);
    EXPECT_EQ("shell\nread ls\n", events());
    EXPECT_FALSE(dir_.exists("pwned"));
    forget_runs();
  }
}

TEST_F(HelpScreenTest, ShellKeepsTheTerminalUntilItEnds) {
  if (windows_program())
    GTEST_SKIP() << kWindowsStartsCmd;
  Process process = start_program(help_run("с\n"));
  ASSERT_TRUE(wait_for_output(&process, kShellReady));
  // Ctrl-C typed in the shell reaches the help screen too; it must not end
  // and hand the terminal back while the shell still runs.
  kill(process.pid, SIGINT);
  kill(process.pid, SIGQUIT);
  int status;
  EXPECT_EQ(0, waitpid(process.pid, &status, WNOHANG))
      << "ended while its shell was running";
  send_input(&process, "exit\n");
  RunResult r = finish_program(&process);
  EXPECT_EQ(0, r.signal);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(screen(true) + kShellReady + kHandBack, r.output);
  EXPECT_EQ("shell\nread exit\n", events());
}

// Ctrl-C or a hang-up at the offer ends the program by that signal, but
// not before the terminal has its colours and title back.
TEST_F(HelpScreenTest, InterruptAtTheOfferGivesTheTerminalBack) {
  if (!runs_natively())
    GTEST_SKIP() << "POSIX signals reach only the program itself; a Windows "
                    "console keeps its blue after Ctrl-C as after any reply";
  for (int signal_number : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    Process process = start_program(help_run("", true));
    // Waiting for the reply, in the colour the user types in.
    ASSERT_TRUE(wait_for_output(&process, kOffer + kName));
    kill(process.pid, signal_number);
    RunResult r = finish_program(&process);
    EXPECT_EQ(signal_number, r.signal);
    EXPECT_EQ(screen(true) + kHandBack + "\n", r.output);
    EXPECT_FALSE(dir_.exists("events"));
  }
  // Without colours the title still comes back.
  RunRequest setup = help_run("", true);
  setup.env.push_back({"NO_COLOR", "1"});
  Process process = start_program(setup);
  ASSERT_TRUE(wait_for_output(&process, kOffer));
  kill(process.pid, SIGINT);
  RunResult r = finish_program(&process);
  EXPECT_EQ(SIGINT, r.signal);
  EXPECT_EQ(kPushTitle + kSetTitle + kClear + screen(false) + "\x1b[23;0t\n",
            r.output);
}

TEST_F(HelpScreenTest, WithoutShellVariableRunsBinSh) {
  if (windows_program())
    GTEST_SKIP() << kWindowsStartsCmd;
  for (const char* shell : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(shell ? "empty SHELL" : "no SHELL");
    RunRequest setup = help_run("C\necho marker-$((6 * 7))\nexit\n");
    // An interactive shell may read start files and write its history:
    // not the real home's.
    setup.env.insert(
        setup.env.end(),
        {{"SHELL", shell}, {"ENV", nullptr}, {"HOME", dir_.path().c_str()}});
    RunResult r = run_program(setup);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(screen(true), r.output.substr(0, screen(true).size()));
    EXPECT_NE(std::string::npos, r.output.find("marker-42")) << r.output;
    EXPECT_EQ(kHandBack,
              r.output.substr(r.output.size() -
                              std::min(r.output.size(), kHandBack.size())));
  }
}

// On a desktop a new terminal window opens, detached.  The shell's name
// reaches the window's colour script as an argument of its own, never as
// part of the script.
TEST_F(HelpScreenTest, ReplyOpensAWindowOnADesktop) {
  if (windows_program())
    GTEST_SKIP() << kWindowsStartsCmd;
  struct Case {
    std::string reply;
    Env env;
  } cases[] = {
      {"C", {{"DISPLAY", ":99"}}},
      {"c", {{"WAYLAND_DISPLAY", "wayland-99"}, {"TERMINAL", "fake-terminal"}}},
      {"С", {{"DISPLAY", ":99"}, {"TERMINAL", ""}}},
      {"с",
       {{"DISPLAY", ":99"},
        {"WAYLAND_DISPLAY", "wayland-99"},
        {"TERMINAL", nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("reply " + c.reply);
    RunRequest setup = help_run(c.reply + "\n");
    setup.env.insert(setup.env.end(), c.env.begin(), c.env.end());
    RunResult r = run_program(setup);
    dir_.write("closed", "");  // the user closes the window
    EXPECT_EQ("terminal\nshell\nclosed\n", events_once_closed());
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(screen(true) + kHandBack, r.output);
    std::vector<std::string> arguments = lines_of(dir_.read("arguments"));
    ASSERT_EQ(5u, arguments.size()) << dir_.read("arguments");
    EXPECT_EQ("-e", arguments[0]);
    EXPECT_EQ("/bin/sh", arguments[1]);
    EXPECT_EQ("-c", arguments[2]);
    EXPECT_EQ(std::string::npos, arguments[3].find("new shell"));
    EXPECT_EQ(shell_, arguments[4]);
    // The new window starts cleared in bright white on blue.
    EXPECT_EQ(kName + kClear + kShellReady, dir_.read("window"));
    EXPECT_FALSE(dir_.exists("pwned"));
    forget_runs();
  }
}

// No window to be had: the screen says so in one line and ends as after
// any reply.
TEST_F(HelpScreenTest, SaysSoWhenNoWindowStarts) {
  if (windows_program())
    GTEST_SKIP() << kWindowsStartsCmd;
  const std::string missing = dir_.path() + "/missing";
  struct Case {
    std::string why;
    Env env;
  } cases[] = {
      {"a shell that is not there", {{"SHELL", missing.c_str()}}},
      {"a terminal emulator that is not there",
       {{"DISPLAY", ":99"}, {"TERMINAL", missing.c_str()}}},
      {"no terminal emulator on the PATH",
       {{"WAYLAND_DISPLAY", "wayland-99"},
        {"TERMINAL", nullptr},
        {"PATH", "/nonexistent"}}},
      {"a desktop, and a shell that is not there",
       {{"DISPLAY", ":99"}, {"SHELL", missing.c_str()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RunRequest setup = help_run("C\n");
    setup.env.insert(setup.env.end(), c.env.begin(), c.env.end());
    RunResult r = run_program(setup);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(screen(true) + kBracket +
                  "Не удалось открыть новое окно командной строки\n" +
                  kHandBack,
              r.output);
    EXPECT_FALSE(dir_.exists("events")) << events();
    forget_runs();
  }
}

}  // namespace
