#include "harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

std::vector<std::string> program_command() {
  std::vector<std::string> command;
  if (const char* runner = getenv("KIRTRAN_RUNNER")) {
    std::istringstream words(runner);
    std::string word;
    while (words >> word)
      command.push_back(word);
  }
  const char* program = getenv("KIRTRAN_PROGRAM");
  command.push_back(program && *program ? program : KIRTRAN_PROGRAM);
  return command;
}

bool windows_program() {
  const char* platform = getenv("KIRTRAN_PLATFORM");
  if (platform != nullptr && *platform != '\0')
    return std::string(platform) == "windows";
  const std::string program = program_command().back();
  return program.size() > 4 &&
         program.compare(program.size() - 4, 4, ".exe") == 0;
}

bool runs_natively() {
  const char* runner = getenv("KIRTRAN_RUNNER");
  return runner == nullptr || *runner == '\0';
}

namespace {

std::string without_carriage_returns(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
      out += text[i];
  }
  return out;
}

// Wine's console on a terminal sends colour changes as the difference
// from what it sent before, fore- and background apart, and hides the
// cursor while it draws.  Rewritten here in the form the POSIX build
// uses on a terminal whose own colours are the console's light gray on
// black: SGR 0 for those, else the foreground and a background that
// differs.
std::string posix_form_of_wine_terminal(const std::string& raw) {
  std::string out;
  std::string fg, bg;  // empty: the terminal's own
  std::string shown = "\x1b[0m";
  bool pending = false;
  auto flush = [&]() {
    if (!pending)
      return;
    pending = false;
    std::string sgr;
    if (fg.empty() && bg.empty())
      sgr = "\x1b[0m";
    else
      sgr = "\x1b[0;" + (fg.empty() ? "37" : fg) +
            (bg.empty() ? "" : ";" + bg) + "m";
    if (sgr != shown)
      out += sgr;
    shown = sgr;
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\x1b' || i + 1 >= raw.size() || raw[i + 1] != '[') {
      flush();
      out += raw[i];
      continue;
    }
    size_t end = i + 2;
    while (end < raw.size() && !(raw[end] >= '@' && raw[end] <= '~'))
      ++end;
    if (end >= raw.size())
      break;
    std::string parameters = raw.substr(i + 2, end - i - 2);
    if (raw[end] == 'm') {
      std::istringstream codes(parameters);
      std::string code;
      if (parameters.empty())
        fg.clear(), bg.clear();
      while (std::getline(codes, code, ';')) {
        int n = atoi(code.c_str());
        if (n == 0)
          fg.clear(), bg.clear();
        else if (n == 39)
          fg.clear();
        else if (n == 49)
          bg.clear();
        else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97))
          fg = code;
        else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107))
          bg = code;
      }
      pending = true;
    } else if (parameters != "?25") {
      flush();
      out += raw.substr(i, end - i + 1);
    }
    i = end;
  }
  flush();
  return without_carriage_returns(out);
}

}  // namespace

std::string normalised_output(const std::string& seen, bool terminal) {
  if (!windows_program())
    return seen;
  if (terminal)
    return posix_form_of_wine_terminal(seen);
  return without_carriage_returns(utf8_from_866(seen));
}

namespace {

[[noreturn]] void exec_in_child(const RunRequest& request) {
  // The program starts as a shell would start it, whatever we ignore.
  signal(SIGPIPE, SIG_DFL);
  for (const auto& [name, value] : request.env) {
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }
  if (request.file_size_limit >= 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max =
        static_cast<rlim_t>(request.file_size_limit);
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
  }
  std::vector<std::string> command = request.prefix;
  if (request.program.empty()) {
    std::vector<std::string> program = program_command();
    command.insert(command.end(), program.begin(), program.end());
  } else {
    command.push_back(request.program);
  }
  command.insert(command.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (std::string& word : command)
    argv.push_back(&word[0]);
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Reads one descriptor that poll found ready; false at its end.
bool drain(int* fd, std::string* into) {
  char buffer[4096];
  ssize_t n = read(*fd, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR)
    return true;
  if (n <= 0) {  // a pseudo-terminal ends with EIO
    close(*fd);
    *fd = -1;
    return false;
  }
  into->append(buffer, static_cast<size_t>(n));
  return true;
}

// Reads what is there within `timeout_ms`; false once the output has
// ended.  Standard error is read on the way, so that a program that
// fills it never blocks.
bool read_some(Process* process, int timeout_ms) {
  struct pollfd fds[2];
  nfds_t count = 0;
  for (int fd : {process->output, process->errors}) {
    if (fd >= 0)
      fds[count++] = {fd, POLLIN, 0};
  }
  if (count == 0) {
    usleep(1000);
    return false;
  }
  int ready = poll(fds, count, timeout_ms);
  if (ready <= 0)
    return process->output >= 0;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0)
      continue;
    if (fds[i].fd == process->output)
      drain(&process->output, &process->seen);
    else
      drain(&process->errors, &process->errors_seen);
  }
  return process->output >= 0;
}

long long now_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A program may end before it reads its input (a failure found first):
// writing to it must then fail with EPIPE, not kill the test binary.
void ignore_broken_pipes() {
  static const bool ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignored;
}

}  // namespace

Process start_program(const RunRequest& request) {
  ignore_broken_pipes();
  Process process;
  process.terminal = request.terminal;
  process.deadline_ms = now_ms() + request.timeout_ms;
  if (request.terminal) {
    // Raw bytes both ways: no echo of what we type, no CR added to LF.
    struct termios modes;
    memset(&modes, 0, sizeof modes);
    cfmakeraw(&modes);
    modes.c_lflag |= ICANON;
    modes.c_cc[VEOF] = 4;
    modes.c_cc[VMIN] = 1;
    struct winsize size = {25, 80, 0, 0};
    int master;
    pid_t pid = forkpty(&master, nullptr, &modes, &size);
    if (pid == 0)
      exec_in_child(request);
    process.pid = pid;
    process.input = process.output = master;
  } else {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
      abort();
    pid_t pid = fork();
    if (pid == 0) {
      // A session of its own: no controlling terminal, and a group that a
      // hung run goes with whole, with all it started.
      setsid();
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        close(fd);
      exec_in_child(request);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    process.pid = pid;
    process.input = in[1];
    process.output = out[0];
    process.errors = err[0];
  }
  send_input(&process, request.input);
  return process;
}

bool wait_for_output(Process* process, const std::string& marker) {
  auto seen = [process, &marker] {
    return normalised_output(process->seen, process->terminal).find(marker) !=
           std::string::npos;
  };
  for (int waited = 0; waited < 300; ++waited) {
    if (seen())
      return true;
    if (!read_some(process, 100))
      return seen();
  }
  return false;
}

void send_input(Process* process, const std::string& typed) {
  std::string bytes = typed;
  // A console's Enter key sends CR.
  if (process->terminal && windows_program()) {
    for (char& c : bytes) {
      if (c == '\n')
        c = '\r';
    }
  }
  // A closed pipe (EPIPE) means the program did not read the rest.
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(process->input, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    done += static_cast<size_t>(n);
  }
}

namespace {

// What may still come once the program has ended: the rest of what it
// wrote.  Only another process that holds the pipes (under Wine, a
// console left behind by a killed program) keeps them open longer, and
// the run's result does not wait for that.
const long long kAfterTheEndMs = 2000;

bool reap(Process* process, int* status) {
  for (;;) {
    pid_t done = waitpid(process->pid, status, WNOHANG);
    if (done == process->pid)
      return true;
    if (done < 0 && errno == EINTR)
      continue;
    return done < 0;
  }
}

}  // namespace

RunResult finish_program(Process* process) {
  if (process->terminal) {
    // End of input on a terminal: the EOF character at the start of a
    // line; a console's is Ctrl-Z and Enter.
    send_input(process, windows_program() ? "\x1a\n" : "\x04");
  } else {
    close(process->input);
  }
  RunResult result;
  int status = 0;
  bool ended = false;
  long long ended_ms = 0;
  for (;;) {
    bool more = read_some(process, 20);
    if (!ended && reap(process, &status)) {
      ended = true;
      ended_ms = now_ms();
    }
    if (ended && (!more || now_ms() - ended_ms >= kAfterTheEndMs))
      break;
    if (now_ms() >= process->deadline_ms) {
      result.hung = true;
      kill(-process->pid, SIGKILL);
      kill(process->pid, SIGKILL);
      if (!ended)
        while (waitpid(process->pid, &status, 0) < 0 && errno == EINTR) {
        }
      break;
    }
  }
  for (int* fd : {&process->output, &process->errors}) {
    if (*fd >= 0)
      close(*fd);
    *fd = -1;
  }
  if (WIFEXITED(status))
    result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  result.raw_output = process->seen;
  result.output = normalised_output(process->seen, process->terminal);
  result.errors = process->errors_seen;
  // A sanitizer's report, or Wine's complaint, still reaches the log.
  if (!result.errors.empty())
    fprintf(stderr, "%s", result.errors.c_str());
  return result;
}

RunResult run_program(const RunRequest& request) {
  Process process = start_program(request);
  return finish_program(&process);
}

std::string strip_escapes(const std::string& output) {
  std::string text;
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] != '\x1b') {
      text += output[i];
      continue;
    }
    if (i + 1 < output.size() && output[i + 1] == '[') {
      i += 2;
      while (i < output.size() && !(output[i] >= '@' && output[i] <= '~'))
        ++i;
    } else if (i + 1 < output.size() && output[i + 1] == ']') {
      while (i < output.size() && output[i] != '\x07')
        ++i;
    }
  }
  return text;
}

std::string without_repeated_colours(const std::string& output) {
  std::string out, current = "\x1b[0m";
  for (size_t i = 0; i < output.size(); ++i) {
    if (output.compare(i, 2, "\x1b[") == 0) {
      size_t end = output.find('m', i);
      if (end != std::string::npos &&
          output.find_first_not_of("0123456789;", i + 2) == end) {
        std::string sgr = output.substr(i, end - i + 1);
        if (sgr != current)
          out += sgr;
        current = sgr;
        i = end;
        continue;
      }
    }
    out += output[i];
  }
  return out;
}

RunResult run(std::vector<std::string> args, std::string input,
              int timeout_ms) {
  RunRequest request;
  request.args = std::move(args);
  request.input = std::move(input);
  request.timeout_ms = timeout_ms;
  return run_program(request);
}

std::string plain_program() {
  const char* program = getenv("KIRTRAN_PLAIN_PROGRAM");
  if (program != nullptr && *program != '\0')
    return program;
#ifdef KIRTRAN_PLAIN_PROGRAM
  return KIRTRAN_PLAIN_PROGRAM;
#else
  return program_command().back();
#endif
}

bool strace_works() {
  static int works = -1;
  if (works < 0)
    works = system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0;
  return works == 1;
}

std::vector<std::string> as_plain_user(std::string* why_not) {
  why_not->clear();
  if (geteuid() != 0)
    return {};
  if (system("setpriv --version >/dev/null 2>&1") != 0) {
    *why_not = "setpriv (util-linux) is needed to drop root's privileges";
    return {};
  }
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}
