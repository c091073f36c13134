// The fixed cost of a request: 100,000 pipelined permissions.status beside as many lines of a
// method the helper does not have (the bridge alone), and `cat` of the same bytes; then the
// round trip of one request at a time over an open pipe, for each of the two. Run it with
// XDG_DATA_HOME pointing at a data root whose privacy file is in place.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "piped_helper.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

struct RunFigures {
  Clock::duration wall{};
  double cpuSeconds = 0;  // user and system time of the process and its threads
  long peakThreads = 0;   // sampled from /proc/<pid>/status while it runs
};

long threadsOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // "Threads:" is eight characters long, and stol skips the blanks before the number.
    if (line.starts_with("Threads:")) return std::stol(line.substr(8));
  }
  // Reached when the status file cannot be opened or has no such line, as after the process has
  // been reaped. Zero leaves the running maximum in timeRun as it was.
  return 0;
}

// Runs `program` with standard input from `inputPath` and output to /dev/null.
RunFigures timeRun(const std::string& program, const std::string& inputPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // argv needs writable characters, so the name is copied rather than cast from the const string.
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  const auto start = Clock::now();
  // The p variant searches PATH for a name without a slash, so "cat" works here as well as a path
  // to the helper. It returns an error number instead of setting errno.
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
    throw std::runtime_error("cannot start " + program);
  }
  RunFigures figures;
  std::atomic<bool> done{false};
  // Only this thread touches peakThreads until the join, while the main thread writes other
  // members, so `done` is the only atomic needed. A burst of threads shorter than the 2 ms pause
  // can go unseen.
  std::thread sampler([&] {
    while (!done) {
      figures.peakThreads = std::max(figures.peakThreads, threadsOf(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, so the figures of earlier runs do not add up in it
  // as they would with RUSAGE_CHILDREN.
  wait4(pid, &status, 0, &usage);
  // The clock is read before the sampler is joined, or its last pause, up to 2 ms, would count as
  // the program's time.
  figures.wall = Clock::now() - start;
  done = true;
  sampler.join();
  posix_spawn_file_actions_destroy(&actions);
  // This check comes after the join because throwing past a joinable std::thread would end the
  // whole process.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(program + " failed");
  figures.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return figures;
}

std::string requestLine(int id, const std::string& method) {
  return "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\"}\n";
}

// Writes `lines` requests with ids from 0 to a new temporary file and returns its path. The caller
// has to unlink it, as pipelined does once its runs are over.
std::string writeRequests(const std::string& method, int lines) {
  char path[] = "/tmp/mirl-bench-XXXXXX";
  const int fd = mkstemp(path);
  std::string bytes;
  for (int i = 0; i < lines; ++i) bytes += requestLine(i, method);
  // The file goes out in a single write, and a short count is treated as a failure, so a run never
  // measures fewer requests than it divides by.
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot write the request file");
  }
  close(fd);
  return path;
}

struct Throughput {
  double perSecond = 0;
  RunFigures best;
};

// Best of three runs by wall time.
Throughput throughput(const std::string& program, const std::string& path, int lines) {
  RunFigures best;
  // Starting from the longest duration makes the first run replace it, so the thread and CPU
  // figures always come from the same run as the best wall time.
  best.wall = Clock::duration::max();
  for (int round = 0; round < 3; ++round) {
    const RunFigures run = timeRun(program, path);
    if (run.wall < best.wall) best = run;
  }
  // For example, 100,000 lines in a best run of 0.5 s give 200,000 requests per second.
  return {lines / seconds(best.wall), best};
}

void pipelined(const std::string& helper, int lines) {
  const std::string status = writeRequests("permissions.status", lines);
  const std::string unknown = writeRequests("bench.nothing", lines);
  const Throughput s = throughput(helper, status, lines);
  const Throughput u = throughput(helper, unknown, lines);
  const Throughput c = throughput("cat", status, lines);
  // Scales CPU time to 100,000 requests whatever the line count: 1 for 100,000 lines, 2 for
  // 50,000.
  const double per100k = 100000.0 / lines;
  std::printf("pipelined, %d lines, best of 3:\n", lines);
  std::printf("  %-20s %9.0f requests/s, %6.2f CPU-s per 100k, at most %ld threads\n", "permissions.status",
              s.perSecond, s.best.cpuSeconds * per100k, s.best.peakThreads);
  std::printf("  %-20s %9.0f requests/s, %6.2f CPU-s per 100k, at most %ld threads\n", "unknown method",
              u.perSecond, u.best.cpuSeconds * per100k, u.best.peakThreads);
  std::printf("  %-20s %9.4f s for the same bytes\n", "cat", seconds(c.best.wall));
  std::printf("  permissions.status / unknown method: %.2f (target at least 0.80)\n", s.perSecond / u.perSecond);
  unlink(status.c_str());
  unlink(unknown.c_str());
}

struct RoundTrip {
  double median = 0;
  double p99 = 0;
};

// Starts one helper for all the rounds, so starting the process is outside the timings. The next
// request is sent only after a full reply line has come back, which leaves at most one request
// waiting.
RoundTrip oneAtATime(const std::string& helper, const std::string& method, int rounds) {
  const bench::PipedHelper child = bench::startPiped(helper);
  std::vector<double> micros;
  std::string pending;
  char buffer[4096];
  for (int i = 0; i < rounds; ++i) {
    const std::string line = requestLine(i, method);
    const auto start = Clock::now();
    if (write(child.input, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    // A reply can arrive in several pieces, so reading goes on until a newline is in `pending`.
    // End of file or a read error throws, since no reply could follow.
    while (pending.find('\n') == std::string::npos) {
      const ssize_t n = read(child.output, buffer, sizeof buffer);
      if (n <= 0) throw std::runtime_error("the helper stopped answering");
      pending.append(buffer, static_cast<size_t>(n));
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    // Removes just the answered line; any bytes after it stay for the next round.
    pending.erase(0, pending.find('\n') + 1);
  }
  // Closing the pipe gives the helper its end of input. It must come before waitpid, or a helper
  // that reads until then would never exit and the wait would not return.
  close(child.input);
  waitpid(child.pid, nullptr, 0);
  close(child.output);
  if (micros.empty()) throw std::runtime_error("no round trip completed");
  std::sort(micros.begin(), micros.end());
  // With 10,000 samples these are the sorted entries 5,000 and 9,900. The integer division keeps
  // both indexes below the size, and a single sample serves as both figures.
  return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

void roundTrips(const std::string& helper, int rounds) {
  const RoundTrip s = oneAtATime(helper, "permissions.status", rounds);
  const RoundTrip u = oneAtATime(helper, "bench.nothing", rounds);
  std::printf("round trip, %d requests one at a time:\n", rounds);
  std::printf("  %-20s median %6.1f us, 99th percentile %6.1f us\n", "permissions.status", s.median, s.p99);
  std::printf("  %-20s median %6.1f us, 99th percentile %6.1f us\n", "unknown method", u.median, u.p99);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s path/to/mirl-mac-helper\n", argv[0]);
    return 2;
  }
  try {
    pipelined(argv[1], 100000);
    roundTrips(argv[1], 10000);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bridge_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
