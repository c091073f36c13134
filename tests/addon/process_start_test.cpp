#include "process_start.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>
#include <utility>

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

double clockMillis(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The process's start as the kernel counts it, its start ticks after the boot instant, as the
// earliest and latest it can be: the boot clock is read between two readings of the wall clock.
std::pair<double, double> kernelStartMillis(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string line{std::istreambuf_iterator<char>(file), {}};
  const auto stat = parseProcStat(line);
  if (!stat) return {0, 0};
  const double before = clockMillis(CLOCK_REALTIME);
  const double sinceBoot = clockMillis(CLOCK_BOOTTIME);
  const double after = clockMillis(CLOCK_REALTIME);
  const double ticks = static_cast<double>(stat->startTicks) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  return {before - sinceBoot + ticks, after - sinceBoot + ticks};
}

// Within a tenth of a millisecond of the kernel's start, far less than the 10 ms of a tick
// (and of the up to a second that whole-second boot times were off by).
void expectKernelStart(double start, pid_t pid) {
  const auto [earliest, latest] = kernelStartMillis(pid);
  EXPECT_GE(start, earliest - 0.1);
  EXPECT_LE(start, latest + 0.1);
}

// A child that waits, under this test's command name, until the pipe closes.
struct WaitingChild {
  int pipe[2] = {-1, -1};
  pid_t pid = -1;
  WaitingChild() {
    if (::pipe(pipe) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(pipe[1]);
      char byte = 0;
      (void)::read(pipe[0], &byte, 1);
      ::_exit(0);
    }
    ::close(pipe[0]);
  }
  ~WaitingChild() {
    ::close(pipe[1]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
  WaitingChild(const WaitingChild&) = delete;
  WaitingChild& operator=(const WaitingChild&) = delete;
};

TEST(ProcessStartMillis, IsTheKernelsStartAndNeverAfterTheCall) {
  const auto own = processStartMillis(::getpid(), ownCommand());
  ASSERT_TRUE(own);
  expectKernelStart(*own, ::getpid());

  const WaitingChild child;
  ASSERT_GT(child.pid, 0);
  const auto start = processStartMillis(child.pid, ownCommand());
  const double after = clockMillis(CLOCK_REALTIME);
  ASSERT_TRUE(start);
  EXPECT_LE(*start, after);
  expectKernelStart(*start, child.pid);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(processStartMillis(child.pid, ownCommand()), start);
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
