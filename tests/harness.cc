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

bool runs_natively() {
  const char* runner = getenv("KIRTRAN_RUNNER");
  return runner == nullptr || *runner == '\0';
}

namespace {

[[noreturn]] void exec_in_child(const RunRequest& request) {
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

// Reads what is there within `timeout_ms`; false at the end of output.
bool read_some(Process* process, int timeout_ms) {
  struct pollfd fd = {process->output, POLLIN, 0};
  int ready = poll(&fd, 1, timeout_ms);
  if (ready <= 0)
    return ready == 0;
  char buffer[4096];
  ssize_t n = read(process->output, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR)
    return true;
  if (n <= 0)
    return false;  // a pseudo-terminal ends with EIO
  process->seen.append(buffer, static_cast<size_t>(n));
  return true;
}

long long now_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

Process start_program(const RunRequest& request) {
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
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
      abort();
    pid_t pid = fork();
    if (pid == 0) {
      // A group of its own, so that a hung run goes with all it started.
      setpgid(0, 0);
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      exec_in_child(request);
    }
    close(in[0]);
    close(out[1]);
    process.pid = pid;
    process.input = in[1];
    process.output = out[0];
  }
  send_input(&process, request.input);
  return process;
}

bool wait_for_output(Process* process, const std::string& marker) {
  for (int waited = 0; waited < 300; ++waited) {
    if (process->seen.find(marker) != std::string::npos)
      return true;
    if (!read_some(process, 100))
      return process->seen.find(marker) != std::string::npos;
  }
  return false;
}

void send_input(Process* process, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(process->input, bytes.data() + done, bytes.size() - done);
    if (n <= 0)
      return;
    done += static_cast<size_t>(n);
  }
}

RunResult finish_program(Process* process) {
  signal(SIGPIPE, SIG_IGN);
  if (process->terminal) {
    // End of input on a terminal: the EOF character at the start of a line.
    send_input(process, "\x04");
  } else {
    close(process->input);
  }
  while (now_ms() < process->deadline_ms && read_some(process, 100)) {
  }
  close(process->output);
  RunResult result;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(process->pid, &status, WNOHANG);
    if (done == process->pid || (done < 0 && errno != EINTR))
      break;
    if (done == 0 && now_ms() >= process->deadline_ms) {
      result.hung = true;
      kill(-process->pid, SIGKILL);
      kill(process->pid, SIGKILL);
      while (waitpid(process->pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    if (done == 0)
      usleep(1000);
  }
  if (WIFEXITED(status))
    result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  result.output = process->seen;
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
