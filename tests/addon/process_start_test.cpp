#include "process_start.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

namespace mirl::addon {
namespace {

// The tail of a real stat line after the name: state, then fields 4 to 52.
constexpr const char* kTail =
    " S 1 1234 1234 0 -1 4194560 160 0 0 0 1 2 0 0 20 0 1 0 987654 5439488 204 "
    "18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 17 3 0 0 0 0 0 0 0 0 0 0 0 0";

TEST(ParseProcStat, ReadsPidNameAndStartTicks) {
  for (const char* name : {"fseventsd", "with space", "a) (b", ")", ""}) {
    const auto stat = parseProcStat(std::string("4321 (") + name + ")" + kTail);
    ASSERT_TRUE(stat) << name;
    EXPECT_EQ(stat->pid, 4321);
    EXPECT_EQ(stat->command, name);
    EXPECT_EQ(stat->startTicks, 987654u);
  }
}

TEST(ParseProcStat, RefusesWhatIsNotAStatLine) {
  for (const std::string& line : {std::string{}, std::string("4321 fseventsd") + kTail,
                                 std::string("x (fseventsd)") + kTail,
                                 std::string("4321 (fseventsd) S 1 2 3"),
                                 std::string("4321 )fseventsd(") + kTail}) {
    EXPECT_FALSE(parseProcStat(line)) << line;
  }
}

TEST(ParseStatusTgid, FindsTheLineAnywhere) {
  EXPECT_EQ(parseStatusTgid("Name:\tx\nUmask:\t0022\nState:\tS\nTgid:\t812\nPid:\t815\n"), 812);
  EXPECT_EQ(parseStatusTgid("Tgid:\t7\n"), 7);
  EXPECT_FALSE(parseStatusTgid("Name:\tTgid:\t7\nPid:\t7\n"));
  EXPECT_FALSE(parseStatusTgid("Tgid:\tseven\n"));
}

std::string ownCommand() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

TEST(ProcessStartMillis, DatesThisProcessBeforeNow) {
  const auto start = processStartMillis(::getpid(), ownCommand());
  ASSERT_TRUE(start);
  const double now = std::chrono::duration<double, std::milli>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  EXPECT_LT(*start, now + 1000);
  EXPECT_GT(*start, now - 24.0 * 3600 * 1000);  // a test binary started today
  EXPECT_EQ(processStartMillis(::getpid(), ownCommand()), start);
}

TEST(ProcessStartMillis, NullForAnotherNameOrNoProcess) {
  EXPECT_FALSE(processStartMillis(::getpid(), ownCommand() + "x"));
  EXPECT_FALSE(processStartMillis(::getpid(), ""));
  EXPECT_FALSE(processStartMillis(0x7fffffff, "fseventsd"));
}

TEST(ProcessStartMillis, NullForAThreadOfAProcess) {
  std::promise<pid_t> tid;
  std::promise<void> done;
  std::thread worker([&] {
    ::pthread_setname_np(::pthread_self(), "fseventsd");
    tid.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
    done.get_future().wait();
  });
  const pid_t id = tid.get_future().get();
  const auto start = processStartMillis(id, "fseventsd");
  done.set_value();
  worker.join();
  EXPECT_FALSE(start);
}

}  // namespace
}  // namespace mirl::addon
