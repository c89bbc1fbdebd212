// What the safety tests need of the machine: another file system, a small
// one to fill, and a rule for when the machine cannot give it.
#ifndef KIRTRAN_TESTS_FILE_SYSTEMS_H_
#define KIRTRAN_TESTS_FILE_SYSTEMS_H_

#include <errno.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// In CI (CI=true) a safety test must run: one that cannot have what it
// needs fails and says what is missing.  Elsewhere it skips, saying why.
inline bool skipping_forbidden() {
  const char* ci = getenv("CI");
  return ci != nullptr && strcmp(ci, "true") == 0;
}

#define KIRTRAN_SKIP_OUTSIDE_CI(why)                                    \
  do {                                                                  \
    if (skipping_forbidden()) {                                         \
      GTEST_FAIL() << why << " (CI=true: this test may not skip)";      \
    } else {                                                            \
      GTEST_SKIP() << why << " (in CI, with CI=true, this would fail)"; \
    }                                                                   \
  } while (0)

// Mounts a fresh tmpfs of `size` ("64k") on the directory `dir`, in a
// mount namespace of this process's own: nobody else sees it, and it goes
// with the process however the process ends.  Needs root.  Returns why it
// could not, or "".
//
// In a chroot whose root is no mount point (a root made by debootstrap
// or mmdebstrap, entered with chroot) the mounts cannot be marked
// private: where the machine shares mounts between namespaces, the tmpfs
// is then seen outside too until its test unmounts it, as each does.
inline std::string mount_private_tmpfs(const std::string& dir,
                                       const std::string& size) {
  if (geteuid() != 0)
    return "mounting a tmpfs needs root";
  static std::string namespace_error = [] {
    if (unshare(CLONE_NEWNS) != 0)
      return std::string("no mount namespace of our own: ") + strerror(errno);
    // Mounts made here must not reach the namespace we came from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 &&
        errno != EINVAL)
      return std::string("cannot make the mounts private: ") + strerror(errno);
    return std::string();
  }();
  if (!namespace_error.empty())
    return namespace_error;
  std::string options = "size=" + size + ",mode=0755";
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return "cannot mount a tmpfs on " + dir + ": " + strerror(errno);
  return "";
}

// A fresh directory on another file system than the current directory's,
// for outputs the temporary file cannot be renamed onto: in /dev/shm when
// that is one, else on a tmpfs of our own.  Removed with what it holds.
//
// A program run through a runner (Wine) may do its file work in a server
// that was started outside our mount namespace: it gets /dev/shm or
// nothing.
class OtherFileSystem {
 public:
  explicit OtherFileSystem(bool may_mount) {
    struct stat here, shm;
    if (stat(".", &here) == 0 && stat("/dev/shm", &shm) == 0 &&
        here.st_dev != shm.st_dev && access("/dev/shm", W_OK) == 0) {
      char pattern[] = "/dev/shm/kirtran-other-XXXXXX";
      if (mkdtemp(pattern) != nullptr) {
        path_ = pattern;
        return;
      }
    }
    why_not_ =
        "/dev/shm is missing, not writable or on the same file system "
        "as the scratch directory";
    if (!may_mount)
      return;
    char pattern[] = "/tmp/kirtran-other-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      why_not_ += "; no directory to mount on: " + std::string(strerror(errno));
      return;
    }
    std::string error = mount_private_tmpfs(pattern, "16m");
    if (!error.empty()) {
      rmdir(pattern);
      why_not_ += "; " + error;
      return;
    }
    path_ = pattern;
    mounted_ = true;
  }
  ~OtherFileSystem() {
    if (path_.empty())
      return;
    if (mounted_) {
      umount2(path_.c_str(), MNT_DETACH);
      rmdir(path_.c_str());
      return;
    }
    std::string command = "rm -rf '" + path_ + "'";
    if (system(command.c_str()) != 0) {
    }
  }
  OtherFileSystem(const OtherFileSystem&) = delete;
  OtherFileSystem& operator=(const OtherFileSystem&) = delete;

  // "" when none could be had.
  const std::string& path() const { return path_; }
  const std::string& why_not() const { return why_not_; }

 private:
  std::string path_;
  std::string why_not_;
  bool mounted_ = false;
};

#endif  // KIRTRAN_TESTS_FILE_SYSTEMS_H_
