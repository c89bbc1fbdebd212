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
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/platform.h"

namespace platform {

const char kProgramFile[] = "kirtran";
const bool kSlashQuestionIsHelp = false;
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

bool is_terminal(ConsoleHandle console) {
  return isatty(static_cast<int>(console.value)) != 0;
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
  // The terminal's own title goes on its title stack first (xterm's
  // window manipulation 22;0); terminals without one ignore the request.
  if (is_capable_terminal())
    write_console(console, std::string("\x1b[22;0t\x1b]0;") + title + "\x07");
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
    *line += c;
    if (c == '\n')
      break;
  }
  return got_any;
}

namespace {

// Runs `start` in a child with a pipe whose writing end the child holds
// until it runs another program (close on exec): the child writes there
// only when that program could not be run.  True when it could.
template <typename Start>
bool started_program(Start start) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    start(report[1]);
    _exit(127);
  }
  close(report[1]);
  char failed = 0;
  ssize_t n = -1;
  if (pid > 0) {
    // Ends at the program's start (the end closes) or at the failure.
    n = retry([&] { return read(report[0], &failed, 1); });
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(report[0]);
  return pid > 0 && n == 0;
}

void report_failed_start(int report) {
  char failed = 1;
  ssize_t written = write(report, &failed, 1);
  (void)written;
}

}  // namespace

bool start_command_window() {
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
    bool started = started_program([&](int report) {
      sigaction(SIGINT, &old_int, nullptr);
      sigaction(SIGQUIT, &old_quit, nullptr);
      execlp(shell, shell, static_cast<char*>(nullptr));
      report_failed_start(report);
    });
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return started;
  }

  // The window runs the shell when we are gone: one that cannot be run
  // would leave it empty.
  if (strchr(shell, '/') != nullptr && access(shell, X_OK) != 0)
    return false;
  const char* terminal = getenv("TERMINAL");
  if (terminal == nullptr || terminal[0] == '\0')
    terminal = "x-terminal-emulator";
  // The colour script is a constant; the shell's name reaches it as $0, as
  // an argument, never as part of the script.
  static const char kColourThenShell[] =
      "printf '\\033[0;97;44m\\033[H\\033[2J'; exec \"$0\"";
  return started_program([&](int report) {
    // Detached twice over: the window outlives us and leaves no zombie.
    setsid();
    pid_t window = fork();
    if (window < 0)
      report_failed_start(report);
    if (window != 0)
      _exit(0);
    execlp(terminal, terminal, "-e", "/bin/sh", "-c", kColourThenShell, shell,
           static_cast<char*>(nullptr));
    report_failed_start(report);
  });
}

// ------------------------------------------------------------ file system

namespace {

// A call interrupted by a signal is made again: an interrupt is never a
// failure of the file operation itself.
template <typename Call>
auto retry(Call call) -> decltype(call()) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR)
      return result;
  }
}

bool stat_path(const std::string& path, struct stat* st) {
  return retry([&] { return stat(path.c_str(), st); }) == 0;
}

// The path with every link followed; false when one leads nowhere.
bool resolve_links(const std::string& path, std::string* resolved_path) {
  char* resolved;
  do {
    resolved = realpath(path.c_str(), nullptr);
  } while (resolved == nullptr && errno == EINTR);
  if (resolved == nullptr)
    return false;
  *resolved_path = resolved;
  free(resolved);
  return true;
}

// Only these answers mean "nothing there"; EACCES, EIO, ELOOP and the
// rest mean we do not know.
bool is_absence(int error) {
  return error == ENOENT || error == ENOTDIR;
}

const char kAccessAcl[] = "system.posix_acl_access";
const char kDefaultAcl[] = "system.posix_acl_default";

// One extended attribute of `path`; false with errno set when unreadable.
bool read_attribute(const std::string& path, const char* name,
                    std::string* value) {
  for (;;) {
    ssize_t size =
        retry([&] { return getxattr(path.c_str(), name, nullptr, 0); });
    if (size < 0)
      return false;
    value->assign(static_cast<size_t>(size), '\0');
    ssize_t got = retry([&] {
      return getxattr(path.c_str(), name, &(*value)[0], value->size());
    });
    if (got >= 0) {
      value->resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE)  // it grew in between: ask again
      return false;
  }
}

bool list_attributes(const std::string& path, std::string* names) {
  for (;;) {
    ssize_t size = retry([&] { return listxattr(path.c_str(), nullptr, 0); });
    if (size <= 0) {
      names->clear();
      return size == 0;
    }
    names->assign(static_cast<size_t>(size), '\0');
    ssize_t got = retry(
        [&] { return listxattr(path.c_str(), &(*names)[0], names->size()); });
    if (got >= 0) {
      names->resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE)
      return false;
  }
}

// An attribute that may stay behind: labels and capabilities only the
// privileged may set, or a file system that has no room for them.  The
// access list never may: without it the copied mode would hand its
// mask's rights to the owning group.
bool may_leave(const char* name, int error) {
  if (strcmp(name, kAccessAcl) == 0)
    return false;
  return error == EPERM || error == EACCES || error == ENOTSUP;
}

bool copy_attributes(const std::string& model, int fd) {
  std::string names;
  if (!list_attributes(model, &names))
    return errno == ENOTSUP;  // a file system without attributes
  for (size_t at = 0; at < names.size(); at += strlen(&names[at]) + 1) {
    const char* name = &names[at];
    if (*name == '\0')
      continue;
    std::string value;
    if (!read_attribute(model, name, &value)) {
      if (errno == ENODATA || may_leave(name, errno))
        continue;
      return false;
    }
    if (retry([&] {
          return fsetxattr(fd, name, value.data(), value.size(), 0);
        }) != 0 &&
        !may_leave(name, errno))
      return false;
  }
  return true;
}

// A temporary file may have taken an access list from its directory's
// default one; what it ends up with must come from the model only.
bool clear_access_acl(int fd) {
  return retry([&] { return fremovexattr(fd, kAccessAcl); }) == 0 ||
         errno == ENODATA || errno == ENOTSUP;
}

bool change_mode(int fd, mode_t mode) {
  return retry([&] { return fchmod(fd, mode); }) == 0;
}

// The access list layout in an extended attribute: a version word, then
// entries of tag, permissions and id, all little-endian.
const uint32_t kAclVersion = 2;
const uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04,
               kAclGroup = 0x08, kAclMask = 0x10, kAclOther = 0x20;
const size_t kAclHeader = 4, kAclEntry = 8;

uint16_t get16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               static_cast<unsigned char>(s[at + 1]) << 8);
}

void put16(std::string* s, size_t at, unsigned value) {
  (*s)[at] = static_cast<char>(value & 0xFF);
  (*s)[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

bool acl_for_new_file(const std::string& default_acl, unsigned* mode,
                      std::string* access_acl) {
  if (default_acl.size() < kAclHeader ||
      (default_acl.size() - kAclHeader) % kAclEntry != 0 ||
      get16(default_acl, 0) != kAclVersion || get16(default_acl, 2) != 0)
    return false;
  // As the kernel does for a file created in the directory: each owner,
  // group-class and other entry keeps only what the create mode allows,
  // and the mode keeps only what the entries allow.
  std::string acl = default_acl;
  unsigned m = *mode;
  bool extended = false;
  size_t group_class = 0, group_obj = 0;
  for (size_t at = kAclHeader; at < acl.size(); at += kAclEntry) {
    unsigned perm = get16(acl, at + 2);
    switch (get16(acl, at)) {
      case kAclUserObj:
        perm &= (m >> 6) & 7;
        m &= ~0700u | (perm << 6);
        put16(&acl, at + 2, perm);
        break;
      case kAclOther:
        perm &= m & 7;
        m &= ~07u | perm;
        put16(&acl, at + 2, perm);
        break;
      case kAclGroupObj:
        group_obj = at;
        break;
      case kAclMask:
        group_class = at;
        extended = true;
        break;
      case kAclUser:
      case kAclGroup:
        extended = true;
        break;
      default:
        return false;
    }
  }
  size_t group = group_class != 0 ? group_class : group_obj;
  if (group == 0)
    return false;
  unsigned perm = get16(acl, group + 2) & ((m >> 3) & 7);
  put16(&acl, group + 2, perm);
  m &= ~070u | (perm << 3);
  *mode = m;
  if (extended)
    *access_acl = acl;
  else
    access_acl->clear();
  return true;
}

PathKind path_kind(const std::string& path) {
  struct stat st;
  if (!stat_path(path, &st))
    return is_absence(errno) ? PathKind::Missing : PathKind::Unknown;
  return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
}

TargetInfo target_info(const std::string& path) {
  TargetInfo info = {PathKind::Unknown, false, false, path};
  struct stat st;
  if (retry([&] { return lstat(path.c_str(), &st); }) != 0) {
    if (is_absence(errno))
      info.kind = PathKind::Missing;
    return info;
  }
  if (S_ISLNK(st.st_mode)) {
    // A link that leads nowhere or in a loop stays Unknown: writing a file
    // in its place would break the link, writing through it could create
    // a file where the user never looked.
    if (!resolve_links(path, &info.path) || !stat_path(info.path, &st))
      return info;
  }
  info.kind = S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
  info.regular = S_ISREG(st.st_mode);
  // No write bit at all is the read-only mark, also for root, who could
  // write anyway; a file others may write but we may not is no better.
  info.read_only = (st.st_mode & 0222) == 0 ||
                   retry([&] { return access(info.path.c_str(), W_OK); }) != 0;
  return info;
}

std::string final_place(const std::string& path) {
  struct stat st;
  if (retry([&] { return lstat(path.c_str(), &st); }) != 0 ||
      !S_ISLNK(st.st_mode))
    return path;
  std::string place;
  return resolve_links(path, &place) ? place : path;
}

bool open_for_reading(const std::string& path, FileHandle* file) {
  // Without O_NONBLOCK a FIFO with no writer would block the open for ever.
  int fd = retry([&] {
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  });
  if (fd < 0)
    return false;
  struct stat st;
  if (retry([&] { return fstat(fd, &st); }) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  // The kernel's files in /proc and /sys call themselves empty and still
  // give text: a file of size 0 that gives a byte is no plain file either.
  if (st.st_size == 0) {
    char byte;
    if (retry([&] { return read(fd, &byte, 1); }) != 0) {
      close(fd);
      return false;
    }
  }
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  *file = fd;
  return true;
}

bool file_size(FileHandle file, uint64_t* size) {
  struct stat st;
  if (retry([&] { return fstat(static_cast<int>(file), &st); }) != 0 ||
      st.st_size < 0)
    return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

CreateResult create_new_file(const std::string& path, FileHandle* file) {
  int fd = retry([&] {
    return open(path.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  });
  if (fd >= 0) {
    *file = fd;
    return CreateResult::Created;
  }
  return errno == EEXIST ? CreateResult::NameTaken : CreateResult::Failed;
}

int64_t read_file(FileHandle file, void* buffer, size_t size) {
  return retry([&] { return read(static_cast<int>(file), buffer, size); });
}

bool write_file(FileHandle file, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = retry([&] { return write(static_cast<int>(file), p, size); });
    if (n <= 0)
      return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool flush_to_disk(FileHandle file) {
  return retry([&] { return fsync(static_cast<int>(file)); }) == 0;
}

namespace {

// A directory we may write into but not read (mode 0733, a drop box)
// cannot be opened to flush it; flushing the whole file system, reached
// through the file just renamed there, puts its entries on the disk too.
bool flush_file_system_of(const std::string& entry) {
  int fd = retry([&] {
    return open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  });
  if (fd < 0 && errno == EACCES)
    fd = retry([&] {
      return open(entry.c_str(),
                  O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
  if (fd < 0)
    return false;
  bool ok = retry([&] { return syncfs(fd); }) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool flush_directory(const std::string& path, const std::string& entry) {
  int fd = retry(
      [&] { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0)
    return errno == EACCES && flush_file_system_of(entry);
  // EINVAL: a file system that keeps no separate directory flush (procfs,
  // some shared folders of virtual machines); its renames are as durable
  // as it makes them, and refusing every run there would help no one.
  bool ok = retry([&] { return fsync(fd); }) == 0 || errno == EINVAL;
  close(fd);
  return ok;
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
  return retry([&] { return unlink(path.c_str()); }) == 0;
}

bool copy_permissions(FileHandle file, const std::string& model) {
  struct stat st;
  if (!stat_path(model, &st))
    return false;
  int fd = static_cast<int>(file);
  // The owner first: changing it clears set-user-ID bits that fchmod sets.
  // Only root may give a file away, and must: a file of root's in the
  // place of a user's 0600 file would lock the user out.  Anyone else
  // keeps their own, with the old group where they may.
  if (retry([&] { return fchown(fd, st.st_uid, st.st_gid); }) != 0) {
    if (geteuid() == 0)
      return false;
    (void)retry([&] { return fchown(fd, static_cast<uid_t>(-1), st.st_gid); });
  }
  return clear_access_acl(fd) && copy_attributes(model, fd) &&
         change_mode(fd, st.st_mode & 07777);
}

bool set_default_permissions(FileHandle file, const std::string& directory) {
  int fd = static_cast<int>(file);
  if (!clear_access_acl(fd))
    return false;
  std::string default_acl;
  if (!read_attribute(directory, kDefaultAcl, &default_acl)) {
    if (errno != ENODATA && errno != ENOTSUP)
      return false;
    mode_t mask = umask(0);
    umask(mask);
    return change_mode(fd, 0666 & ~mask);
  }
  // A directory with a default access list: the umask does not apply.
  unsigned mode = 0666;
  std::string access_acl;
  if (!acl_for_new_file(default_acl, &mode, &access_acl))
    return false;
  if (!access_acl.empty() && retry([&] {
                               return fsetxattr(fd, kAccessAcl,
                                                access_acl.data(),
                                                access_acl.size(), 0);
                             }) != 0)
    return false;
  return change_mode(fd, mode);
}

bool rename_over(const std::string& from, const std::string& to) {
  return retry([&] { return rename(from.c_str(), to.c_str()); }) == 0;
}

// ------------------------------------------------------------- interrupts

namespace {

// Read by the signal handler, so only plain storage: two fixed name slots.
const int kGuardSlots = 2;
const size_t kGuardNameSize = 4096;
char g_guarded[kGuardSlots][kGuardNameSize];
volatile sig_atomic_t g_guard_used[kGuardSlots];
volatile sig_atomic_t g_restore_colours;
volatile sig_atomic_t g_restore_title;  // the help screen pushed the title

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void on_interrupt(int signal_number) {
  for (int i = 0; i < kGuardSlots; ++i) {
    if (g_guard_used[i])
      unlink(g_guarded[i]);
  }
  if (g_restore_colours) {
    static const char kReset[] = "\x1b[0m";
    write_all(STDOUT_FILENO, kReset, sizeof kReset - 1);
  }
  if (g_restore_title) {
    static const char kPopTitle[] = "\x1b[23;0t";
    write_all(STDOUT_FILENO, kPopTitle, sizeof kPopTitle - 1);
  }
  if (g_restore_colours || g_restore_title)
    write_all(STDOUT_FILENO, "\n", 1);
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

void guard_help_screen(ConsoleHandle, bool colours) {
  install_interrupt_cleanup(colours);
  g_restore_title = is_capable_terminal();
}

void hand_back_terminal(ConsoleHandle console, bool colours) {
  g_restore_title = 0;
  if (!is_capable_terminal())
    return;
  write_console(console, colours ? "\x1b[0m\x1b[23;0t" : "\x1b[23;0t");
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
