/*
 * Runs the request loop on a thread of its own, with pipes in place of its three standard streams,
 * so a test can write requests and read replies and diagnostics. Closing the input lets the loop
 * end, which the thread then announces through done_.
 */
#include "loop_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

#include "bridge/request_loop.h"

namespace mirl::test {
namespace {

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  // Makes a second close do nothing, so the destructor may follow an explicit closeInput().
  fd = -1;
}

bool readSome(int fd, std::string& into, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  // A timeout and a poll error both count as nothing read.
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
  char chunk[65536];
  const ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n <= 0) return false;
  into.append(chunk, static_cast<size_t>(n));
  return true;
}

}  // namespace

LoopHarness::LoopHarness(const Router& router) {
  if (::pipe2(in_, O_CLOEXEC) != 0 || ::pipe2(out_, O_CLOEXEC) != 0 || ::pipe2(err_, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  ::fcntl(err_[0], F_SETFL, O_NONBLOCK);
  loop_ = std::thread([this, &router] {
    runRequestLoop(router, in_[0], out_[1], err_[1]);
    // Set under the lock, so finished() cannot miss the change between its check and its wait.
    const std::lock_guard lock(doneMutex_);
    done_ = true;
    doneChanged_.notify_all();
  });
}

LoopHarness::~LoopHarness() {
  // Must precede the join, which would otherwise wait for a loop still expecting input. The loop's
  // own ends are closed only after it.
  closeInput();
  if (loop_.joinable()) loop_.join();
  for (int* fd : {&in_[0], &out_[0], &out_[1], &err_[0], &err_[1]}) closeFd(*fd);
}

void LoopHarness::send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(in_[1], bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write to the loop failed");
    done += static_cast<size_t>(n);
  }
}

void LoopHarness::closeInput() { closeFd(in_[1]); }

std::optional<nlohmann::json> LoopHarness::reply(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto lf = outBuffer_.find('\n');
    if (lf != std::string::npos) {
      const std::string line = outBuffer_.substr(0, lf);
      // One read may bring several replies; the rest stays buffered for the next call.
      outBuffer_.erase(0, lf + 1);
      return nlohmann::json::parse(line);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Waits only for the time left, so a line arriving in pieces does not restart the limit.
    if (left.count() <= 0 || !readSome(out_[0], outBuffer_, left)) return std::nullopt;
  }
}

bool LoopHarness::finished(std::chrono::milliseconds limit) {
  std::unique_lock lock(doneMutex_);
  return doneChanged_.wait_for(lock, limit, [this] { return done_; });
}

std::string LoopHarness::errors() {
  std::string all;
  char chunk[4096];
  // The read end is non-blocking, so an empty pipe ends the loop below.
  ssize_t n;
  while ((n = ::read(err_[0], chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<size_t>(n));
  return all;
}

}  // namespace mirl::test
