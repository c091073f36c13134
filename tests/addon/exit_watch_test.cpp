/*
 * Runs ExitWatch against real `sleep` processes and counts the calls to its two handlers. A Child
 * owns the process from spawn to reaping, and Counts supplies the handlers and records their order
 * in atomics. The tests cover an exit that is reported, a cancel that comes first, a watch that is
 * not started and pids that cannot be opened.
 */
#include "exit_watch.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <thread>

extern char** environ;

namespace mirl::addon {
namespace {

using namespace std::chrono_literals;

// A `sleep` child, reaped when the test is done with it.
class Child {
 public:
  explicit Child(const char* seconds) {
    char sleepPath[] = "/bin/sleep";
    char arg[16] = {};
    std::snprintf(arg, sizeof arg, "%s", seconds);
    char* argv[] = {sleepPath, arg, nullptr};
    if (::posix_spawn(&pid_, sleepPath, nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~Child() {
    // After a failed spawn pid_ is -1, and kill(-1) would signal every process the test may reach.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

struct Counts {
  std::atomic<int> exits{0};
  std::atomic<int> cancels{0};
  // Stays -1 until the cancel handler runs; 0 afterwards would mean the cancel came before the
  // exit.
  std::atomic<int> exitsSeenByCancel{-1};

  // The lambdas hold `this`, so declare a Counts before its watch: it must outlive it.
  ExitWatch::Handlers handlers() {
    return {[this] {
              ++exits;
              exits.notify_all();
            },
            [this] {
              exitsSeenByCancel = exits.load();
              ++cancels;
            }};
  }
};

TEST(ExitWatch, ReportsTheExitOnceThenCancelsLast) {
  Child child("0.1");
  ASSERT_GT(child.pid(), 0);
  Counts counts;
  auto watch = ExitWatch::open(child.pid());
  ASSERT_NE(watch, nullptr);
  watch->start(counts.handlers());
  // Blocks only while the count is still 0, so an exit reported earlier is not missed.
  counts.exits.wait(0);  // until the exit handler has run
  std::this_thread::sleep_for(100ms);  // the exit stays readable: it must not fire again
  EXPECT_EQ(counts.exits, 1);
  EXPECT_EQ(counts.cancels, 0);
  watch->cancel();
  watch->cancel();
  EXPECT_EQ(counts.cancels, 1);
  EXPECT_EQ(counts.exitsSeenByCancel, 1);
}

TEST(ExitWatch, CancelledBeforeTheExitReportsNothing) {
  Child child("5");
  Counts counts;
  {
    auto watch = ExitWatch::open(child.pid());
    ASSERT_NE(watch, nullptr);
    watch->start(counts.handlers());
  }  // destroying cancels
  EXPECT_EQ(counts.exits, 0);
  EXPECT_EQ(counts.cancels, 1);
}

TEST(ExitWatch, AnUnstartedWatchRunsNoHandler) {
  Child child("5");
  auto watch = ExitWatch::open(child.pid());
  ASSERT_NE(watch, nullptr);
  watch->cancel();
  watch.reset();
}

TEST(ExitWatch, NoWatchOfAProcessThatIsNotThere) {
  EXPECT_EQ(ExitWatch::open(0x7fffffff), nullptr);
  EXPECT_EQ(ExitWatch::open(-1), nullptr);
}

}  // namespace
}  // namespace mirl::addon
