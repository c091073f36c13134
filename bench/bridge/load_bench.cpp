// Sends every request line of a file to the built helper at once, then reads the replies, and
// prints what the load cost the helper: the most threads it ran at a time (sampled from
// /proc/<pid>/status while replies are due) and its peak resident memory (VmHWM).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "piped_helper.h"

namespace {

using Clock = std::chrono::steady_clock;

// A number field of /proc/<pid>/status ("Threads", "VmHWM" in kB); -1 once the process is gone.
long statusField(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("the helper stopped reading");
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s HELPER REQUEST_LINES LABEL\n", argv[0]);
    return 2;
  }
  const std::string helper = argv[1], label = argv[3];
  const std::string requests = readFile(argv[2]);
  const long expected = std::count(requests.begin(), requests.end(), '\n');

  const bench::PipedHelper child = bench::startPiped(helper);

  const auto start = Clock::now();
  std::atomic<bool> answered{false};
  std::atomic<long> mostThreads{0};
  std::thread sampler([&] {
    while (!answered) {
      mostThreads = std::max(mostThreads.load(), statusField(child.pid, "Threads"));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::thread writer([&] { writeAll(child.input, requests); });

  long replies = 0, ok = 0;
  std::string pending;
  char buffer[1 << 16];
  while (replies < expected) {
    const ssize_t n = read(child.output, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      ++replies;
      if (pending.substr(0, end).find("\"ok\":true") != std::string::npos) ++ok;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long peakKb = statusField(child.pid, "VmHWM");
  answered = true;
  sampler.join();
  writer.join();
  close(child.input);
  int status = 0;
  waitpid(child.pid, &status, 0);
  std::printf("%s: %ld requests in flight at once, %ld answered (%ld ok) in %.1f s; at most %ld threads, "
              "peak memory %.0f MB (VmHWM)\n",
              label.c_str(), expected, replies, ok, seconds, mostThreads.load(), peakKb / 1024.0);
  return replies == expected ? 0 : 1;
}
