// A scratch directory that is the current directory while a test runs.
#ifndef KIRTRAN_TESTS_TEMP_DIR_H_
#define KIRTRAN_TESTS_TEMP_DIR_H_

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

// A whole file, read in big pieces: some tests read files of many
// megabytes after every run.  Empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return bytes;
  char buffer[1 << 16];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/kirtran-test-XXXXXX";
    path_ = mkdtemp(pattern);
    char* cwd = getcwd(nullptr, 0);
    previous_ = cwd;
    free(cwd);
    if (chdir(path_.c_str()) != 0)
      abort();
  }
  ~TempDir() {
    if (chdir(previous_.c_str()) != 0)
      abort();
    std::string command =
        "chmod -R u+w '" + path_ + "'; rm -rf '" + path_ + "'";
    if (system(command.c_str()) != 0) {
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const { return read_file(name); }
  bool exists(const std::string& name) const {
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
  }
  void make_directory(const std::string& name) const {
    mkdir(name.c_str(), 0755);
  }
  // Names in `subdir` (the scratch directory itself by default).
  std::set<std::string> names(const std::string& subdir = ".") const {
    std::set<std::string> result;
    DIR* dir = opendir(subdir.c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
      std::string name = entry->d_name;
      if (name != "." && name != "..")
        result.insert(name);
    }
    if (dir)
      closedir(dir);
    return result;
  }

 private:
  std::string path_;
  std::string previous_;
};

#endif  // KIRTRAN_TESTS_TEMP_DIR_H_
