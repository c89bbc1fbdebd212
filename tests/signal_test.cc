// Runs cut short: killed outright at moments spread over a whole run, or
// stopped by the signals a user, a terminal or a system sends.  The file
// is always either its old or its new self; a signal the program can catch
// also leaves no temporary file and ends the program by that same signal.
//
// POSIX signals: these tests skip when the program runs through a runner,
// except for the Windows program under Wine, which turns SIGINT into the
// console's Ctrl-C and SIGKILL into the end of the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "expected_text.h"
#include "harness.h"
#include "temp_dir.h"

namespace {

// kLine866 and kLine1251 (harness.h) recode into each other both ways, so
// each run can start from whatever the one before left.

double now_seconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void sleep_seconds(double seconds) {
  struct timespec pause;
  pause.tv_sec = static_cast<time_t>(seconds);
  pause.tv_nsec = static_cast<long>((seconds - pause.tv_sec) * 1e9);
  while (nanosleep(&pause, &pause) != 0) {
  }
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGKILL:
      return "SIGKILL";
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
  }
  return "?";
}

// What glibc writes before it aborts a process whose heap it finds
// broken.
bool wine_heap_broke(const RunResult& r) {
  for (const char* sign :
       {"malloc(): ", "free(): ", "double free or corruption",
        "corrupted size vs. prev_size"}) {
    if (r.errors.find(sign) != std::string::npos)
      return true;
  }
  return false;
}

// A file recoded in place again and again, each run the other way.
class SignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!runs_natively() && !windows_program())
      GTEST_SKIP() << "POSIX signals: the program runs through a runner";
    // SIGQUIT dumps core where it is not caught; no core files here.
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }

  // A file big enough that a run takes some tens of milliseconds here,
  // and the time a whole run takes.
  void make_big_file() {
    for (size_t lines = 128 * 1024;; lines *= 2) {
      dos_ = repeated(kLine866, lines);
      win_ = repeated(kLine1251, lines);
      lines_ = lines;
      dir_.write("a.txt", dos_);
      chmod("a.txt", 0640);
      is_dos_ = true;
      std::vector<double> times;
      for (int i = 0; i < 3; ++i) {
        double start = now_seconds();
        RunResult r = run_program(next_request());
        times.push_back(now_seconds() - start);
        ASSERT_EQ(0, r.exit_code) << r.output;
        is_dos_ = !is_dos_;
      }
      std::sort(times.begin(), times.end());
      run_seconds_ = times[1];
      if (run_seconds_ >= 0.04 || dos_.size() >= 64u << 20)
        break;
    }
    std::cout << "[signals] " << dos_.size() / (1024 * 1024)
              << " MiB in place takes " << run_seconds_ * 1000 << " ms\n";
  }

  RunRequest next_request() const {
    RunRequest request;
    request.args = is_dos_ ? std::vector<std::string>{"/off", "a.txt"}
                           : std::vector<std::string>{"/off", "/dos", "a.txt"};
    return request;
  }

  std::vector<std::string> temp_files() const {
    std::vector<std::string> temps;
    for (const std::string& name : dir_.names())
      if (name != "a.txt")
        temps.push_back(name);
    return temps;
  }

  // Sends `sig` `delay` seconds into a run; checks what is left.
  void cut_short(int sig, double delay) {
    const std::string& before = is_dos_ ? dos_ : win_;
    const std::string& after = is_dos_ ? win_ : dos_;
    Process p = start_program(next_request());
    sleep_seconds(delay);
    kill(p.pid, sig);
    RunResult r = finish_program(&p);

    std::string now = dir_.read("a.txt");
    bool changed = now == after;
    std::string moment = std::string(signal_name(sig)) + " after " +
                         std::to_string(delay * 1000) + " ms";
    ASSERT_TRUE(changed || now == before)
        << moment << ": the file holds neither its old nor its new text ("
        << now.size() << " bytes)";
    struct stat st;
    ASSERT_EQ(0, stat("a.txt", &st));
    // Windows keeps attributes and ACLs, which Wine does not map to modes.
    if (!windows_program()) {
      EXPECT_EQ(0640u, st.st_mode & 07777) << moment;
    }
    std::vector<std::string> temps = temp_files();
    // Under Wine a file deleted while still open goes when wineserver
    // closes the ended program's handles, which it may do a moment after
    // the program's own process is gone.
    for (int i = 0; i < 200 && windows_program() && !temps.empty(); ++i) {
      usleep(10 * 1000);
      temps = temp_files();
    }
    bool wine_interrupt = windows_program() && sig == SIGINT;
    bool reported = r.output.find(kSuccess) != std::string::npos;
    if (wine_interrupt && wine_heap_broke(r)) {
      // Wine's own Unix side: a SIGINT that lands while one of its
      // threads is inside glibc's allocator can break glibc's heap, and
      // the process then ends with an error of Wine's before the program
      // hears of Ctrl-C.  The file is whole (above);
      // what the program had no chance to clean up is not its doing.
      ++wine_failed_;
      std::cout << "[signals] Wine itself failed, " << moment << ": "
                << r.errors;
    } else if (wine_interrupt && !reported &&
               (r.signal == SIGINT || r.exit_code == 0)) {
      // Before Wine or the program could take Ctrl-C: Unix's default, or
      // Wine's own handler, which ends the program with 0.  Nothing has
      // been written yet.
      ++killed_old_;
      EXPECT_FALSE(changed) << moment;
      EXPECT_TRUE(temps.empty()) << moment << ": left " << temps[0];
    } else if (r.exit_code == 0 ||
               (wine_interrupt && reported && r.signal == SIGINT)) {
      // Finished.  Under Wine also a run that has done its work and said
      // so, then met SIGINT while Wine took the process down: Wine no
      // longer turns it into Ctrl-C then, and Unix's default ends it.
      ++finished_;
      EXPECT_TRUE(changed) << moment << ": success, the file unchanged";
      EXPECT_EQ(success_text("a.txt", lines_, true), without_time(r.output))
          << moment;
      EXPECT_TRUE(temps.empty()) << moment << ": left " << temps[0];
    } else {
      ++(changed ? killed_new_ : killed_old_);
      if (windows_program() && sig == SIGINT) {
        EXPECT_EQ(kControlCExitCode, r.exit_code) << moment << "\n" << r.output;
      } else {
        EXPECT_EQ(sig, r.signal)
            << moment << ": exit code " << r.exit_code << "\n"
            << r.output;
      }
      // Nothing can clean up after SIGKILL.
      if (sig != SIGKILL) {
        EXPECT_TRUE(temps.empty()) << moment << ": left " << temps[0];
      }
    }
    // Reported once, and out of the way of the next run.
    for (const std::string& name : temps)
      unlink(name.c_str());
    if (changed)
      is_dos_ = !is_dos_;
  }

  void cut_at_moments(int sig, int moments) {
    killed_old_ = killed_new_ = finished_ = wine_failed_ = 0;
    for (int i = 0; i < moments && !HasFatalFailure(); ++i)
      cut_short(sig, run_seconds_ * 1.5 * i / moments);
    std::cout << "[signals] " << signal_name(sig) << " at " << moments
              << " moments: " << killed_old_ << " ended with the old text, "
              << killed_new_ << " with the new, " << finished_
              << " had finished";
    if (wine_failed_ > 0)
      std::cout << ", at " << wine_failed_ << " Wine itself failed";
    std::cout << "\n";
  }

  TempDir dir_;
  std::string dos_, win_;
  size_t lines_ = 0;
  bool is_dos_ = true;
  double run_seconds_ = 0;
  int killed_old_ = 0, killed_new_ = 0, finished_ = 0, wine_failed_ = 0;
};

TEST_F(SignalTest, KilledAtAnyMoment) {
  make_big_file();
  cut_at_moments(SIGKILL, 220);
  // The moments must have covered the run, not only one end of it.
  EXPECT_GT(killed_old_, 0);
  EXPECT_GT(killed_new_ + finished_, 0);
}

// Windows has Ctrl-C alone of these (SIGINT under Wine).
std::vector<int> interrupts() {
  if (windows_program())
    return {SIGINT};
  return {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
}

TEST_F(SignalTest, InterruptedAtAnyMoment) {
  make_big_file();
  for (int sig : interrupts()) {
    cut_at_moments(sig, 30);
    EXPECT_GT(killed_old_, 0) << signal_name(sig);
  }
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Waiting for the answer, with its temporary file made: an interruption
// removes that and leaves the file as it was.  On a terminal in colour the
// handler gives the terminal its own colours back itself, after the reset
// the question wrote for the reply.
TEST_F(SignalTest, InterruptedAtTheQuestion) {
  const std::string asked = "[Y(да)/N(нет)] ";
  const std::string reset = "\x1b[0m";
  for (bool terminal : {true, false}) {
    for (int sig : interrupts()) {
      SCOPED_TRACE(std::string(signal_name(sig)) +
                   (terminal ? " on a terminal" : " in a pipe"));
      dir_.write("a.txt", kLine866);
      RunRequest request;
      request.args = {"a.txt"};
      request.terminal = terminal;
      request.env = {
          {"TERM", "xterm"}, {"NO_COLOR", nullptr}, {"COLORFGBG", nullptr}};
      Process p = start_program(request);
      bool colours = terminal && !windows_program();
      ASSERT_TRUE(wait_for_output(&p, colours ? asked + reset : asked));
      EXPECT_EQ(2u, dir_.names().size()) << "a temporary file while asking";
      kill(p.pid, sig);
      if (windows_program()) {
        // The handler runs on a thread of its own: the input must not end
        // before it has ended the run, or the run would end first as a
        // refusal.  Its temporary file going is the sign.
        for (int i = 0; i < 500 && dir_.names().size() > 1; ++i)
          usleep(10 * 1000);
      }
      RunResult r = finish_program(&p);
      if (windows_program()) {
        EXPECT_EQ(kControlCExitCode, r.exit_code) << r.output;
        // Wine's console sends a colour change to the terminal only with
        // what it draws next.  The handler's line break is no character,
        // so the console's own colours come after it or not at all, as
        // Wine's console happens to write once more before it closes
        // (windows_test reads the console's attribute itself).
        if (terminal) {
          std::string end = asked + "\n";
          EXPECT_TRUE(ends_with(r.output, end) ||
                      ends_with(r.output, end + reset))
              << r.output << "\nraw: " << testing::PrintToString(r.raw_output);
        }
      } else {
        EXPECT_EQ(sig, r.signal);
        if (terminal) {
          EXPECT_TRUE(ends_with(r.output, asked + reset + reset + "\n"))
              << "no reset of the handler's own:\n"
              << r.output;
        }
      }
      EXPECT_EQ(kLine866, dir_.read("a.txt"));
      EXPECT_EQ((std::set<std::string>{"a.txt"}), dir_.names());
    }
  }
}

// Started with SIGHUP ignored, as nohup does: a hang-up changes nothing.
TEST_F(SignalTest, IgnoredHangUpStaysIgnored) {
  if (windows_program())
    GTEST_SKIP() << "SIGHUP has no Windows counterpart";
  dir_.write("a.txt", kLine866);
  RunRequest request;
  request.args = {"a.txt"};
  void (*previous)(int) = signal(SIGHUP, SIG_IGN);
  Process p = start_program(request);
  signal(SIGHUP, previous);
  ASSERT_TRUE(wait_for_output(&p, "[Y(да)/N(нет)] "));
  kill(p.pid, SIGHUP);
  send_input(&p, "y\n");
  RunResult r = finish_program(&p);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(0, r.signal);
  EXPECT_EQ(kLine1251, dir_.read("a.txt"));
}

}  // namespace
