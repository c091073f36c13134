#include "bridge/output_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace mirl {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a non-blocking pipe that is full: wait
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

namespace {

// Lines handed over beyond this wait for the writer: a desktop app that stops reading must not
// make the helper hold every reply it has not taken.
constexpr std::size_t handOverLimit = std::size_t{4} << 20;

}  // namespace

void OutputWriter::reply(std::string line) {
  line.push_back('\n');
  std::unique_lock<std::mutex> hold(lock_);
  taken_.wait(hold, [this] { return !writing_ || handedOver_.size() < handOverLimit; });
  if (writing_) {
    handedOver_ += line;
    return;
  }
  writing_ = true;
  hold.unlock();
  writeLines(std::move(line));
}

void OutputWriter::writeLines(std::string lines) {
  for (;;) {
    // If the desktop app has closed our output the replies have nowhere to go; they are dropped.
    writeAll(outFd_, lines);
    lines.clear();
    std::lock_guard<std::mutex> hold(lock_);
    if (handedOver_.empty()) {
      writing_ = false;
      taken_.notify_all();
      return;
    }
    lines.swap(handedOver_);
    taken_.notify_all();
  }
}

void OutputWriter::drain() {
  std::unique_lock<std::mutex> hold(lock_);
  taken_.wait(hold, [this] { return !writing_; });
}

}  // namespace mirl
