// Every system call of a recoding run that can fail, failed in turn with
// strace, in each way a run can go.  Whatever fails, the run must end in
// success with the exact report, in the user's refusal, or in a failure
// with its exact message; the files must be as they were unless it
// reported success; no temporary file may stay behind; an interrupted call
// (EINTR) must change nothing at all; and no existing file may be replaced
// by data that was not flushed to the disk first.
//
// The program run here is built without sanitizers and linked statically:
// every file call in the trace is then the program's own.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "expected_text.h"
#include "file_systems.h"
#include "harness.h"
#include "strace_log.h"
#include "temp_dir.h"

namespace {

// Outcomes of a run: success, the user's refusal, or a failure code.
const int kSucceeded = 0;
const int kRefusal = 1;

const char kAclName[] = "system.posix_acl_access";

const std::string kOldOutput = "old output\r\n";

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dir_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool is_temp_name(const std::string& path) {
  std::string name = base_name(path);
  if (name.size() != 11 || name.compare(0, 3, "ktr") != 0 ||
      name.compare(7, 4, ".tmp") != 0)
    return false;
  return std::all_of(name.begin() + 3, name.begin() + 7,
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/')
    return path;
  char* cwd = getcwd(nullptr, 0);
  std::string result = std::string(cwd) + "/" + path;
  free(cwd);
  return result;
}

// Every name under `dir`, with the subdirectories' contents as "sub/name".
std::set<std::string> tree(const std::string& dir, const std::string& at = "") {
  std::set<std::string> names;
  DIR* d = opendir((at.empty() ? dir : dir + "/" + at).c_str());
  while (dirent* entry = d ? readdir(d) : nullptr) {
    std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    std::string relative = at.empty() ? name : at + "/" + name;
    names.insert(relative);
    struct stat st;
    if (lstat((dir + "/" + relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      for (const std::string& inner : tree(dir, relative))
        names.insert(inner);
  }
  if (d)
    closedir(d);
  return names;
}

void clear_directory(const std::string& dir) {
  std::set<std::string> names = tree(dir);
  // Deepest first, so that directories are empty when they go.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    std::string path = dir + "/" + *it;
    if (unlink(path.c_str()) != 0)
      rmdir(path.c_str());
  }
}

// What a file is, as far as a replacement may change it.
struct FileState {
  bool exists = false;
  bool link = false;
  std::string target;  // of a link
  std::string bytes;
  mode_t mode = 0;
  std::string acl;  // the access ACL's raw bytes, empty without one

  bool operator==(const FileState& other) const {
    return exists == other.exists && link == other.link &&
           target == other.target && bytes == other.bytes &&
           mode == other.mode && acl == other.acl;
  }
};

FileState state_of(const std::string& path) {
  FileState state;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return state;
  state.exists = true;
  if (S_ISLNK(st.st_mode)) {
    state.link = true;
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    state.target.assign(target, n > 0 ? static_cast<size_t>(n) : 0);
    return state;
  }
  state.mode = st.st_mode & 07777;
  state.bytes = read_file(path);
  char acl[1024];
  ssize_t n = getxattr(path.c_str(), kAclName, acl, sizeof acl);
  if (n > 0)
    state.acl.assign(acl, static_cast<size_t>(n));
  return state;
}

std::string describe(const FileState& state) {
  if (!state.exists)
    return "missing";
  if (state.link)
    return "a link to " + state.target;
  char mode[8];
  snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(state.mode));
  return std::to_string(state.bytes.size()) + " bytes starting \"" +
         state.bytes.substr(0, 12) + "\", mode " + mode +
         (state.acl.empty() ? "" : ", with an ACL");
}

// ------------------------------------------------------------ scenarios

struct Scenario {
  std::string title;
  bool off = false;
  std::string input_arg, output_arg;  // the same string for a run in place
  std::string reply;
  std::string input_file, output_file;  // the files behind them
  bool output_exists = true;
  std::string link;  // a link to input_file, when not empty
  bool acl = false;  // the files give a named user a right of their own
  size_t lines = 10240;
  // Calls tried only at their first two and last two occurrences.
  std::set<std::string> sampled;

  std::vector<std::string> args() const {
    std::vector<std::string> args;
    if (off)
      args.push_back("/off");
    args.push_back(input_arg);
    if (output_arg != input_arg)
      args.push_back(output_arg);
    return args;
  }
  bool in_place() const { return input_file == output_file; }
  bool asks() const { return !off && output_exists; }
  int clean_outcome() const {
    return asks() && reply.compare(0, 1, "n") == 0 ? kRefusal : kSucceeded;
  }
};

// A line of the table of scenarios below.
struct ScenarioRow {
  const char* name;   // of the test
  const char* title;  // in its report
  const char* command_line;
  const char* reply = "";
  bool output_exists = true;
  // For a run through a link named on the command line: the file it
  // leads to.
  const char* link_target = "";
  bool acl = false;
  size_t lines = 10240;
  bool sampled = false;  // reads and writes tried at both ends only
};

void PrintTo(const ScenarioRow& row, std::ostream* out) {
  *out << row.title;
}

Scenario scenario_from(const ScenarioRow& row) {
  Scenario s;
  s.title = row.title;
  std::istringstream words(row.command_line);
  std::vector<std::string> names;
  for (std::string word; words >> word;) {
    if (word == "/off")
      s.off = true;
    else
      names.push_back(word);
  }
  s.input_arg = names.front();
  s.output_arg = names.back();
  s.input_file = s.input_arg;
  s.output_file = s.output_arg;
  if (*row.link_target != '\0') {
    s.link = s.input_arg;
    s.input_file = s.output_file = row.link_target;
  }
  s.reply = row.reply;
  s.output_exists = row.output_exists;
  s.acl = row.acl;
  s.lines = row.lines;
  if (row.sampled)
    s.sampled = {"read", "write"};
  return s;
}

std::string question(const Scenario& s) {
  return std::string(s.input_arg == s.output_arg
                         ? "Заменить файл \""
                         : "Перезаписать существующий файл \"") +
         s.output_arg + "\"? [Y(да)/N(нет)] ";
}

std::string failure_body(const Scenario& s, int code) {
  const std::string& in = s.input_arg;
  switch (code) {
    case 802:
      return "Файл \"" + in + "\" не найден\n";
    case 803:
      return "Файл \"" + in + "\" пуст\n";
    case 804:
      return "Формат файла \"" + in + "\" не поддерживается\n";
    case 805:
      return "Невозможно открыть файл \"" + in + "\"\n";
    case 806:
      return "Невозможно создать временный файл\n";
    case 807:
      return "Запись во временный файл невозможна\n";
    case 808:
      return "Каталог \"" + dir_name(s.output_arg) + "\" не существует\n";
    case 809:
      return "Нет доступа к файлу \"" + s.output_arg + "\"\n";
  }
  return "(no message for " + std::to_string(code) + ")\n";
}

// The texts a run with this outcome may show, the time shown as "T".
std::vector<std::string> expected_texts(const Scenario& s, int outcome) {
  std::string asked = s.asks() ? question(s) : "";
  if (outcome == kSucceeded) {
    return {framed(asked + kSuccess + (s.off ? kTimeLine : "") +
                   lines_report(base_name(s.output_arg), s.lines))};
  }
  if (outcome == kRefusal)
    return {framed(asked + kRefused), framed(asked + "\n" + kRefused)};
  std::string body = kFailed + failure_body(s, outcome);
  // Only replacing the output can fail after the question.
  if (!asked.empty() && (outcome == 807 || outcome == 809))
    return {framed(body), framed(asked + body)};
  return {framed(body)};
}

std::string outcome_name(int outcome) {
  if (outcome == kSucceeded)
    return "success";
  if (outcome == kRefusal)
    return "refusal";
  return std::to_string(outcome);
}

// -------------------------------------------------- what each call touches

enum class Role {
  Stdin,
  Stdout,
  Input,
  Output,
  InputOutput,
  Temp,       // the temporary file, beside the output
  OutputDir,  // the output's directory, opened to flush it
  Other,
};

struct Trace {
  std::vector<SysCall> calls;
  std::vector<Role> roles;      // of each call's descriptor or path
  std::vector<int> threads;     // 0 for the main thread, then in order
  std::vector<bool> exclusive;  // an open that creates a new file only
};

class Classifier {
 public:
  explicit Classifier(const Scenario& s) : s_(s) {
    resolved_output_ = absolute(s.output_file);
    char* real = realpath(s.output_file.c_str(), nullptr);
    if (real) {
      resolved_output_ = real;
      free(real);
    }
  }

  Role of_path(const std::string& path) const {
    if (is_temp_name(path))
      return Role::Temp;
    bool input = path == s_.input_arg;
    bool output = path == s_.output_arg || path == resolved_output_ ||
                  path == s_.output_file;
    if (input && output)
      return Role::InputOutput;
    if (input)
      return Role::Input;
    if (output)
      return Role::Output;
    return Role::Other;
  }

  const std::string& resolved_output() const { return resolved_output_; }

 private:
  const Scenario& s_;
  std::string resolved_output_;
};

const std::set<std::string> kOpens = {"open", "openat", "openat2", "creat"};

bool uses_descriptor(const SysCall& call) {
  // newfstatat(3, "", ..., AT_EMPTY_PATH) and the like look at the
  // descriptor; with a name they look at the name.
  if (call.first_number() < 0)
    return false;
  return call.strings.empty() || call.strings[0].empty() ||
         kOpens.count(call.name) == 0;
}

Trace analyse(std::vector<SysCall> calls, const Classifier& classify) {
  Trace trace;
  std::map<int, Role> fds = {{0, Role::Stdin}, {1, Role::Stdout}};
  std::map<int, int> thread_of_pid;
  for (const SysCall& call : calls) {
    if (!thread_of_pid.count(call.pid)) {
      int next = static_cast<int>(thread_of_pid.size());
      thread_of_pid[call.pid] = next;
    }
    trace.threads.push_back(thread_of_pid[call.pid]);
    bool exclusive = call.args.find("O_EXCL") != std::string::npos;
    trace.exclusive.push_back(kOpens.count(call.name) && exclusive);
    Role role = Role::Other;
    if (uses_descriptor(call)) {
      auto it = fds.find(static_cast<int>(call.first_number()));
      role = it == fds.end() ? Role::Other : it->second;
    } else if (!call.strings.empty()) {
      role = classify.of_path(call.strings[0]);
    }
    // The only directory the program opens is the output's.
    if (kOpens.count(call.name) &&
        call.args.find("O_DIRECTORY") != std::string::npos)
      role = Role::OutputDir;
    if (kOpens.count(call.name) && !call.failed() && call.returned &&
        call.result >= 0)
      fds[static_cast<int>(call.result)] = role;
    if (call.name == "close")
      fds.erase(static_cast<int>(call.first_number()));
    trace.roles.push_back(role);
  }
  trace.calls = std::move(calls);
  return trace;
}

// ------------------------------------------------------- what may happen

const std::set<std::string> kStatusQueries = {
    "stat", "lstat", "fstat", "newfstatat", "statx", "fstatat64"};
const std::set<std::string> kRenames = {"rename", "renameat", "renameat2"};
const std::set<std::string> kFlushes = {"fsync", "fdatasync"};

// What a fault in one call may lead to: exactly the clean run, or one of
// a set of outcomes (each with its exact text and files).
struct Expect {
  bool clean = false;
  bool output_lost = false;  // a message failed to reach the output
  bool replaced = false;     // a failure that leaves the new text in place
  bool any = false;
  std::set<int> outcomes;
};

Expect exactly_clean() {
  Expect e;
  e.clean = true;
  return e;
}

Expect one_of(std::set<int> outcomes) {
  Expect e;
  e.outcomes = std::move(outcomes);
  return e;
}

Expect anything() {
  Expect e;
  e.any = true;
  return e;
}

// How often the input's descriptor was looked at before call `i`.
int looks_at_input_before(const Trace& trace, size_t i) {
  int looks = 0;
  for (size_t j = 0; j < i; ++j) {
    const SysCall& call = trace.calls[j];
    bool input =
        trace.roles[j] == Role::Input || trace.roles[j] == Role::InputOutput;
    looks += input && kStatusQueries.count(call.name) && uses_descriptor(call);
  }
  return looks;
}

Expect expect_for(const Scenario& s, const Trace& trace, size_t i) {
  const SysCall& call = trace.calls[i];
  Role role = trace.roles[i];
  const std::string& name = call.name;
  const std::string& error = call.error;
  bool temp = role == Role::Temp;
  int clean = s.clean_outcome();
  if (error == "EINTR")
    return exactly_clean();
  // Hints and start-up: nothing depends on them.
  if (name == "clone3" || name == "clone" || name == "ioctl" ||
      name == "fadvise64" || name == "sync_file_range" || name == "getrandom" ||
      (name == "readlink" && !call.strings.empty() &&
       call.strings[0] == "/proc/self/exe"))
    return exactly_clean();
  if (name == "write" && role == Role::Stdout) {
    Expect e = exactly_clean();  // the message is lost, nothing else
    e.output_lost = true;
    return e;
  }
  if (name == "write" && temp)
    return one_of({807});
  if (name == "read") {
    if (role == Role::Stdin)
      return s.asks() ? one_of({kRefusal, clean}) : exactly_clean();
    if (role == Role::Input || role == Role::InputOutput)
      return one_of({805});
  }
  if (kOpens.count(name)) {
    if (error == "EEXIST")
      return exactly_clean();  // another name is tried
    if (role == Role::Temp && trace.exclusive[i])
      return one_of({806});
    if (role == Role::Input || role == Role::InputOutput)
      return one_of({805});
    if (role == Role::Temp)
      return one_of({807, 809});
  }
  if (kStatusQueries.count(name)) {
    // A failed look at the output may be made good by a later one; what
    // the program must never do is act on a guess, which the files, the
    // text and the flush show.
    if (uses_descriptor(call)) {
      // The open's own look at the input (is it a plain file?) fails the
      // open; the next one learns the size, which the text is checked
      // against: without it the text cannot pass.
      if (role == Role::Input || role == Role::InputOutput)
        return one_of({looks_at_input_before(trace, i) == 0 ? 805 : 804});
      if (temp)
        return one_of({clean, 807, 809});
      return anything();
    }
    switch (role) {
      case Role::Input:
        return one_of({802});
      case Role::Output:
        return one_of({clean, 807, 809});
      case Role::InputOutput:
        return one_of({clean, 802, 807, 809});
      default:
        return anything();  // the directories on the way
    }
  }
  // After the rename: the new text stays, but no success is reported.
  if (role == Role::OutputDir) {
    Expect e = exactly_clean();
    if (name == "close")
      return e;
    // A directory that may not be read is made durable through its file
    // system instead.
    e = kOpens.count(name) && error == "EACCES" ? one_of({807, clean})
                                                : one_of({807});
    e.replaced = true;
    return e;
  }
  if (kFlushes.count(name) && temp)
    return one_of({807});
  if (name == "close" && temp) {
    // Closing is also part of throwing a file away: after a refusal, or
    // once the text is in the output's place.
    bool moved = std::any_of(
        trace.calls.begin(), trace.calls.begin() + i, [](const SysCall& c) {
          return kRenames.count(c.name) && c.returned && !c.failed();
        });
    if (clean != kSucceeded || moved)
      return one_of({807, clean});
    return one_of({807});
  }
  if ((name == "fchmod" || name == "fchmodat" || name == "fsetxattr" ||
       name == "setxattr") &&
      temp)
    return one_of({807});
  if (name == "fchown" || name == "fchownat")
    return one_of({clean, 807});  // only root may give files away
  if (name.find("listxattr") != std::string::npos ||
      name.find("getxattr") != std::string::npos)
    return one_of({clean, 807, 809});
  // The temporary file is made beside the output: a rename that fails,
  // even as if across file systems, is never made good by a copy.
  if (kRenames.count(name))
    return one_of({809});
  if (name == "unlink" || name == "unlinkat")
    return exactly_clean();  // only the file it was removing may stay
  // May the output be written?  Not knowing ends the run, unless the user
  // has declined anyway.
  if (name == "access" || name == "faccessat" || name == "faccessat2")
    return clean == kRefusal ? one_of({809, kRefusal}) : one_of({809});
  if (name == "readlink" || name == "readlinkat")
    return one_of({809, clean});  // following the output's links
  return anything();
}

// What the program tried to show: every write to standard output, each
// one once (one interrupted and made again counts once).
std::string attempted_output(const Trace& trace, std::string* shown) {
  std::string attempted;
  for (size_t i = 0; i < trace.calls.size(); ++i) {
    const SysCall& call = trace.calls[i];
    if (call.name != "write" || trace.roles[i] != Role::Stdout ||
        call.strings.empty())
      continue;
    if (!call.failed())
      *shown += call.strings[0];
    if (!(call.injected && call.error == "EINTR"))
      attempted += call.strings[0];
  }
  return attempted;
}

// Every rename of a temporary file, onto an existing file or a new name,
// must take a file whose data was flushed after its last write.
void check_flush_before_rename(const Trace& trace,
                               std::vector<std::string>* problems) {
  std::map<int, std::string> fd_path;
  std::map<std::string, bool> flushed;
  for (size_t i = 0; i < trace.calls.size(); ++i) {
    const SysCall& call = trace.calls[i];
    int fd = static_cast<int>(call.first_number());
    if (kOpens.count(call.name) && call.returned && call.result >= 0 &&
        !call.strings.empty()) {
      fd_path[static_cast<int>(call.result)] = call.strings[0];
      flushed[call.strings[0]] = false;
    } else if (call.name == "write" && fd_path.count(fd)) {
      flushed[fd_path[fd]] = false;
    } else if (kFlushes.count(call.name) && fd_path.count(fd) &&
               !call.failed()) {
      flushed[fd_path[fd]] = true;
    } else if (call.name == "close") {
      fd_path.erase(fd);
    } else if (kRenames.count(call.name) && !call.failed() &&
               call.strings.size() >= 2 && trace.roles[i] == Role::Temp) {
      const std::string& from = call.strings[0];
      if (!flushed[from])
        problems->push_back("renamed " + from + " to " + call.strings[1] +
                            " without flushing it first");
    }
  }
}

// ------------------------------------------------------------ the runs

struct Summary {
  std::map<std::string, std::map<std::string, int>> injected;
  int runs = 0;
  int failed_runs = 0;
  std::map<std::string, int> failed_by_call;
};

Summary& total_summary() {
  static Summary summary;
  return summary;
}

void add(Summary* to, const Summary& from) {
  for (const auto& [name, errors] : from.injected)
    for (const auto& [error, count] : errors)
      to->injected[name][error] += count;
  to->runs += from.runs;
  to->failed_runs += from.failed_runs;
  for (const auto& [name, count] : from.failed_by_call)
    to->failed_by_call[name] += count;
}

void print(const std::string& title, const Summary& summary) {
  std::ostringstream out;
  out << "[faults] " << title << ": " << summary.runs << " runs, "
      << summary.failed_runs << " failed\n";
  for (const auto& [name, errors] : summary.injected) {
    out << "[faults]   " << name << ":";
    for (const auto& [error, count] : errors)
      out << " " << error << " x" << count;
    auto failed = summary.failed_by_call.find(name);
    if (failed != summary.failed_by_call.end())
      out << "  (" << failed->second << " runs failed)";
    out << "\n";
  }
  std::cout << out.str() << std::flush;
}

// The errors each call is failed with, in separate runs; EEXIST is added
// for exclusive creation, where it means "name taken".
const std::map<std::string, std::vector<std::string>> kErrors = {
    {"open", {"EACCES", "EINTR"}},
    {"openat", {"EACCES", "EINTR"}},
    {"creat", {"EACCES", "EINTR"}},
    {"stat", {"EACCES", "EIO", "EINTR"}},
    {"lstat", {"EACCES", "EIO", "EINTR"}},
    {"fstat", {"EACCES", "EIO", "EINTR"}},
    {"newfstatat", {"EACCES", "EIO", "EINTR"}},
    {"statx", {"EACCES", "EIO", "EINTR"}},
    {"read", {"EIO", "EINTR"}},
    {"pread64", {"EIO", "EINTR"}},
    {"write", {"ENOSPC", "EIO", "EINTR"}},
    {"pwrite64", {"ENOSPC", "EIO", "EINTR"}},
    {"fsync", {"EIO", "ENOSPC", "EINTR"}},
    {"fdatasync", {"EIO", "ENOSPC", "EINTR"}},
    {"close", {"ENOSPC", "EINTR"}},
    {"fchmod", {"EPERM", "EINTR"}},
    {"fchmodat", {"EPERM", "EINTR"}},
    {"fchown", {"EPERM", "EINTR"}},
    {"fchownat", {"EPERM", "EINTR"}},
    {"rename", {"EXDEV", "EIO", "EINTR"}},
    {"renameat", {"EXDEV", "EIO", "EINTR"}},
    {"renameat2", {"EXDEV", "EIO", "EINTR"}},
    {"link", {"EIO", "EINTR"}},
    {"linkat", {"EIO", "EINTR"}},
    {"unlink", {"EIO", "EINTR"}},
    {"unlinkat", {"EIO", "EINTR"}},
    {"listxattr", {"EIO", "EINTR"}},
    {"llistxattr", {"EIO", "EINTR"}},
    {"flistxattr", {"EIO", "EINTR"}},
    {"getxattr", {"EIO", "EINTR"}},
    {"lgetxattr", {"EIO", "EINTR"}},
    {"fgetxattr", {"EIO", "EINTR"}},
    {"setxattr", {"EIO", "EINTR"}},
    {"fsetxattr", {"EIO", "EINTR"}},
    {"fremovexattr", {"EIO", "EINTR"}},
    {"sync_file_range", {"EIO", "EINTR"}},
    {"access", {"EACCES", "EINTR"}},
    {"faccessat", {"EACCES", "EINTR"}},
    {"faccessat2", {"EACCES", "EINTR"}},
    {"readlink", {"EIO", "EINTR"}},
    {"readlinkat", {"EIO", "EINTR"}},
    {"ioctl", {"EIO", "EINTR"}},
    {"fcntl", {"EIO", "EINTR"}},
    {"fadvise64", {"EIO"}},
    {"fallocate", {"ENOSPC", "EINTR"}},
    {"ftruncate", {"EIO", "EINTR"}},
    {"copy_file_range", {"ENOSPC", "EIO", "EINTR"}},
    {"sendfile", {"ENOSPC", "EIO", "EINTR"}},
    {"statfs", {"EIO", "EINTR"}},
    {"fstatfs", {"EIO", "EINTR"}},
    {"clone3", {"EAGAIN"}},
    {"clone", {"EAGAIN"}},
};

class FaultTest : public ::testing::TestWithParam<ScenarioRow> {
 protected:
  void SetUp() override {
    umask(022);
    if (!strace_works())
      KIRTRAN_SKIP_OUTSIDE_CI(
          "strace cannot trace a program here (no ptrace?)");
    log_ = dir_.path() + ".log";
    // A named user's right to the files, where the file system keeps ACLs.
    dir_.write("probe", "");
    if (system("setfacl -m u:daemon:rw probe 2>/dev/null") == 0)
      acl_ = state_of("probe").acl;
    unlink("probe");
  }
  void TearDown() override { unlink(log_.c_str()); }

  void make_file(const std::string& path, const std::string& bytes, mode_t mode,
                 bool acl) {
    std::string dir = dir_name(path);
    if (!dir.empty())
      mkdir(dir.c_str(), 0755);
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), mode);
    if (acl)
      setxattr(path.c_str(), kAclName, acl_.data(), acl_.size(), 0);
  }

  void prepare(const Scenario& s) {
    clear_directory(".");
    if (!other_.empty())
      clear_directory(other_);
    make_file(s.input_file, old_text_, 0640, s.acl);
    if (!s.in_place() && s.output_exists)
      make_file(s.output_file, kOldOutput, 0604, s.acl);
    if (!s.link.empty())
      symlink(s.input_file.c_str(), s.link.c_str());
  }

  std::set<std::string> all_names() const {
    std::set<std::string> names = tree(".");
    if (!other_.empty())
      for (const std::string& name : tree(other_))
        names.insert(other_ + "/" + name);
    return names;
  }

  struct Run {
    RunResult result;
    Trace trace;
  };

  Run run_traced(const Scenario& s, const Classifier& classify,
                 const std::string& inject) {
    RunRequest request;
    // Strings are cut to 1024 bytes: messages are shorter, and the file
    // data is not needed.
    request.prefix = {"strace", "-f", "-qq", "-xx", "-s", "1024", "-o", log_};
    if (!inject.empty())
      request.prefix.push_back("--inject=" + inject);
    request.program = plain_program();
    request.args = s.args();
    request.input = s.reply;
    request.timeout_ms = 30000;
    Run run;
    run.result = run_program(request);
    run.trace = analyse(parse_strace_log(read_file(log_)), classify);
    return run;
  }

  // The problems of one run; none when it went as the rules say.
  std::vector<std::string> check_run(const Scenario& s, const Run& run,
                                     const Expect& expect, int clean_outcome,
                                     const std::string& clean_output,
                                     const std::set<std::string>& leftovers) {
    std::vector<std::string> problems;
    const RunResult& r = run.result;
    if (r.hung || r.signal != 0) {
      problems.push_back(
          r.hung ? "hung" : "ended by signal " + std::to_string(r.signal));
      return problems;
    }
    std::string shown;
    std::string attempted = without_time(attempted_output(run.trace, &shown));
    int outcome = -1;
    if (r.exit_code == 0)
      outcome =
          attempted.find(kRefused) != std::string::npos ? kRefusal : kSucceeded;
    else if (r.exit_code >= 802 % 256 && r.exit_code <= 809 % 256)
      outcome = r.exit_code + 768;
    if (outcome < 0) {
      problems.push_back("exit code " + std::to_string(r.exit_code));
      return problems;
    }
    if (expect.clean && outcome != clean_outcome)
      problems.push_back("ended in " + outcome_name(outcome) +
                         ", not as without the fault");
    if (!expect.clean && !expect.any && !expect.outcomes.count(outcome)) {
      std::string allowed;
      for (int o : expect.outcomes)
        allowed += " " + outcome_name(o);
      problems.push_back("ended in " + outcome_name(outcome) +
                         ", expected one of" + allowed);
    }

    std::vector<std::string> texts = expected_texts(s, outcome);
    if (std::find(texts.begin(), texts.end(), attempted) == texts.end())
      problems.push_back("showed\n" + attempted + "expected\n" + texts[0]);
    if (shown != r.output)
      problems.push_back("the trace does not match the output\n" + r.output);
    if (expect.clean && !expect.output_lost &&
        without_time(r.output) != without_time(clean_output))
      problems.push_back("showed\n" + r.output + "not as without the fault");

    FileState output = state_of(s.output_file);
    bool replaced =
        outcome == kSucceeded || (outcome == 807 && expect.replaced);
    const FileState& expected = replaced ? new_output_ : old_output_;
    if (!(output == expected))
      problems.push_back("after " + outcome_name(outcome) + " " +
                         s.output_file + " is " + describe(output) +
                         ", expected " + describe(expected));
    if (!s.in_place() && !(state_of(s.input_file) == old_input_))
      problems.push_back("the input changed");
    if (!s.link.empty() && !(state_of(s.link) == link_))
      problems.push_back("the link changed: " + describe(state_of(s.link)));

    std::set<std::string> names = all_names();
    std::set<std::string> expected_names = names_before_;
    if (replaced && !s.output_exists)
      expected_names.insert(s.output_file);
    for (const std::string& name : names) {
      if (!expected_names.count(name) && !leftovers.count(base_name(name)))
        problems.push_back("left behind: " + name);
    }
    check_flush_before_rename(run.trace, &problems);
    return problems;
  }

  // Runs the scenario once cleanly, then once for every occurrence of
  // every failable call with each of its errors.
  void fail_each_call(Scenario s) {
    if (s.acl && acl_.empty())
      KIRTRAN_SKIP_OUTSIDE_CI("setfacl cannot give a file an ACL here");
    std::string across_dir;
    bool across = s.output_file.find("{other}") != std::string::npos;
    if (across) {
      other_fs_.reset(new OtherFileSystem(true));
      across_dir = other_ = other_fs_->path();
      if (across_dir.empty())
        KIRTRAN_SKIP_OUTSIDE_CI(
            "no second file system: " << other_fs_->why_not());
      for (std::string* field : {&s.output_arg, &s.output_file}) {
        size_t at = field->find("{other}");
        field->replace(at, 7, across_dir);
      }
    }
    remember_states(s);
    Classifier classify(s);

    Run clean = run_traced(s, classify, "");
    std::vector<std::string> problems = check_run(
        s, clean, one_of({s.clean_outcome()}), s.clean_outcome(), "", {});
    ASSERT_TRUE(problems.empty()) << s.title << ", without faults:\n"
                                  << ::testing::PrintToString(problems) << "\n"
                                  << clean.result.output;

    Summary summary;
    std::vector<std::string> found;
    for (const auto& [name, by_occurrence] : occurrences(s, clean.trace)) {
      int last = static_cast<int>(by_occurrence.size());
      for (const auto& [n, indexes] : by_occurrence) {
        if (s.sampled.count(name) && n > 2 && n < last - 1)
          continue;
        std::vector<std::string> errors = kErrors.at(name);
        if (std::any_of(indexes.begin(), indexes.end(),
                        [&](size_t i) { return clean.trace.exclusive[i]; }))
          errors.push_back("EEXIST");
        for (const std::string& error : errors) {
          std::string inject =
              name + ":error=" + error + ":when=" + std::to_string(n);
          prepare(s);
          Run run = run_traced(s, classify, inject);
          ++summary.runs;
          std::set<std::string> leftovers;
          Expect expect = expect_for_run(s, run.trace, &summary, &leftovers);
          std::vector<std::string> wrong =
              check_run(s, run, expect, s.clean_outcome(), clean.result.output,
                        leftovers);
          if (!wrong.empty()) {
            ++summary.failed_runs;
            ++summary.failed_by_call[name];
            found.push_back(inject + ": " + wrong[0] +
                            (wrong.size() > 1 ? " (and more)" : ""));
          }
        }
      }
    }
    print(s.title, summary);
    add(&total_summary(), summary);
    const size_t kShown = 40;
    std::string report;
    for (size_t i = 0; i < found.size() && i < kShown; ++i)
      report += "  " + found[i] + "\n";
    if (found.size() > kShown)
      report +=
          "  ... and " + std::to_string(found.size() - kShown) + " more\n";
    EXPECT_TRUE(found.empty()) << s.title << ": " << found.size() << " of "
                               << summary.runs << " runs went wrong:\n"
                               << report;
  }

  // The files as they are before a run, and as success must leave them.
  void remember_states(const Scenario& s) {
    old_text_ = repeated(kLine866, s.lines);
    prepare(s);
    old_input_ = state_of(s.input_file);
    old_output_ = state_of(s.output_file);
    link_ = state_of(s.link);
    new_output_ = old_output_;
    new_output_.exists = true;
    new_output_.bytes = repeated(kLine1251, s.lines);
    if (!s.output_exists) {
      new_output_.mode = 0644;
      new_output_.acl.clear();
    }
    names_before_ = all_names();
  }

  // Where each failable call occurs: its name, then the how-manieth of
  // its thread, then the places in the trace.  strace counts each thread
  // apart, so one number may stand for calls of two threads.
  using Occurrences = std::map<std::string, std::map<int, std::vector<size_t>>>;
  Occurrences occurrences(const Scenario& s, const Trace& trace) {
    std::map<std::string, std::map<int, int>> counts;
    Occurrences where;
    std::set<std::string> untried;
    for (size_t i = 0; i < trace.calls.size(); ++i) {
      const std::string& name = trace.calls[i].name;
      if (!kErrors.count(name)) {
        untried.insert(name);
        continue;
      }
      int n = ++counts[name][trace.threads[i]];
      where[name][n].push_back(i);
    }
    std::ostringstream listing;
    listing << "[faults] " << s.title << ": the calls made:";
    for (const auto& [name, threads] : counts) {
      listing << " " << name;
      for (const auto& [thread, count] : threads)
        listing << (thread == 0 ? " " : "+") << count;
    }
    listing << "\n[faults]   not failed:";
    for (const std::string& name : untried)
      listing << " " << name;
    std::cout << listing.str() << "\n";
    return where;
  }

  // What the faults strace injected allow.  The writer thread may take one
  // in the same run as the main thread: a fault that changes the outcome
  // decides it, and with two either may.
  Expect expect_for_run(const Scenario& s, const Trace& trace, Summary* summary,
                        std::set<std::string>* leftovers) {
    Expect expect = exactly_clean();
    for (size_t i = 0; i < trace.calls.size(); ++i) {
      const SysCall& call = trace.calls[i];
      if (!call.injected)
        continue;
      ++summary->injected[call.name][call.error];
      // A file whose removal failed is still there.
      if (call.name.find("unlink") != std::string::npos &&
          !call.strings.empty())
        leftovers->insert(base_name(call.strings[0]));
      Expect one = expect_for(s, trace, i);
      expect.output_lost = expect.output_lost || one.output_lost;
      expect.replaced = expect.replaced || one.replaced;
      if (one.clean)
        continue;
      expect.clean = false;
      expect.any = expect.any || one.any;
      expect.outcomes.insert(one.outcomes.begin(), one.outcomes.end());
    }
    return expect;
  }

  TempDir dir_;
  std::string log_;
  std::string acl_;
  std::unique_ptr<OtherFileSystem> other_fs_;
  std::string other_;  // its path, or ""
  std::string old_text_;
  FileState old_input_, old_output_, new_output_, link_;
  std::set<std::string> names_before_;
};

// Big enough for the early writeback.
const size_t kNineMiBOfLines = 9 * 1024 * 1024 / kLine866.size();

// Each way a run can go: "{other}" stands for a directory on another
// file system than the current directory's, where the temporary file is
// made all the same.
const ScenarioRow kScenarios[] = {
    {"InPlaceWithOff", "in place with /off", "/off a.txt"},
    {"ToANewFile", "to a new file", "a.txt new.txt", "", false},
    {"ToAnExistingFileAfterYes", "to an existing file after y", "a.txt old.txt",
     "y\n"},
    {"ToAnExistingFileAfterNo", "to an existing file after n", "a.txt old.txt",
     "n\n"},
    {"InPlaceThroughALink", "in place through a link, after y", "link.txt",
     "y\n", true, "sub/real.txt"},
    {"ToAnExistingFileOnAnotherFileSystem",
     "to an existing file on another file system, /off",
     "/off a.txt {other}/old.txt", "", true},
    {"ToANewFileOnAnotherFileSystem", "to a new file on another file system",
     "a.txt {other}/new.txt", "", false},
    {"InPlaceKeepingAnAcl", "in place with /off, the file with an ACL",
     "/off a.txt", "", true, "", true},
    // Reads and writes are many here, and tried only at both ends.
    {"BigFileInPlace", "a 9 MiB file in place with /off", "/off a.txt", "",
     true, "", false, kNineMiBOfLines, true},
};

TEST_P(FaultTest, EachCallFailedInTurn) {
  fail_each_call(scenario_from(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<ScenarioRow>& info) {
                           return std::string(info.param.name);
                         });

// A real full disk, not an injected one: the output's file system has no
// room for the temporary file that must go beside it.
TEST(NoSpaceTest, OutputOnAFullFileSystem) {
  TempDir dir;
  dir.make_directory("small");
  std::string error = mount_private_tmpfs(dir.path() + "/small", "64k");
  if (!error.empty())
    KIRTRAN_SKIP_OUTSIDE_CI(error);
  std::string text = repeated(kLine866, 20000);
  dir.write("a.txt", text);
  dir.write("small/old.txt", kOldOutput);
  struct Case {
    std::vector<std::string> args;
    std::string quoted;
  } cases[] = {
      {{"/off", "a.txt", "small/old.txt"}, "small/old.txt"},
      {{"a.txt", "small/new.txt"}, "small/new.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    RunRequest request;
    request.args = c.args;
    RunResult r = run_program(request);
    EXPECT_EQ(807 % 256, r.exit_code);
    EXPECT_EQ(framed(kFailed + "Запись во временный файл невозможна\n"),
              r.output);
    EXPECT_EQ(text, dir.read("a.txt"));
    EXPECT_EQ(kOldOutput, dir.read("small/old.txt"));
    EXPECT_EQ((std::set<std::string>{"a.txt", "small"}), dir.names());
    EXPECT_EQ((std::set<std::string>{"old.txt"}), dir.names("small"));
  }
  umount2("small", MNT_DETACH);
}

// strace's log, once it says that the traced program stopped at the
// SIGSTOP injected into it: the program's process id, or 0 when the log
// never said so.
pid_t wait_until_stopped(const std::string& log) {
  for (int waited = 0; waited < 6000; ++waited) {
    std::string text = read_file(log);
    size_t at = text.find(" --- stopped by SIGSTOP ---");
    if (at != std::string::npos) {
      size_t start = text.rfind('\n', at);
      start = start == std::string::npos ? 0 : start + 1;
      return static_cast<pid_t>(atol(text.substr(start, at - start).c_str()));
    }
    usleep(10000);
  }
  return 0;
}

// A file that grows while it is read is not the file that was measured:
// refused as soon as a byte beyond its size arrives, and the temporary file
// never outgrows it.  strace stops the program at its first read, after the
// size was taken; the file grows while it stands still.
TEST(GrowingInputTest, RefusedAtTheFirstByteBeyondItsSize) {
  if (!strace_works())
    KIRTRAN_SKIP_OUTSIDE_CI("strace cannot trace a program here (no ptrace?)");
  TempDir dir;
  std::string log = dir.path() + ".log";
  std::string start = repeated(kLine866, 80000);
  dir.write("grow.txt", start);
  RunRequest request;
  request.prefix = {"strace", "-f", "-qq",
                    "-o",     log,  "--inject=read:signal=SIGSTOP:when=1"};
  request.program = plain_program();
  request.args = {"/off", "grow.txt", "out.txt"};
  // Copying what came later would meet this limit and end in 807.
  request.file_size_limit = static_cast<long>(start.size()) + (256 << 10);
  Process p = start_program(request);
  pid_t stopped = wait_until_stopped(log);
  ASSERT_NE(0, stopped) << "the program never stopped:\n" << read_file(log);
  // The temporary file is made after the size is taken, before the read.
  EXPECT_EQ(2u, dir.names().size()) << "no temporary file";
  std::ofstream(absolute("grow.txt"), std::ios::binary | std::ios::app)
      << repeated(kLine866, 80000);
  kill(stopped, SIGCONT);
  RunResult r = finish_program(&p);
  unlink(log.c_str());
  EXPECT_EQ(804 % 256, r.exit_code)
      << "807 would mean the temporary file outgrew the input";
  EXPECT_EQ(framed(kFailed + "Формат файла \"grow.txt\" не поддерживается\n" +
                   "Файл изменился во время чтения\n"),
            r.output);
  EXPECT_EQ((std::set<std::string>{"grow.txt"}), dir.names());
}

// A text already in the code page the run makes is copied into another
// file by a second read of the input.  A text changed in between (to one
// of the same size that must be recoded) is not the one judged: the run
// refuses it rather than copy it unconverted.
TEST(ChangedInputTest, RefusedWhenTheCopyIsNotWhatWasJudged) {
  if (!strace_works())
    KIRTRAN_SKIP_OUTSIDE_CI("strace cannot trace a program here (no ptrace?)");
  TempDir dir;
  std::string log = dir.path() + ".log";
  dir.write("judged.txt", repeated(kLine866, 1000));
  RunRequest request;
  // Stopped once the first pass has removed its temporary file, before
  // the second pass opens the input.
  request.prefix = {"strace", "-f", "-qq",
                    "-o",     log,  "--inject=unlink:signal=SIGSTOP:when=1"};
  request.program = plain_program();
  request.args = {"/dos", "judged.txt", "out.txt"};
  Process p = start_program(request);
  pid_t stopped = wait_until_stopped(log);
  ASSERT_NE(0, stopped) << "the program never stopped:\n" << read_file(log);
  EXPECT_EQ(1u, dir.names().size()) << "the first pass did not end";
  dir.write("judged.txt", repeated(kLine1251, 1000));
  kill(stopped, SIGCONT);
  RunResult r = finish_program(&p);
  unlink(log.c_str());
  EXPECT_EQ(804 % 256, r.exit_code) << r.output;
  EXPECT_EQ(framed(kFailed + "Формат файла \"judged.txt\" не поддерживается\n" +
                   "Файл изменился во время чтения\n"),
            r.output);
  EXPECT_EQ((std::set<std::string>{"judged.txt"}), dir.names());
  EXPECT_EQ(repeated(kLine1251, 1000), dir.read("judged.txt"));
}

// A file that ends before its measured size is not the file that was
// measured either: strace ends the input's reads early, as a file cut
// short during the run would, at the first read and after one block.
TEST(ShrinkingInputTest, RefusedWhenItEndsBeforeItsSize) {
  if (!strace_works())
    KIRTRAN_SKIP_OUTSIDE_CI("strace cannot trace a program here (no ptrace?)");
  TempDir dir;
  const std::string text = repeated(kLine866, 80000);
  const std::vector<std::vector<std::string>> runs = {
      {"/off", "a.txt"}, {"/off", "a.txt", "old.txt"}, {"a.txt", "new.txt"}};
  for (const char* when : {"1", "2"}) {
    for (const std::vector<std::string>& args : runs) {
      SCOPED_TRACE(std::string("read ") + when + " ends the input, output " +
                   args.back());
      dir.write("a.txt", text);
      dir.write("old.txt", kOldOutput);
      RunRequest request;
      request.prefix = {
          "strace",    "-f",
          "-qq",       "-o",
          "/dev/null", std::string("--inject=read:retval=0:when=") + when};
      request.program = plain_program();
      request.args = args;
      RunResult r = run_program(request);
      EXPECT_EQ(804 % 256, r.exit_code);
      EXPECT_EQ(framed(kFailed + "Формат файла \"a.txt\" не поддерживается\n" +
                       "Файл изменился во время чтения\n"),
                r.output);
      EXPECT_TRUE(text == dir.read("a.txt")) << "the input changed";
      EXPECT_EQ(kOldOutput, dir.read("old.txt"));
      EXPECT_EQ((std::set<std::string>{"a.txt", "old.txt"}), dir.names());
    }
  }
}

// The figures of all scenarios together, when more than one ran.
class PrintTotal : public ::testing::Environment {
 public:
  void TearDown() override {
    if (total_summary().runs > 0)
      print("all scenarios", total_summary());
  }
};

::testing::Environment* const kTotal =
    ::testing::AddGlobalTestEnvironment(new PrintTotal);

}  // namespace
