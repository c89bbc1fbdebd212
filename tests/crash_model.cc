/*
 * Judges, from a log of a program's system calls, whether its file updates would survive a crash
 * at any point. Translator walks the log once and turns each call the model follows into an Op on
 * a table of names and inode numbers, noting calls it cannot model. Explorer then treats each
 * prefix of those Ops as a crash point. At each point it tries every mix of how far each file
 * system's name changes became durable and, for the file that ends under the output name, which
 * write each block holds. The problems are grouped by text, with a count and the place first seen,
 * in the CrashReport.
 */
#include "crash_model.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace {

// ------------------------------------------------ the calls, as operations

enum class OpKind {
  // The order must match kNames in Explorer::where, which indexes that table by this value.
  Create,
  Write,
  FlushFile,
  FlushDir,
  Rename,
  Unlink,
  FlushFileSystem,
  Report
};

// One modelled change or flush, tagged with the index of the log call it came from; which fields
// are set depends on kind.
struct Op {
  OpKind kind;
  size_t call = 0;  // where in the log
  // Create, Unlink, FlushDir, FlushFileSystem (a name on it); Rename: from
  std::string path;
  std::string to;                 // Rename
  // Stays -1 for a directory flush.
  int inode = -1;                 // Create, Write, FlushFile
  uint64_t offset = 0, size = 0;  // Write
};

Op op_of(OpKind kind) {
  Op op;
  op.kind = kind;
  return op;
}

// Only these change names: crash_after replays them per file system, and directory or file-system
// flushes make them durable.
bool is_directory_op(const Op& op) {
  return op.kind == OpKind::Create || op.kind == OpKind::Rename ||
         op.kind == OpKind::Unlink;
}

// Names and what they lead to: inodes below `originals` were there before
// the run (files, then links); the others the run created.
using Names = std::map<std::string, int>;

// What Translator hands Explorer: the operations in log order and the names before the run; inodes
// are numbered from 0, first files, then links, then each create.
struct Run {
  std::vector<Op> ops;
  Names before;
  int originals = 0;
  int inodes = 0;
  std::vector<std::string> problems;  // calls that cannot be judged
};

// Gives an absolute path with "." and ".." resolved as text, following no link; ".." at the root
// stays at the root. For example, cwd "/a/b" and "../c//./d" give "/a/c/d".
std::string normalise(const std::string& cwd, const std::string& path) {
  std::string full = !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
  std::vector<std::string> parts;
  std::istringstream in(full);
  std::string part;
  while (std::getline(in, part, '/')) {
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (const std::string& p : parts)
    result += "/" + p;
  return result.empty() ? "/" : result;
}

// Expects a normalised path: "/a/b" gives "/a", and "/a" gives "/".
std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Matches names such as "ktr0042.tmp": "ktr", four digits, ".tmp". check_names lets one such new
// name exist per directory.
bool is_temp_name(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  return name.size() == 11 && name.compare(0, 3, "ktr") == 0 &&
         name.compare(7, 4, ".tmp") == 0 &&
         std::all_of(name.begin() + 3, name.begin() + 7,
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::string shown(const SysCall& call) {
  std::string text = call.name + "(";
  for (size_t i = 0; i < call.strings.size(); ++i)
    text += (i ? ", " : "") + call.strings[i];
  return text + ")";
}

// one_call sorts each call by name into these sets; a call named in none of them, other than
// write, syncfs, unlink, unlinkat or close, is ignored.
const std::set<std::string> kOpens = {"open", "openat", "creat"};
const std::set<std::string> kRenames = {"rename", "renameat", "renameat2"};
const std::set<std::string> kFlushes = {"fsync", "fdatasync"};
// Calls that change files in ways the model does not follow.
const std::set<std::string> kUnjudged = {"truncate",
                                         "ftruncate",
                                         "fallocate",
                                         "pwrite64",
                                         "pwritev",
                                         "pwritev2",
                                         "writev",
                                         "lseek",
                                         "link",
                                         "linkat",
                                         "symlink",
                                         "symlinkat",
                                         "mkdir",
                                         "mkdirat",
                                         "rmdir",
                                         "mknod",
                                         "mknodat",
                                         "dup",
                                         "dup2",
                                         "dup3",
                                         "copy_file_range",
                                         "sendfile",
                                         "splice",
                                         "openat2",
                                         "open_by_handle_at"};

// What a descriptor stands for.
struct Descriptor {
  // Exactly one of a file inode (>= 0) and a directory is set, depending on whether open_call saw
  // O_DIRECTORY.
  int inode = -1;         // a file, or
  std::string directory;  // a directory
  std::string path;       // the file's name, when a file
  // Offset of the next write, advanced by each write's byte count.
  uint64_t position = 0;
};

// Keeps the live names, the link map and the open descriptors while reading the log in order, so
// each call is read against the state its earlier calls left.
class Translator {
 public:
  Translator(const CrashSetting& setting, Run* run)
      : setting_(setting), run_(run) {}

  void translate(const std::vector<SysCall>& calls) {
    // Each file and each link gets its own inode; a link's name is resolved through links_ by
    // path_of only when a file is opened.
    for (const std::string& file : setting_.files)
      run_->before[normalise(setting_.cwd, file)] = run_->inodes++;
    for (const auto& [link, target] : setting_.links) {
      run_->before[normalise(setting_.cwd, link)] = run_->inodes++;
      links_[normalise(setting_.cwd, link)] = normalise(setting_.cwd, target);
    }
    // Inodes below this count existed before the run; write_call flags writes into them.
    run_->originals = run_->inodes;
    live_ = run_->before;
    for (size_t i = 0; i < calls.size(); ++i) {
      const SysCall& call = calls[i];
      // Calls that never returned or that failed are not modelled.
      if (call.returned && !call.failed())
        one_call(call, i);
    }
  }

 private:
  // Follows links for at most 40 hops, so a cycle of links ends rather than looping.
  std::string path_of(const std::string& shown) const {
    std::string path = normalise(setting_.cwd, shown);
    for (int hops = 0; hops < 40 && links_.count(path); ++hops)
      path = links_.at(path);
    return path;
  }

  void add(Op op, size_t call) {
    op.call = call;
    run_->ops.push_back(op);
  }

  void cannot_judge(const SysCall& call) {
    run_->problems.push_back("the model cannot judge " + shown(call));
  }

  // Looks up the call's first numeric argument among the descriptors opened by modelled calls;
  // null if it is not one of them.
  Descriptor* descriptor(const SysCall& call) {
    auto it = fds_.find(call.first_number());
    return it == fds_.end() ? nullptr : &it->second;
  }

  void one_call(const SysCall& call, size_t i) {
    const std::string& name = call.name;
    bool tracked = descriptor(call) != nullptr;
    // An unmodelled call is flagged only if it touches a tracked descriptor or carries a string
    // argument; an lseek on an untracked descriptor passes silently.
    if (kUnjudged.count(name)) {
      if (tracked || !call.strings.empty())
        cannot_judge(call);
    } else if (kOpens.count(name)) {
      open_call(call, i);
    } else if (name == "write") {
      write_call(call, i);
    } else if (kFlushes.count(name) && tracked) {
      // On a file descriptor this records a file flush of its inode, and on a directory descriptor
      // a flush of that directory.
      const Descriptor& d = *descriptor(call);
      Op op = op_of(d.inode >= 0 ? OpKind::FlushFile : OpKind::FlushDir);
      op.inode = d.inode;
      op.path = d.directory;
      add(op, i);
    } else if (name == "syncfs" && tracked) {
      // Records a path on the descriptor's file system, so Explorer can work out which file system
      // this flushes.
      const Descriptor& d = *descriptor(call);
      Op op = op_of(OpKind::FlushFileSystem);
      op.path = d.inode >= 0 ? d.path : d.directory;
      add(op, i);
    } else if (kRenames.count(name) && call.strings.size() >= 2) {
      // An exchange swaps two names, which apply cannot express.
      if (call.args.find("RENAME_EXCHANGE") != std::string::npos)
        return cannot_judge(call);
      Op op = op_of(OpKind::Rename);
      op.path = normalise(setting_.cwd, call.strings[0]);
      op.to = normalise(setting_.cwd, call.strings[1]);
      // The live table moves the inode only when the source name is known; the Op is recorded
      // either way, and apply skips an unknown source likewise.
      auto from = live_.find(op.path);
      if (from != live_.end()) {
        live_[op.to] = from->second;
        live_.erase(op.path);
      }
      add(op, i);
    } else if ((name == "unlink" || name == "unlinkat") &&
               !call.strings.empty()) {
      // Removing a directory is not modelled.
      if (call.args.find("AT_REMOVEDIR") != std::string::npos)
        return cannot_judge(call);
      Op op = op_of(OpKind::Unlink);
      op.path = normalise(setting_.cwd, call.strings[0]);
      live_.erase(op.path);
      add(op, i);
    } else if (name == "close") {
      // Dropping the number keeps a reused descriptor from being taken for the closed file.
      fds_.erase(call.first_number());
    }
  }

  void open_call(const SysCall& call, size_t i) {
    // A failed open, or one without a path, leaves everything as it was.
    if (call.strings.empty() || call.result < 0)
      return;
    // Only names from the current directory: "openat(AT_FDCWD, ...)".
    if (call.name == "openat" && call.args.compare(0, 9, "AT_FDCWD,") != 0)
      return cannot_judge(call);
    const std::string& args = call.args;
    auto has = [&args](const char* flag) {
      return args.find(flag) != std::string::npos;
    };
    Descriptor d;
    // A directory open records only the path, for a later fsync or syncfs; no name changes.
    if (has("O_DIRECTORY")) {
      d.directory = normalise(setting_.cwd, call.strings[0]);
      fds_[call.result] = d;
      return;
    }
    std::string path = path_of(call.strings[0]);
    bool creates = call.name == "creat" || has("O_CREAT");
    auto existing = live_.find(path);
    // A successful O_EXCL open, or a create of a name not live, makes a fresh inode; any other
    // open of a live name reuses that name's inode.
    if (creates && (has("O_EXCL") || existing == live_.end())) {
      Op op = op_of(OpKind::Create);
      op.path = path;
      op.inode = d.inode = run_->inodes++;
      live_[path] = op.inode;
      add(op, i);
    } else if (existing != live_.end()) {
      // Truncating an existing inode changes data the model does not track.
      if (has("O_TRUNC"))
        return cannot_judge(call);
      d.inode = existing->second;
    } else {
      return;  // not a file the run is about
    }
    d.path = path;
    fds_[call.result] = d;
  }

  void write_call(const SysCall& call, size_t i) {
    // Only the first write to descriptor 1 that contains the success text becomes the Report op;
    // later ones fall through as ordinary writes.
    if (call.first_number() == 1 && !reported_ && !call.strings.empty() &&
        call.strings[0].find(setting_.success_text) != std::string::npos) {
      reported_ = true;
      add(op_of(OpKind::Report), i);
      return;
    }
    Descriptor* d = descriptor(call);
    // Writes to untracked descriptors or directories, and writes of nothing, are ignored.
    if (d == nullptr || d->inode < 0 || call.result <= 0)
      return;
    if (d->inode < run_->originals)
      return cannot_judge(call);  // a file that was there, written into
    Op op = op_of(OpKind::Write);
    op.inode = d->inode;
    // Writes land one after another: writes of 3000 and then 2000 bytes get offsets 0 and 3000.
    op.offset = d->position;
    op.size = static_cast<uint64_t>(call.result);
    d->position += op.size;
    add(op, i);
  }

  const CrashSetting& setting_;
  Run* run_;
  // Names as they stand after the calls read so far.
  Names live_;
  // Link name to target, both normalised.
  std::map<std::string, std::string> links_;
  // Open descriptor numbers from modelled opens, until their close.
  std::map<long long, Descriptor> fds_;
  bool reported_ = false;
};

// ------------------------------------------------------- the disk states

// Beyond this many block choices a file's data is tried in a few telling
// ways only: every block new, every block at its oldest, each block alone
// at its oldest.
const long long kMaxDataChoices = 4096;

// Counts the states checked and the bad ones into the report, and collects each problem kind once,
// with the place it was first seen.
class Explorer {
 public:
  Explorer(const CrashSetting& setting, const Run& run, CrashReport* report)
      : setting_(setting), run_(run), report_(report) {
    output_ = normalise(setting.cwd, setting.output);
    input_ = normalise(setting.cwd, setting.input);
    // Replaying every op finds the inode that ends under the output name; only that file's writes
    // and flushes are followed as data.
    Names end = run.before;
    for (const Op& op : run.ops)
      apply(op, &end);
    auto it = end.find(output_);
    new_inode_ = it == end.end() ? -1 : it->second;
    for (size_t i = 0; i < run.ops.size(); ++i) {
      const Op& op = run.ops[i];
      if (op.kind == OpKind::Write && op.inode == new_inode_) {
        // Lists the write under each block it touches: with a block size of 4096, a write of 200
        // bytes at offset 4000 is listed under blocks 0 and 1.
        for (uint64_t b = op.offset / kCrashBlockSize;
             b * kCrashBlockSize < op.offset + op.size; ++b)
          history_[b].push_back(i);
      }
      // These make the new file's earlier writes durable; a file-system flush counts only on the
      // output's own file system.
      if ((op.kind == OpKind::FlushFile && op.inode == new_inode_) ||
          (op.kind == OpKind::FlushFileSystem &&
           file_system_of(op.path) == file_system_of(output_)))
        flushes_.push_back(i);
    }
  }

  void explore() {
    // Index of the first Report op, or ops.size() when the run never reported success.
    size_t report_at = run_.ops.size();
    for (size_t i = 0; i < run_.ops.size(); ++i)
      if (run_.ops[i].kind == OpKind::Report)
        report_at = std::min(report_at, i);
    report_->success_reported = report_at < run_.ops.size();
    // A crash after the first k operations.
    for (size_t k = 0; k <= run_.ops.size(); ++k) {
      ++report_->crash_points;
      crash_after(k, k > report_at);
    }
    // Each distinct problem text is listed once, with how many states showed it.
    for (const auto& [kind, seen] : kinds_) {
      report_->problems.push_back(kind + " (" + std::to_string(seen.second) +
                                  " states; first after " + seen.first + ")");
    }
  }

 private:
  // 0 is the main file system, and i + 1 is the entry of other_file_systems with the longest root
  // equal to the path or a prefix of it ending at a slash. With roots "/mnt" and then "/mnt/usb",
  // "/mnt/usb/x" gives 2, and "/mnt2" gives 0.
  int file_system_of(const std::string& path) const {
    size_t best = 0;
    int which = 0;
    for (size_t i = 0; i < setting_.other_file_systems.size(); ++i) {
      std::string root =
          normalise(setting_.cwd, setting_.other_file_systems[i]);
      if ((path == root || path.compare(0, root.size() + 1, root + "/") == 0) &&
          root.size() > best) {
        best = root.size();
        which = static_cast<int>(i) + 1;
      }
    }
    return which;
  }

  // Has the same name effects as Translator's live table; a rename of an unknown source, and every
  // non-name op, change nothing.
  static void apply(const Op& op, Names* names) {
    if (op.kind == OpKind::Create) {
      (*names)[op.path] = op.inode;
    } else if (op.kind == OpKind::Unlink) {
      names->erase(op.path);
    } else if (op.kind == OpKind::Rename) {
      auto from = names->find(op.path);
      if (from == names->end())
        return;
      int inode = from->second;
      names->erase(from);
      (*names)[op.to] = inode;
    }
  }

  // A rename counts as an operation on the directory it moves a name
  // into: flushing the one it leaves does not make the new name durable.
  static bool touches(const Op& op, const std::string& directory) {
    return parent_of(op.kind == OpKind::Rename ? op.to : op.path) == directory;
  }

  void crash_after(size_t k, bool after_report) {
    int systems = static_cast<int>(setting_.other_file_systems.size()) + 1;
    // Each file system's directory operations so far, and how many of
    // them a directory flush has made durable.
    std::vector<std::vector<size_t>> dir_ops(systems);
    std::vector<size_t> durable(systems, 0);
    // Durability is kept as a prefix length per file system. A file-system flush covers every op
    // so far; a directory flush covers up to the last op touching that directory, and with it
    // every earlier op on that file system.
    for (size_t i = 0; i < k; ++i) {
      const Op& op = run_.ops[i];
      if (is_directory_op(op))
        dir_ops[file_system_of(op.path)].push_back(i);
      if (op.kind == OpKind::FlushFileSystem) {
        int fs = file_system_of(op.path);
        durable[fs] = dir_ops[fs].size();
        continue;
      }
      if (op.kind != OpKind::FlushDir)
        continue;
      int fs = file_system_of(op.path);
      for (size_t j = 0; j < dir_ops[fs].size(); ++j)
        if (touches(run_.ops[dir_ops[fs][j]], op.path))
          durable[fs] = std::max(durable[fs], j + 1);
    }
    // Every choice of how far each file system got.
    std::vector<size_t> reached = durable;
    // Counts like an odometer, each reached[fs] running from durable[fs] to all its ops. With 1 of
    // 3 durable on one system and 0 of 1 on another, the states are (1,0), (2,0), (3,0), (1,1),
    // (2,1), (3,1).
    for (;;) {
      Names names = run_.before;
      // Keeps each name op done before the crash only if it lies inside the prefix its file system
      // reached.
      for (size_t i = 0; i < k; ++i) {
        const Op& op = run_.ops[i];
        if (!is_directory_op(op))
          continue;
        int fs = file_system_of(op.path);
        size_t place = std::find(dir_ops[fs].begin(), dir_ops[fs].end(), i) -
                       dir_ops[fs].begin();
        if (place < reached[fs])
          apply(op, &names);
      }
      check_names(names, k, after_report);
      int fs = 0;
      while (fs < systems && reached[fs] == dir_ops[fs].size()) {
        reached[fs] = durable[fs];
        ++fs;
      }
      if (fs == systems)
        break;
      ++reached[fs];
    }
  }

  // The choices for each block of the new file at a crash after k
  // operations: the operation index of the write whose data it holds, or
  // -1 for none.
  std::vector<std::vector<long long>> block_choices(size_t k) const {
    // Index of the last flush before k; every write before it is durable. A value of 0 means no
    // flush, and no write can come before index 0 anyway.
    size_t flushed_before = 0;  // writes before this index are durable
    for (size_t f : flushes_)
      if (f < k)
        flushed_before = f;
    std::vector<std::vector<long long>> choices;
    for (const auto& [block, writes] : history_) {
      std::vector<long long> options;
      // Writes before that flush collapse into the latest of them, while each later write may or
      // may not have landed.
      for (size_t w : writes) {
        if (w >= k)
          break;
        if (w < flushed_before)
          options.assign(1, static_cast<long long>(w));
        else
          options.push_back(static_cast<long long>(w));
      }
      // No data (-1) stays possible unless a flushed write reached the block. With writes at 2 and
      // 5 and a flush at 4, k = 7 gives {2, 5}, and k = 3 gives {-1, 2}.
      if (options.empty() ||
          options[0] >= static_cast<long long>(flushed_before))
        options.insert(options.begin(), -1);
      choices.push_back(options);
    }
    return choices;
  }

  // How many blocks of the new file hold their final data, for each data
  // state checked.
  std::vector<size_t> data_states(size_t k) const {
    std::vector<std::vector<long long>> choices = block_choices(k);
    std::vector<long long> final_write;
    // Both loops walk history_ in key order, so index b names the same block in choices and in
    // final_write.
    for (const auto& [block, writes] : history_)
      final_write.push_back(static_cast<long long>(writes.back()));
    // The product is capped at one past the limit, so it cannot overflow on many blocks.
    long long product = 1;
    for (const auto& c : choices)
      product = std::min(kMaxDataChoices + 1,
                         product * static_cast<long long>(c.size()));
    std::vector<size_t> states;
    // Counts the blocks whose chosen write is their last write in the whole run; -1 never matches.
    auto whole = [&](const std::vector<size_t>& pick) {
      size_t n = 0;
      for (size_t b = 0; b < choices.size(); ++b)
        n += choices[b][pick[b]] == final_write[b];
      return n;
    };
    std::vector<size_t> pick(choices.size(), 0);
    if (product <= kMaxDataChoices) {
      // Tries every combination, odometer style, as crash_after does for file systems.
      for (;;) {
        states.push_back(whole(pick));
        size_t b = 0;
        while (b < pick.size() && ++pick[b] == choices[b].size())
          pick[b++] = 0;
        if (b == pick.size())
          break;
      }
      return states;
    }
    // Past the limit there are blocks + 2 states: all newest, all oldest (pick is still all
    // zeros), and each block alone at its oldest.
    std::vector<size_t> newest(choices.size());
    for (size_t b = 0; b < choices.size(); ++b)
      newest[b] = choices[b].size() - 1;
    states.push_back(whole(newest));
    states.push_back(whole(pick));
    for (size_t b = 0; b < choices.size(); ++b) {
      std::vector<size_t> one = newest;
      one[b] = 0;
      states.push_back(whole(one));
    }
    return states;
  }

  void check_names(const Names& names, size_t k, bool after_report) {
    std::vector<std::string> wrong;  // what is wrong whatever the data
    auto input = names.find(input_);
    // The input must keep its original inode, unless it is also the output.
    if (input_ != output_ &&
        (input == names.end() || input->second != run_.before.at(input_)))
      wrong.push_back("the input is not as it was");
    std::map<std::string, int> temps;
    // Any other name must be an old one with its old inode, or a temporary name; a second
    // temporary name in one directory is reported once, when its count reaches 2.
    for (const auto& [name, inode] : names) {
      auto before = run_.before.find(name);
      if (name == output_ || name == input_)
        continue;
      if (before == run_.before.end()) {
        if (!is_temp_name(name))
          wrong.push_back("a new name " + name);
        else if (++temps[parent_of(name)] == 2)
          wrong.push_back("two temporary files in " + parent_of(name));
      } else if (before->second != inode) {
        wrong.push_back(name + " is not as it was");
      }
    }
    for (const auto& [name, inode] : run_.before)
      if (name != output_ && name != input_ && !names.count(name))
        wrong.push_back(name + " is gone");

    auto output = names.find(output_);
    auto was = run_.before.find(output_);
    bool existed = was != run_.before.end();
    std::string holds;  // what the output holds, unless the new file
    bool acceptable = true;
    // A missing output passes only if there was none before, and the old inode means the old text.
    // Any inode other than the new file's is wrong; the new file is judged once per data state.
    if (output == names.end()) {
      holds = existed ? "no file" : "nothing";
      acceptable = !existed;
    } else if (existed && output->second == was->second) {
      holds = "the old text";
    } else if (output->second != new_inode_) {
      holds = "another file";
      acceptable = false;
    } else {
      std::vector<size_t> states = data_states(k);
      for (size_t whole : states) {
        std::vector<std::string> problems = wrong;
        // Every data state gets its own verdict with the shared name problems; a new file missing
        // any final block is a problem even before the report.
        if (whole < history_.size())
          problems.push_back(
              whole == 0 ? "the output holds an empty or zeroed new file"
                         : "the output holds " + std::to_string(whole) +
                               " of " + std::to_string(history_.size()) +
                               " blocks of the new text");
        verdict(problems, k);
      }
      return;
    }
    std::vector<std::string> problems = wrong;
    if (!acceptable)
      problems.push_back("the output holds " + holds);
    // After the report, only the complete new file passes; the old text or no file is a problem
    // there too.
    if (after_report)
      problems.push_back("after the success report, the output holds " + holds);
    verdict(problems, k);
  }

  void verdict(const std::vector<std::string>& problems, size_t k) {
    ++report_->states;
    if (problems.empty())
      return;
    ++report_->bad_states;
    for (const std::string& p : problems) {
      auto it = kinds_.find(p);
      if (it == kinds_.end())
        kinds_[p] = {k == 0 ? "the start" : where(k - 1), 1};
      else
        ++it->second.second;
    }
  }

  std::string where(size_t op) const {
    const Op& o = run_.ops[op];
    static const char* const kNames[] = {
        "create", "write",  "file flush",        "directory flush",
        "rename", "unlink", "file system flush", "success report"};
    // kNames follows OpKind's order.
    std::string text = kNames[static_cast<int>(o.kind)];
    if (!o.path.empty())
      text += " " + o.path;
    if (!o.to.empty())
      text += " -> " + o.to;
    return text + " (call " + std::to_string(o.call) + ")";
  }

  const CrashSetting& setting_;
  const Run& run_;
  CrashReport* report_;
  std::string output_, input_;
  // -1 when no file ends under the output name.
  int new_inode_ = -1;
  // The blocks of the file that ends under the output's name: the
  // operation indexes of the writes to each.
  std::map<uint64_t, std::vector<size_t>> history_;
  // Indexes of the ops that flush the new file's data, in log order; block_choices relies on that
  // order.
  std::vector<size_t> flushes_;
  // Each kind of problem: where it was first seen, and how often.
  std::map<std::string, std::pair<std::string, long long>> kinds_;
};

}  // namespace

CrashReport explore_crash_states(const CrashSetting& setting,
                                 const std::vector<SysCall>& calls) {
  Run run;
  // Translation must finish before exploring, since Explorer reads run.ops and run.before; the
  // calls the model could not judge are listed after the state problems.
  Translator(setting, &run).translate(calls);
  CrashReport report;
  Explorer(setting, run, &report).explore();
  report.problems.insert(report.problems.end(), run.problems.begin(),
                         run.problems.end());
  return report;
}
