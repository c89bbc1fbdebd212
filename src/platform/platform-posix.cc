// The platform layer on POSIX systems: terminals with ANSI escape sequences,
// file descriptors and signals.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // sync_file_range
#endif
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/platform.h"

namespace platform {

const char kProgramFile[] = "kirtran";
const char kPathSeparators[] = "/";

namespace {

// True when fd 1 is a terminal that understands escape sequences.
bool is_capable_terminal() {
  if (!isatty(STDOUT_FILENO))
    return false;
  const char* term = getenv("TERM");
  return term == nullptr || strcmp(term, "dumb") != 0;
}

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// The console's nibble order (blue 1, green 2, red 4) and ANSI's (red 1,
// green 2, blue 4) differ only in bits 0 and 2.
unsigned swap_red_blue(unsigned colour) {
  return (colour & 0xA) | ((colour & 1) << 2) | ((colour & 4) >> 2);
}

bool parse_colour_number(const char* text, size_t size, unsigned* colour) {
  if (size == 0 || size > 2)
    return false;
  unsigned value = 0;
  for (size_t i = 0; i < size; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (value > 15)
    return false;
  *colour = value;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- console

ConsoleHandle std_output_handle() {
  return ConsoleHandle{STDOUT_FILENO};
}

bool colours_available(ConsoleHandle) {
  if (!is_capable_terminal())
    return false;
  const char* no_colour = getenv("NO_COLOR");
  return no_colour == nullptr || no_colour[0] == '\0';
}

unsigned attributes_from_colorfgbg(const char* value) {
  const unsigned kLightGrayOnBlack = 0x07;
  if (value == nullptr)
    return kLightGrayOnBlack;
  // rxvt also writes "fg;default;bg": the first and last fields count.
  const char* first_end = strchr(value, ';');
  const char* last = strrchr(value, ';');
  if (first_end == nullptr)
    return kLightGrayOnBlack;
  unsigned fg, bg;
  if (!parse_colour_number(value, static_cast<size_t>(first_end - value),
                           &fg) ||
      !parse_colour_number(last + 1, strlen(last + 1), &bg))
    return kLightGrayOnBlack;
  return (swap_red_blue(bg) << 4) | swap_red_blue(fg);
}

unsigned read_attributes(ConsoleHandle) {
  return attributes_from_colorfgbg(getenv("COLORFGBG"));
}

std::string ansi_attribute(unsigned word, unsigned base) {
  if ((word & 0xFF) == (base & 0xFF))
    return "\x1b[0m";
  unsigned fg = word & 0xF;
  unsigned bg = (word >> 4) & 0xF;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string((fg & 8 ? 90 : 30) + swap_red_blue(fg & 7));
  if (bg != ((base >> 4) & 0xF)) {
    sgr += ';';
    sgr += std::to_string((bg & 8 ? 100 : 40) + swap_red_blue(bg & 7));
  }
  return sgr + "m";
}

void set_attribute(ConsoleHandle console, unsigned word) {
  write_console(console, ansi_attribute(word, read_attributes(console)));
}

void write_console(ConsoleHandle console, const std::string& bytes) {
  // Written straight to the descriptor: nothing waits in a buffer, so text
  // and escape sequences arrive in the order they were made.
  write_all(static_cast<int>(console.value), bytes.data(), bytes.size());
}

void clear_screen(ConsoleHandle console) {
  // Erasing fills with the current background, so the screen takes the
  // colour just set.  A pipe gets nothing: it has no screen.
  if (is_capable_terminal())
    write_console(console, "\x1b[H\x1b[2J");
}

void set_title(ConsoleHandle console, const char* title) {
  if (is_capable_terminal())
    write_console(console, std::string("\x1b]0;") + title + "\x07");
}

bool read_line(std::string* line) {
  line->clear();
  bool got_any = false;
  char c;
  for (;;) {
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    got_any = true;
    if (c == '\n')
      break;
    *line += c;
  }
  // A script written on Windows sends CR LF: the CR belongs to the break.
  if (!line->empty() && line->back() == '\r')
    line->pop_back();
  return got_any;
}

void start_command_window() {
  const char* shell = getenv("SHELL");
  if (shell == nullptr || shell[0] == '\0')
    shell = "/bin/sh";
  const char* display = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  bool graphical =
      (display && display[0] != '\0') || (wayland && wayland[0] != '\0');

  if (!graphical) {
    // A new shell in this terminal; the screen already shows bright white
    // on blue.  Like system(), let the shell alone have Ctrl-C while it runs.
    struct sigaction ignore = {}, old_int = {}, old_quit = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    pid_t pid = fork();
    if (pid == 0) {
      sigaction(SIGINT, &old_int, nullptr);
      sigaction(SIGQUIT, &old_quit, nullptr);
      execlp(shell, shell, static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid > 0) {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return;
  }

  const char* terminal = getenv("TERMINAL");
  if (terminal == nullptr || terminal[0] == '\0')
    terminal = "x-terminal-emulator";
  // The colour script is a constant; the shell's name reaches it as $0, as
  // an argument, never as part of the script.
  static const char kColourThenShell[] =
      "printf '\\033[0;97;44m\\033[H\\033[2J'; exec \"$0\"";
  pid_t pid = fork();
  if (pid == 0) {
    // Detached twice over: the window outlives us and leaves no zombie.
    setsid();
    if (fork() != 0)
      _exit(0);
    execlp(terminal, terminal, "-e", "/bin/sh", "-c", kColourThenShell, shell,
           static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// ------------------------------------------------------------ file system

PathKind path_kind(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return PathKind::Missing;
  return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
}

TargetInfo target_info(const std::string& path) {
  TargetInfo info = {PathKind::Missing, false, false};
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return info;
  info.kind = S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
  info.regular = S_ISREG(st.st_mode);
  // No write bit at all is the read-only mark, also for root, who could
  // write anyway; a file others may write but we may not is no better.
  info.read_only = (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0;
  return info;
}

std::string resolve_links(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr)
    return path;
  std::string result = resolved;
  free(resolved);
  return result;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

bool open_for_reading(const std::string& path, FileHandle* file) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return false;
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  *file = fd;
  return true;
}

bool file_size(FileHandle file, uint64_t* size) {
  struct stat st;
  if (fstat(static_cast<int>(file), &st) != 0 || st.st_size < 0)
    return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

CreateResult create_new_file(const std::string& path, FileHandle* file) {
  int fd;
  do {
    fd = open(path.c_str(),
              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    *file = fd;
    return CreateResult::Created;
  }
  return errno == EEXIST ? CreateResult::NameTaken : CreateResult::Failed;
}

int64_t read_file(FileHandle file, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = read(static_cast<int>(file), buffer, size);
    if (n < 0 && errno == EINTR)
      continue;
    return n;
  }
}

bool write_file(FileHandle file, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(static_cast<int>(file), p, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool flush_to_disk(FileHandle file) {
  return fsync(static_cast<int>(file)) == 0;
}

void start_writeback(FileHandle file, uint64_t offset, uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  sync_file_range(static_cast<int>(file), static_cast<off_t>(offset),
                  static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
  (void)offset;
  (void)length;
#endif
}

bool close_file(FileHandle file) {
  // After EINTR the descriptor is gone on Linux: retrying could close
  // another one.
  return close(static_cast<int>(file)) == 0 || errno == EINTR;
}

bool remove_file(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

bool copy_permissions(FileHandle file, const std::string& model) {
  struct stat st;
  if (stat(model.c_str(), &st) != 0)
    return false;
  int fd = static_cast<int>(file);
  // The owner first: changing it clears set-user-ID bits that fchmod sets.
  // Only root may give a file away; anyone else keeps their own.
  if (fchown(fd, st.st_uid, st.st_gid) != 0)
    (void)!fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  return fchmod(fd, st.st_mode & 07777) == 0;
}

bool set_default_permissions(FileHandle file) {
  mode_t mask = umask(0);
  umask(mask);
  return fchmod(static_cast<int>(file), 0666 & ~mask) == 0;
}

RenameResult rename_over(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0)
    return RenameResult::Done;
  return errno == EXDEV ? RenameResult::OtherDevice : RenameResult::Failed;
}

// ------------------------------------------------------------- interrupts

namespace {

// Read by the signal handler, so only plain storage: two fixed name slots.
const int kGuardSlots = 2;
const size_t kGuardNameSize = 4096;
char g_guarded[kGuardSlots][kGuardNameSize];
volatile sig_atomic_t g_guard_used[kGuardSlots];
volatile sig_atomic_t g_restore_colours;

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_interrupt(int signal_number) {
  for (int i = 0; i < kGuardSlots; ++i) {
    if (g_guard_used[i])
      unlink(g_guarded[i]);
  }
  if (g_restore_colours) {
    static const char kReset[] = "\x1b[0m\n";
    write_all(STDOUT_FILENO, kReset, sizeof kReset - 1);
  }
  // End as the signal would have ended us, so a calling script sees it.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void mask_cleanup_signals(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kCleanupSignals)
    sigaddset(&set, s);
  pthread_sigmask(how, &set, nullptr);
}

}  // namespace

void install_interrupt_cleanup(bool colours) {
  g_restore_colours = colours;
  struct sigaction action = {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (int s : kCleanupSignals)
    sigaddset(&action.sa_mask, s);
  for (int s : kCleanupSignals) {
    // A signal ignored by whoever started us stays ignored (nohup).
    struct sigaction old;
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    sigaction(s, &action, nullptr);
  }
  // A reader that went away must not kill us halfway through a file: the
  // messages are lost, the file job still finishes.
  signal(SIGPIPE, SIG_IGN);
}

void guard_file(const std::string& path) {
  if (path.size() >= kGuardNameSize)
    return;
  for (int i = 0; i < kGuardSlots; ++i) {
    if (!g_guard_used[i]) {
      memcpy(g_guarded[i], path.c_str(), path.size() + 1);
      // The handler may look at the slot as soon as it is marked used.
      std::atomic_signal_fence(std::memory_order_seq_cst);
      g_guard_used[i] = 1;
      return;
    }
  }
}

void unguard_file(const std::string& path) {
  for (int i = 0; i < kGuardSlots; ++i) {
    if (g_guard_used[i] && path == g_guarded[i])
      g_guard_used[i] = 0;
  }
}

void hold_interrupts() {
  mask_cleanup_signals(SIG_BLOCK);
}

void release_interrupts() {
  mask_cleanup_signals(SIG_UNBLOCK);
}

// ------------------------------------------------------------------- time

uint64_t tick_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u +
         static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

unsigned random_seed() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<unsigned>(now.tv_sec) ^
         static_cast<unsigned>(now.tv_nsec) ^
         (static_cast<unsigned>(getpid()) << 16);
}

}  // namespace platform
