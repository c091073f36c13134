// Throughput of the request loop (100,000 piped lines beside `cat` of the same bytes) and the
// round-trip latency of one request at a time over an open pipe.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "piped_helper.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs `program` with standard input from `inputPath` and output to /dev/null; wall time.
Clock::duration timeRun(const std::string& program, const std::string& inputPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  const auto start = Clock::now();
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
    throw std::runtime_error("cannot start " + program);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto elapsed = Clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(program + " failed");
  return elapsed;
}

void throughput(const std::string& helper, int lines) {
  char path[] = "/tmp/mirl-bench-XXXXXX";
  const int fd = mkstemp(path);
  std::string bytes;
  for (int i = 0; i < lines; ++i) {
    bytes += "{\"id\":" + std::to_string(i) + ",\"method\":\"bench.nothing\",\"params\":{\"n\":" +
             std::to_string(i) + "}}\n";
  }
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("cannot write the request file");
  }
  close(fd);
  Clock::duration best = Clock::duration::max(), bestCat = Clock::duration::max();
  for (int round = 0; round < 3; ++round) {
    best = std::min(best, timeRun(helper, path));
    bestCat = std::min(bestCat, timeRun("cat", path));
  }
  unlink(path);
  std::printf("throughput: %d requests in %.3f s = %.0f requests/s (best of 3); cat of the same %.1f MB: %.4f s\n",
              lines, seconds(best), lines / seconds(best), bytes.size() / 1e6, seconds(bestCat));
}

void latency(const std::string& helper, int rounds) {
  const bench::PipedHelper child = bench::startPiped(helper);
  std::vector<double> micros;
  std::string pending;
  char buffer[4096];
  for (int i = 0; i < rounds; ++i) {
    const std::string line = "{\"id\":" + std::to_string(i) + ",\"method\":\"bench.nothing\"}\n";
    const auto start = Clock::now();
    if (write(child.input, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    while (pending.find('\n') == std::string::npos) {
      const ssize_t n = read(child.output, buffer, sizeof buffer);
      if (n <= 0) throw std::runtime_error("the helper stopped answering");
      pending.append(buffer, static_cast<size_t>(n));
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    pending.erase(0, pending.find('\n') + 1);
  }
  close(child.input);
  waitpid(child.pid, nullptr, 0);
  close(child.output);
  std::sort(micros.begin(), micros.end());
  std::printf("round trip: %zu requests one at a time, median %.1f us, 99th percentile %.1f us\n",
              micros.size(), micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s path/to/mirl-mac-helper\n", argv[0]);
    return 2;
  }
  try {
    throughput(argv[1], 100000);
    latency(argv[1], 10000);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bridge_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
