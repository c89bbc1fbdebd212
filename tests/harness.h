// Runs the built program as a user or a script would, and watches it.
//
// The command is KIRTRAN_PROGRAM (default: the program this build made),
// after KIRTRAN_RUNNER when that is set, so the same tests can run another
// build, for instance "wine kirtran.exe".
//
// The Windows build writes redirected output in code page 866 with CR LF
// line breaks, and Wine shows its console on a terminal in escape
// sequences of its own.  The harness hands tests the output in the POSIX
// build's form, so one expectation serves both where the programs agree;
// `raw_output` keeps the bytes as they came.
#ifndef KIRTRAN_TESTS_HARNESS_H_
#define KIRTRAN_TESTS_HARNESS_H_

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "codec.h"

struct RunRequest {
  std::vector<std::string> args;
  std::string input;  // what standard input holds; it ends after this
  // Variables to set ("NAME", "value"); a value of nullptr unsets.
  std::vector<std::pair<std::string, const char*>> env;
  bool terminal = false;      // run in a pseudo-terminal, not in pipes
  long file_size_limit = -1;  // bytes a file may grow to, SIGXFSZ ignored
  // Words in front of the command, for instance a tracer: "strace", "-f".
  std::vector<std::string> prefix;
  // Another program to run than the one under test, when not empty.
  std::string program;
  // A run still going after this long counts as hung and is killed.
  int timeout_ms = 60000;
};

struct RunResult {
  int exit_code = -1;      // as a script sees it, or -1 if killed
  int signal = 0;          // the signal that ended it, if any
  bool hung = false;       // killed by us after the timeout
  std::string output;      // standard output and, in a terminal, everything
  std::string raw_output;  // the same as the program wrote it
  std::string errors;      // standard error, outside a terminal
};

// Whether the program under test is the Windows build: KIRTRAN_PLATFORM
// is "windows", or KIRTRAN_PROGRAM ends in ".exe".
bool windows_program();

// The exit code of a Windows program ended by Ctrl-C (STATUS_CONTROL_C_EXIT),
// as a Unix parent sees it.
const int kControlCExitCode = 0xC000013A & 0xFF;

// Outside a terminal the program runs in a session of its own, its
// standard error a pipe of ours: nothing it starts can reach the terminal
// the tests run on (Wine attaches a console to any terminal it finds, and
// that console outlives a killed program).
struct Process {
  pid_t pid = -1;   // also its process group, which a hung run loses whole
  int input = -1;   // our end of its standard input
  int output = -1;  // our end of its standard output
  int errors = -1;  // our end of its standard error, outside a terminal
  bool terminal = false;
  long long deadline_ms = 0;  // on the monotonic clock
  std::string seen;           // output read so far
  std::string errors_seen;
};

Process start_program(const RunRequest& request);

// Reads output until `marker` has appeared; false if the output ended.
bool wait_for_output(Process* process, const std::string& marker);

void send_input(Process* process, const std::string& bytes);

// Ends the input, reads the rest of the output and waits for the end.
RunResult finish_program(Process* process);

RunResult run_program(const RunRequest& request);

// The command line that runs the program, for messages.
std::vector<std::string> program_command();

// False when the program runs through KIRTRAN_RUNNER (for instance under
// Wine): what POSIX signals, FIFOs and /proc do to it is then not ours.
bool runs_natively();

// What the program wrote, in the POSIX build's form (see above).
std::string normalised_output(const std::string& seen, bool terminal);

// Removes the escape sequences a terminal gets, leaving the text.
std::string strip_escapes(const std::string& output);

// Drops each colour change that repeats the colour already set: Wine's
// console sends none for those.
std::string without_repeated_colours(const std::string& output);

// ---------------------------------------------------- shared by the suites

// One plain run in pipes: these arguments, this standard input.
RunResult run(std::vector<std::string> args, std::string input = "",
              int timeout_ms = 60000);

// The program the strace suites watch: a build without sanitizers, linked
// statically, so every file call is its own.  KIRTRAN_PLAIN_PROGRAM may
// name another.
std::string plain_program();

// Whether strace can trace a program here (ptrace may be forbidden).
bool strace_works();

// Words in front of a command that run it as a user without privileges
// (nobody), so that permissions mean what they mean to most users; none
// when we are such a user already.  Empty `*why_not` when it can be done.
std::vector<std::string> as_plain_user(std::string* why_not);

// "Привет, мир!" in 866 and in 1251, a line for texts of any size.
// Inline, so that constants of the suites made from them find them made.
inline const std::string kLine866 =
    "\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0!\r\n";
inline const std::string kLine1251 =
    "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!\r\n";

#endif  // KIRTRAN_TESTS_HARNESS_H_
